/*
 * Builds a framed panel from two parts: a content widget, held as a child, and a title strip
 * painted directly on the panel. The constructor and resizeEvent keep the content inside a
 * one-pixel border and below the strip, and paintEvent fills that same layout from TitleHeight, so
 * the two must change together.
 */
#include "TitledPanel.h"

#include "Bevel.h"

#include <QLinearGradient>
#include <QPainter>

namespace quillock::widgets {

TitledPanel::TitledPanel(const QString& title, QWidget* parent)
    : QFrame(parent)
    , m_title(title)
    , m_content(new QWidget(this))
{
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setGeometry(1, 1 + TitleHeight, 0, 0);
}

void TitledPanel::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void TitledPanel::resizeEvent(QResizeEvent* event)
{
    // A panel of 100 by 60 gives a content area of 98 by 40 at (1, 19). The lower bound of 0 keeps
    // a panel smaller than its border and strip from asking for a negative size.
    m_content->setGeometry(1, 1 + TitleHeight, std::max(0, width() - 2), std::max(0, height() - 2 - TitleHeight));
    QFrame::resizeEvent(event);
}

void TitledPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QRect strip(1, 1, width() - 2, TitleHeight);
    QLinearGradient g(strip.topLeft(), strip.topRight());
    g.setColorAt(0, QColor(0, 0, 128));
    g.setColorAt(1, QColor(16, 132, 208));
    p.fillRect(strip, g);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(1, TitleHeight - 6));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(strip.adjusted(5, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    // The edge comes last, since the fill of the whole rectangle above would paint over it.
    detail::DrawSunken(p, rect(), false);
}

} // namespace quillock::widgets

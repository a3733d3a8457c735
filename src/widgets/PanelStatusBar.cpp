/*
 * Draws a row of sunken text panels from two parallel lists, widths and texts, both indexed by
 * panel number. A changed text is painted at once, while changed widths only schedule a paint.
 * Painting takes its rectangles from panelRect, so an owner that places child widgets by it
 * matches what is drawn.
 */
#include "PanelStatusBar.h"

#include "Bevel.h"

#include <QPainter>

namespace quillock::widgets {

PanelStatusBar::PanelStatusBar(QWidget* parent)
    : QWidget(parent)
    , m_widths(designPanelWidths())
{
    for (int i = 0; i < PanelCount; ++i)
        m_texts.append(QString());
    // Qt no longer erases the background first, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

QList<int> PanelStatusBar::designPanelWidths()
{
    return { 150, 100, 200, 80, 50 };
}

QSize PanelStatusBar::sizeHint() const
{
    return QSize(589, 19);
}

void PanelStatusBar::setPanelText(int i, const QString& text)
{
    if (i < 0 || i >= PanelCount || m_texts.at(i) == text)
        return;
    m_texts[i] = text;
    // Long work does not return to the event loop between steps; paint now so the text shows.
    repaint();
}

QString PanelStatusBar::panelText(int i) const
{
    return i >= 0 && i < PanelCount ? m_texts.at(i) : QString();
}

void PanelStatusBar::setPanelWidths(const QList<int>& widths)
{
    // A short list leaves the later panels as they were, and a negative width becomes 0: { 90, -5
    // } sets panels 0 and 1 to 90 and 0.
    for (int i = 0; i < PanelCount && i < widths.size(); ++i)
        m_widths[i] = std::max(0, widths.at(i));
    update();
}

QRect PanelStatusBar::panelRect(int i) const
{
    if (i < 0 || i >= PanelCount)
        return QRect();
    int left = 0;
    // With the design widths, panel 2 starts at 150 + 100 = 250 and is 198 wide.
    for (int k = 0; k < i; ++k)
        left += m_widths.at(k);
    // Each panel keeps two pixels of its width as the gap to the next one.
    return QRect(left, 2, std::max(0, m_widths.at(i) - 2), std::max(0, height() - 2));
}

void PanelStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < PanelCount; ++i) {
        const QRect r = panelRect(i);
        // The gap uses up a width of 2 or less, and such a panel is not drawn.
        if (r.width() <= 0)
            continue;
        detail::DrawSunken(p, r, false);
        if (m_texts.at(i).isEmpty())
            continue;
        const QRect inner = r.adjusted(3, 1, -3, -1);
        p.save();
        p.setClipRect(inner);
        const int align = (i == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
        p.drawText(inner, align, m_texts.at(i));
        p.restore();
    }
}

} // namespace quillock::widgets

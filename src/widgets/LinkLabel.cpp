/*
 * Shows a styled link and opens its address on a click. The address comes from the settings at
 * construction and can be replaced later; mouse clicks and press() both end in open().
 */
#include "LinkLabel.h"

#include "quillock/Identity.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QSettings>

namespace quillock::widgets {

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_url(configuredUrl())
{
    QFont f = font();
    f.setItalic(true);
    f.setUnderline(true);
    f.setPixelSize(12);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(pal);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // Markup in the text is shown literally.
    setTextFormat(Qt::PlainText);
}

void LinkLabel::setUrl(const QUrl& url)
{
    m_url = url;
}

QUrl LinkLabel::configuredUrl()
{
    const QSettings settings(QString::fromLatin1(identity::Maker), QString::fromLatin1(identity::SettingsApplication));
    const QString text = settings.value(QStringLiteral("Links/Marlith")).toString().trimmed();
    const QUrl url = QUrl::fromUserInput(text);
    // An empty or unusable setting falls back to the default address.
    return text.isEmpty() || !url.isValid() ? QUrl(QString::fromLatin1(DefaultUrl)) : url;
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The press must have begun on the label and the release must fall inside it, so dragging off
    // cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        open();
}

void LinkLabel::open()
{
    // Checked here because press() arrives without a mouse event, which a disabled widget would
    // not have received.
    if (!isEnabled() || !m_url.isValid())
        return;
    emit linkActivated(m_url.toString());
    QDesktopServices::openUrl(m_url);
}

} // namespace quillock::widgets

#pragma once

#include "Pressable.h"

#include <QLabel>
#include <QUrl>

namespace quillock::widgets {

// A navy, italic, underlined link; a click opens its address in the desktop's browser and emits
// QLabel::linkActivated with the address. Assistive tools see a link with a press action.
class LinkLabel : public QLabel, public Pressable
{
    Q_OBJECT
public:
    static constexpr const char* DefaultUrl = "https://marlith.example/";

    explicit LinkLabel(const QString& text = QString(), QWidget* parent = nullptr);

    void setUrl(const QUrl& url);
    QUrl url() const { return m_url; }

    // The address from the settings (Links/Marlith), or the default when none is set.
    static QUrl configuredUrl();

    // What a click does: emits linkActivated and opens the address.
    void open();

    void press() override { open(); }
    bool isHeldDown() const override { return m_pressed; }
    QAccessible::Role pressRole() const override { return QAccessible::Link; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl m_url;
    bool m_pressed = false;
};

} // namespace quillock::widgets

#pragma once

#include <QLabel>
#include <QUrl>

namespace quillock::widgets {

// A navy, italic, underlined link; a click opens its address in the desktop's browser and emits
// QLabel::linkActivated with the address.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr const char* DefaultUrl = "https://marlith.example/";

    explicit LinkLabel(const QString& text = QString(), QWidget* parent = nullptr);

    void setUrl(const QUrl& url);
    QUrl url() const { return m_url; }

    // The address from the settings (Links/Marlith), or the default when none is set.
    static QUrl configuredUrl();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl m_url;
    bool m_pressed = false;
};

} // namespace quillock::widgets

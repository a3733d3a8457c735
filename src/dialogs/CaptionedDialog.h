// The frame shared by the program's small dialogs: a frameless window of ours with the gradient title bar
// (close box only), a fixed-width raised border, the client area at its designed size with the fingerprint
// texture tiled over it, and a place centred on the screen.
#pragma once

#include <QDialog>
#include <QFont>
#include <QSize>
#include <functional>

namespace quillock {

namespace widgets {
class CaptionBar;
class FingerprintTile;
} // namespace widgets

class CaptionedDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BorderWidth = 3;

    // The window's outer size for a designed client area.
    static QSize OuterSize(QSize clientSize);

    widgets::CaptionBar* captionBar() const { return m_caption; }
    // Parent of the designed controls: their coordinates are relative to it.
    QWidget* clientArea() const { return m_client; }

protected:
    // tileName: object name of the background texture covering the client area.
    CaptionedDialog(const QString& caption, QSize clientSize, const QString& tileName, QWidget* parent);

    // The controls take no default or cancel key: Enter does nothing, and Escape does what
    // SetCancelOnEscape gave (nothing unless given). The system's close key (Alt+F4) closes as the close box
    // does, also where no window manager provides it.
    void keyPressEvent(QKeyEvent* event) override;
    // Escape, wherever the focus is, does what cancel does (the password dialogs' Cancel).
    void SetCancelOnEscape(std::function<void()> cancel) { m_cancelOnEscape = std::move(cancel); }
    // Gives the client area (and the window, and the texture over it) a new height; the width stays.
    void setClientHeight(int height);
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void centreOnScreen();

    widgets::CaptionBar* m_caption;
    QWidget* m_client;
    widgets::FingerprintTile* m_tile;
    bool m_placed = false;
    std::function<void()> m_cancelOnEscape;
};

// The dialogs' font: the application's sans serif at 13 pixels.
QFont DialogFont(bool bold = false);

} // namespace quillock

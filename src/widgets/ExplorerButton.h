#pragma once

#include <QToolButton>

namespace quillock::widgets {

// A flat explorer-style button: a small picture above the caption, raised while the pointer is over it.
// The caption keeps its "&" accelerator: Alt+letter clicks the button.
class ExplorerButton : public QToolButton
{
    Q_OBJECT
public:
    enum class Glyph { Help, Clear, Delete, Window, FullScreen, KeyOff };

    ExplorerButton(const QString& text, Glyph glyph, QWidget* parent = nullptr);

    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph glyph);

    // The glyph drawn at the given size, for use elsewhere (menus, tests).
    static QPixmap glyphPixmap(Glyph glyph, int size, bool enabled = true);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Glyph m_glyph;
    bool m_hover = false;
};

} // namespace quillock::widgets

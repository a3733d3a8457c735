#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

namespace quillock::widgets {

// A caption split into the company text, the application name and the rest (the mode text).
struct CaptionParts
{
    QString company; // the maker as captions show it, with its blank (identity::MakerCaps), drawn bold italic
    QString product; // identity::CaptionProduct, drawn bold
    QString rest; // whatever follows those two and their blanks, drawn plain
};

// Splits a caption into its three parts. A caption that does not start with the company text
// gives an empty company; one without the application name after it gives an empty product.
CaptionParts SplitCaption(const QString& caption);

// The title bar of a frameless window, painted by us: a gradient (dark blue to light blue while the
// window is active, greys while inactive), the caption in three styles and our own system buttons.
class CaptionBar : public QWidget
{
    Q_OBJECT
public:
    enum Button { Minimize = 1, Maximize = 2, Close = 4, RollUp = 8 };
    static constexpr int DesignHeight = 24;

    explicit CaptionBar(QWidget* window, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    CaptionParts captionParts() const { return m_parts; }

    // Colour of the rest of the caption while the window is active.
    void setModeTextColor(const QColor& color);
    QColor modeTextColor() const { return m_modeColor; }

    void setButtons(int buttons);
    int buttons() const { return m_buttons; }

    // Roll-up: the window shrinks to its title bar; a second toggle restores the remembered height.
    bool isRolledUp() const { return m_rolledUp; }
    void setRolledUp(bool rolledUp);
    void toggleRolledUp() { setRolledUp(!m_rolledUp); }

    // Where each of our buttons is drawn (empty when the button is not shown).
    QRect buttonRect(Button button) const;
    // What a click on the button does; nothing for a button not shown. Assistive tools press the buttons so.
    void pressButton(Button button);
    // The pressed-in button while the mouse holds it over it, or 0.
    int heldButton() const { return m_pressedButton == m_hoverButton ? m_pressedButton : 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rolledUpChanged(bool rolledUp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Button buttonAt(const QPoint& pos) const;
    void activateButton(Button button);
    void toggleMaximized();
    bool windowActive() const;

    QWidget* m_window;
    QString m_caption;
    CaptionParts m_parts;
    QColor m_modeColor;
    int m_buttons = Minimize | Maximize | Close;
    bool m_rolledUp = false;
    int m_restoreHeight = 0;
    int m_restoreMinHeight = 0;
    int m_pressedButton = 0;
    int m_hoverButton = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace quillock::widgets

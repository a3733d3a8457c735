#pragma once

#include "Pressable.h"

#include <QPoint>
#include <QWidget>

namespace quillock::widgets {

// A frameless, transparent picture button. While the left button is held on it, it follows the pointer
// within its parent; releasing over it counts as a click. Tab reaches it (a dotted mark shows the focus), and
// Space presses it; so does Return, unless the dialog it sits in keeps Return inert. Assistive tools see a
// push button with a press action.
class PictureButton : public QWidget, public Pressable
{
    Q_OBJECT
public:
    // Stop: what the OK button shows while a run works.
    enum class Picture { ArrowRight, ArrowRightDouble, ArrowLeft, Ok, OkGreyed, Yes, No, Cancel, Stop };

    explicit PictureButton(Picture picture, QWidget* parent = nullptr);

    Picture picture() const { return m_picture; }
    void setPicture(Picture picture);

    // Whether a held button is drawn pressed (the greyed OK shows no press).
    void setShowsPress(bool shows);
    bool showsPress() const { return m_showsPress; }

    bool isDown() const { return m_down; }

    // Return and Enter on the focused button do nothing (a question that must not be answered by accident).
    void setReturnInert(bool inert) { m_returnInert = inert; }

    QSize sizeHint() const override;

    void press() override { click(); }
    bool isHeldDown() const override { return m_down; }
    // The greyed OK stands where the working one will be and does nothing itself.
    bool isInert() const override { return m_picture == Picture::OkGreyed; }

public slots:
    // What a click does: emits clicked(), unless the button is disabled.
    void click();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Picture m_picture;
    bool m_showsPress = true;
    bool m_down = false;
    bool m_returnInert = false;
    bool m_spaceDown = false;
    QPoint m_grabOffset; // where in the button the pointer took hold
};

} // namespace quillock::widgets

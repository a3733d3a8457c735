#pragma once

#include <QPoint>
#include <QWidget>

namespace quillock::widgets {

// A frameless, transparent picture button. It takes no keyboard focus. While the left button is held
// on it, it follows the pointer within its parent; releasing over it counts as a click.
class PictureButton : public QWidget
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

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Picture m_picture;
    bool m_showsPress = true;
    bool m_down = false;
    QPoint m_grabOffset; // where in the button the pointer took hold
};

} // namespace quillock::widgets

// The animated GIF control: plays the frames the confined decoder read from the file's bytes, so the
// file can be wiped while the animation runs and no picture reader runs in this process.
#pragma once

#include "viewer/ClickTracker.h"

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace quillock {

struct PictureFrames;

class GifAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit GifAnimation(QWidget* parent = nullptr);
    ~GifAnimation() override;

    // False (and the control left empty) when the bytes are not a GIF that can be played.
    bool loadFromMemory(const QByteArray& data);
    // Frames read already (by the picture control that shows the first): false when there are none.
    bool setFrames(const PictureFrames& frames);
    void clear();
    bool isEmpty() const { return m_frames.isEmpty(); }

    // True when the GIF has more than one frame.
    bool hasSeveralFrames() const { return m_frameCount > 1; }
    int frameCount() const { return m_frameCount; }
    QImage currentFrame() const { return m_frame; }

    // Animate: play the frames (otherwise the first is shown). Loop: start again after the last frame
    // (otherwise stay on it). Center: centre the picture in the control. Stretch: scale it into the
    // control with its proportions kept.
    void setAnimate(bool on);
    bool animate() const { return m_animate; }
    void setLoop(bool on) { m_loop = on; }
    bool loop() const { return m_loop; }
    void setCenter(bool on);
    bool center() const { return m_center; }
    void setStretch(bool on);
    bool stretch() const { return m_stretch; }
    bool isPlaying() const;

    QRect frameRect() const;

signals:
    void clicked(); // OnClick
    void doubleClicked(); // OnDblClick

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showFrame(int index);
    void advance();
    void scheduleNext();

    QVector<QImage> m_frames;
    QVector<int> m_delaysMs;
    QTimer m_timer;
    QImage m_frame;
    int m_frameCount = 0;
    int m_current = -1;
    bool m_finished = false; // played to the end without Loop
    bool m_animate = true;
    bool m_loop = true;
    bool m_center = false;
    bool m_stretch = false;
    ClickTracker m_clicks;
};

} // namespace quillock

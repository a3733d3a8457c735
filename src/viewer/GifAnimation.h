// The animated GIF control: plays a GIF from its own in-memory copy of the file's bytes, so the file
// can be wiped while the animation runs.
#pragma once

#include "viewer/ClickTracker.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMovie>
#include <QWidget>
#include <memory>

namespace quillock {

class GifAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit GifAnimation(QWidget* parent = nullptr);
    ~GifAnimation() override;

    // False (and the control left empty) when the bytes are not a GIF that can be played.
    bool loadFromMemory(const QByteArray& data);
    void clear();
    bool isEmpty() const { return !m_movie; }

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
    void onFrameChanged(int frame);
    void onFinished();
    static int CountFrames(const QByteArray& data, int reported);

    QByteArray m_data; // a deep copy, owned here
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QMovie> m_movie;
    QImage m_frame;
    int m_frameCount = 0;
    int m_lastFrame = -1;
    bool m_animate = true;
    bool m_loop = true;
    bool m_center = false;
    bool m_stretch = false;
    ClickTracker m_clicks;
};

} // namespace quillock

/*
 * Plays a list of decoded frames in a widget, with one start of a single-shot timer per frame.
 * loadFromMemory decodes the bytes and hands the result to setFrames, which shows frame 0 and
 * starts the timer; a timeout runs advance, which shows the next frame and schedules again. The
 * chain ends when advance returns without scheduling or setAnimate stops the timer.
 */
#include "viewer/GifAnimation.h"

#include "viewer/PictureDecoder.h"

#include <algorithm>
#include <QMouseEvent>
#include <QPainter>

namespace quillock {

namespace {
// A frame shown for no time at all would spin; browsers treat such delays the same way.
constexpr int ShortestDelayMs = 10;
} // namespace

GifAnimation::GifAnimation(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Single shot, because the frames have their own delays: scheduleNext starts it anew with the
    // delay of the frame on show.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &GifAnimation::advance);
}

GifAnimation::~GifAnimation()
{
    clear();
}

void GifAnimation::clear()
{
    m_timer.stop();
    m_frames.clear();
    m_delaysMs.clear();
    m_frame = QImage();
    m_frameCount = 0;
    m_current = -1;
    m_finished = false;
    update();
}

bool GifAnimation::loadFromMemory(const QByteArray& data)
{
    clear();
    PictureFrames frames;
    if (!DecodePictureFrames(data, QStringLiteral(".GIF"), {}, &frames, nullptr))
        return false;
    return setFrames(frames);
}

bool GifAnimation::setFrames(const PictureFrames& frames)
{
    // Cleared before the check, so an empty list leaves an empty control and not the old
    // animation.
    clear();
    if (frames.images.isEmpty())
        return false;
    m_frames = frames.images;
    m_delaysMs = frames.delaysMs;
    m_frameCount = int(m_frames.size());
    showFrame(0);
    if (m_animate && hasSeveralFrames())
        scheduleNext();
    return true;
}

void GifAnimation::showFrame(int index)
{
    m_current = index;
    m_frame = m_frames.value(index);
    update();
}

void GifAnimation::scheduleNext()
{
    // value() gives 0 when a frame has no delay, and that is raised to 10 ms; a delay of 40 stays
    // 40.
    m_timer.start(std::max(ShortestDelayMs, m_delaysMs.value(m_current)));
}

void GifAnimation::advance()
{
    if (m_frames.isEmpty() || !m_animate)
        return;
    int next = m_current + 1;
    // With 3 frames, index 2 leads to 3, which wraps to 0 or ends the run.
    if (next >= m_frameCount) {
        // The file's own repeat count does not matter here: Loop plays on, without it the last frame stays.
        if (!m_loop) {
            // Keeps setAnimate(true) from starting the timer again; clear() resets it.
            m_finished = true;
            return;
        }
        next = 0;
    }
    showFrame(next);
    scheduleNext();
}

void GifAnimation::setAnimate(bool on)
{
    // Switching off keeps the current frame. Switching on while the timer runs changes nothing, so
    // repeated calls do not lengthen a frame.
    m_animate = on;
    if (!on)
        m_timer.stop();
    else if (hasSeveralFrames() && !m_finished && !m_timer.isActive())
        scheduleNext();
}

bool GifAnimation::isPlaying() const
{
    return m_timer.isActive();
}

void GifAnimation::setCenter(bool on)
{
    m_center = on;
    update();
}

void GifAnimation::setStretch(bool on)
{
    m_stretch = on;
    update();
}

QRect GifAnimation::frameRect() const
{
    if (m_frame.isNull() || rect().isEmpty())
        return QRect();
    // Stretched into a 100 x 100 control, a 200 x 100 frame becomes 100 x 50; expandedTo keeps a
    // very flat one at least a pixel high.
    const QSize shown
        = m_stretch ? m_frame.size().scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : m_frame.size();
    if (!m_center)
        return QRect(QPoint(0, 0), shown);
    return QRect((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
}

void GifAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect target = frameRect();
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

void GifAnimation::mousePressEvent(QMouseEvent* event)
{
    m_clicks.Press(event);
    QWidget::mousePressEvent(event);
}

void GifAnimation::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_clicks.Release(event, rect()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void GifAnimation::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_clicks.DoubleClick(event))
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace quillock

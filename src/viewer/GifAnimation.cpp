#include "viewer/GifAnimation.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace quillock {

GifAnimation::GifAnimation(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

GifAnimation::~GifAnimation()
{
    clear();
}

void GifAnimation::clear()
{
    // The movie reads from the buffer, the buffer from the bytes: take them down in that order.
    m_movie.reset();
    m_buffer.reset();
    m_data.fill('\0');
    m_data.clear();
    m_frame = QImage();
    m_frameCount = 0;
    m_lastFrame = -1;
    update();
}

int GifAnimation::CountFrames(const QByteArray& data, int reported)
{
    if (reported > 0)
        return reported;
    // The reader could not tell: step through the frames, as far as needed to know there are two.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    int count = 0;
    QImage frame;
    while (count < 2 && reader.read(&frame))
        ++count;
    return count;
}

bool GifAnimation::loadFromMemory(const QByteArray& data)
{
    clear();
    // A deep copy: the caller's bytes may be a view of memory that is zeroed as soon as we return.
    m_data = QByteArray(data.constData(), data.size());
    m_buffer = std::make_unique<QBuffer>(&m_data);
    m_buffer->open(QIODevice::ReadOnly);
    m_movie = std::make_unique<QMovie>(m_buffer.get(), QByteArray("gif"));
    if (!m_movie->isValid() || !m_movie->jumpToFrame(0)) {
        clear();
        return false;
    }
    m_frame = m_movie->currentImage();
    m_frameCount = CountFrames(m_data, m_movie->frameCount());
    m_lastFrame = 0;
    connect(m_movie.get(), &QMovie::frameChanged, this, &GifAnimation::onFrameChanged);
    connect(m_movie.get(), &QMovie::finished, this, &GifAnimation::onFinished);
    if (m_animate && hasSeveralFrames())
        m_movie->start();
    update();
    return true;
}

void GifAnimation::setAnimate(bool on)
{
    m_animate = on;
    if (!m_movie)
        return;
    if (on && hasSeveralFrames() && m_movie->state() == QMovie::NotRunning)
        m_movie->start();
    else if (!on)
        m_movie->setPaused(true);
    else if (m_movie->state() == QMovie::Paused)
        m_movie->setPaused(false);
}

bool GifAnimation::isPlaying() const
{
    return m_movie && m_movie->state() == QMovie::Running;
}

void GifAnimation::onFrameChanged(int frame)
{
    // Back at the start after the last frame: without Loop the animation stays on the last frame.
    if (!m_loop && frame < m_lastFrame) {
        m_movie->setPaused(true);
        return;
    }
    m_lastFrame = frame;
    m_frame = m_movie->currentImage();
    update();
}

void GifAnimation::onFinished()
{
    // The file's own repeat count is spent; Loop plays it on regardless.
    if (m_loop && m_animate && m_movie)
        m_movie->start();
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

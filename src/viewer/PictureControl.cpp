/*
 * Shows one picture on black and keeps the window alive while it is read. Loading from a file or
 * from memory goes through OffTheWindowThread, which decodes on a second thread while a local
 * event loop runs here, then setShownPicture installs the result and resets the caches that
 * painting fills again. Because that loop lets events through, the control may be gone when it
 * returns, so each load checks a QPointer before touching a member. The progress hook and the
 * count of running reads are shared by all controls.
 */
#include "viewer/PictureControl.h"

#include "viewer/PictureDecoder.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace quillock {

namespace {

PictureControl::ProgressHook& HookSlot()
{
    static PictureControl::ProgressHook hook;
    return hook;
}

// Looks the slot up at every call, so a hook emptied during a read is called no more; the copy keeps
// the callable alive even if the hook empties the slot while it runs.
int CallProgressHook(int percent)
{
    const PictureControl::ProgressHook hook = HookSlot();
    return hook ? hook(percent) : 1;
}

// Counted rather than flagged: a read begun from inside another's event loop leaves isReading()
// true until both have returned.
std::atomic<int> g_reading { 0 };

// Escape, pressed anywhere but in a box while a picture is read, gives it up.
class EscapeWatch : public QObject
{
public:
    explicit EscapeWatch(std::atomic<bool>& wanted)
        : m_wanted(wanted)
    {
        // A filter on the application object sees key presses before whichever widget has the
        // focus, which matters because this control takes no focus itself.
        qApp->installEventFilter(this);
    }
    ~EscapeWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && !QApplication::activeModalWidget()) {
            // Only the flag changes here; the reader notices it at its next progress report or
            // poll. Returning true keeps this Escape from also reaching the window.
            m_wanted = false;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::atomic<bool>& m_wanted;
};

// Runs a read on a thread of its own while this one serves the window's events: the window repaints and
// changes its page meanwhile, however long the decoder takes. The hook hears the latest percentage on
// this thread, one call queued at a time whatever the decoder tells; its answer of 0, Escape, or the
// application's end gives the picture up: nothing then, even when the read had ended meanwhile.
template <typename Result>
std::optional<Result> OffTheWindowThread(const std::function<Result(const PictureProgress&, const PictureWanted&)>& read)
{
    struct Shared
    {
        // Goes from true to false and never back, so whichever of the hook, Escape or the
        // application's end comes first settles it.
        std::atomic<bool> wanted { true };
        std::atomic<int> latest { 0 };
        std::atomic<bool> queued { false };
    };
    const auto shared = std::make_shared<Shared>();
    QObject here; // queued calls to it are dropped once it is gone
    QEventLoop loop;
    // Runs on the reader's thread. If 10, 11 and 12 arrive before the window's thread is free, the
    // first queues a call and the others only replace latest, so the hook hears 12 once.
    const PictureProgress progress = [shared, &here](int percent) {
        shared->latest = percent;
        if (!shared->queued.exchange(true))
            QMetaObject::invokeMethod(
                &here,
                [shared] {
                    // Cleared before latest is read: a percentage arriving while the hook runs
                    // then queues a further call instead of being lost.
                    shared->queued = false;
                    if (shared->wanted && CallProgressHook(shared->latest) == 0)
                        shared->wanted = false;
                },
                Qt::QueuedConnection);
        return shared->wanted ? 1 : 0;
    };
    // Polled by the decoder about every 50 ms, so giving up works even while no progress comes in.
    const PictureWanted wanted = [shared] { return bool(shared->wanted); };
    const QMetaObject::Connection quitting
        = QObject::connect(qApp, &QCoreApplication::aboutToQuit, &here, [shared] { shared->wanted = false; });
    EscapeWatch escape(shared->wanted);
    Result result {};
    // The thread uses this function's locals by reference; the join below must come before any
    // return.
    std::thread reader([&] {
        result = read(progress, wanted);
        // Queued to an object of the window's thread, so a read that ends before exec() has begun
        // still stops the loop: the call waits until the loop handles it.
        QMetaObject::invokeMethod(&here, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    ++g_reading;
    loop.exec();
    // The loop can also end because the application quits, with the reader still at work. Joining
    // waits for it, and makes result and whatever the read wrote through references visible to
    // this thread.
    reader.join();
    --g_reading;
    QObject::disconnect(quitting);
    if (!shared->wanted)
        return std::nullopt;
    return result;
}

} // namespace

void PictureControl::setProgressHook(ProgressHook hook)
{
    HookSlot() = std::move(hook);
}

bool PictureControl::hasProgressHook()
{
    return bool(HookSlot());
}

// Turns true only once the decoding has begun; the hook's first call and the reading of the file's
// bytes in setMediaName come before that.
bool PictureControl::isReading()
{
    return g_reading > 0;
}

PictureControl::PictureControl(QWidget* parent)
    : QWidget(parent)
{
    // Qt does not clear the background for such a widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus); // TabStop off
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void PictureControl::setMediaName(const QString& path)
{
    // Kept even when the read then fails or is given up, so mediaName() tells what was asked for,
    // not what is shown.
    m_mediaName = path;
    if (path.isEmpty()) {
        setShownPicture(QImage(), 0);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    QPointer<PictureControl> self(this);
    // The hook hears 0 before the file is read, and only once.
    const int goOn = CallProgressHook(0);
    if (!self) // the progress hook lets events through; one of them may have closed us
        return;
    if (goOn == 0) {
        setShownPicture(QImage(), 0);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setShownPicture(QImage(), 0);
        showFailure(name, { file.errorString(), QString() });
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    PictureError error;
    // The hook has heard 0 already.
    const std::optional<QImage> read
        = OffTheWindowThread<QImage>([&](const PictureProgress& progress, const PictureWanted& wanted) {
              // The decoder reports 0 on its own before it starts; answering 1 here lets it go on
              // without the hook hearing 0 twice.
              const auto afterZero = [&progress](int percent) { return percent == 0 ? 1 : progress(percent); };
              return DecodePicture(data, path, afterZero, &error, wanted);
          });
    if (!self)
        return;
    // Three outcomes: no value means given up, a null image means failed with error filled,
    // anything else is the picture. Clearing error keeps the first from raising a message box.
    if (!read) // given up: nothing shown, and no word of it
        error = PictureError();
    const QImage image = read.value_or(QImage());
    setShownPicture(image, image.isNull() ? 0 : data.size());
    if (image.isNull() && !error.isEmpty())
        showFailure(name, error);
}

// Returns true only when a picture is shown; a failure, a read given up and a control closed
// meanwhile all give false. The decoder's own report of 0 is passed to the hook here.
bool PictureControl::loadFromMemory(const QByteArray& data, const QString& extensionHint, qint64 byteSize)
{
    m_mediaName.clear();
    QPointer<PictureControl> self(this);
    PictureError error;
    const std::optional<QImage> read
        = OffTheWindowThread<QImage>([&](const PictureProgress& progress, const PictureWanted& wanted) {
              return DecodePicture(data, extensionHint, progress, &error, wanted);
          });
    if (!self)
        return false;
    if (!read)
        error = PictureError();
    return showRead(read.value_or(QImage()), data, extensionHint, byteSize, error);
}

bool PictureControl::loadFramesFromMemory(const QByteArray& data, const QString& extensionHint, qint64 byteSize,
                                          PictureFrames* frames)
{
    m_mediaName.clear();
    QPointer<PictureControl> self(this);
    PictureError error;
    // Filled by the reader's thread and handed to the caller only on success, so *frames stays as
    // it was otherwise.
    PictureFrames read;
    const std::optional<bool> done = OffTheWindowThread<bool>([&](const PictureProgress& progress, const PictureWanted& wanted) {
        return DecodePictureFrames(data, extensionHint, progress, &read, &error, wanted) && !read.images.isEmpty();
    });
    if (!self)
        return false;
    if (!done)
        error = PictureError();
    const bool ok = done.value_or(false);
    if (!showRead(ok ? read.images.first() : QImage(), data, extensionHint, byteSize, error))
        return false;
    if (frames)
        *frames = std::move(read);
    return true;
}

bool PictureControl::showRead(const QImage& image, const QByteArray& data, const QString& extensionHint,
                              qint64 byteSize, const PictureError& error)
{
    // With 1200 bytes of data, a byteSize of -1 is recorded as 1200, while 0 or more is taken as
    // given.
    setShownPicture(image, image.isNull() ? 0 : (byteSize >= 0 ? byteSize : data.size()));
    if (image.isNull() && !error.isEmpty())
        showFailure(QFileInfo(extensionHint).fileName(), error);
    return !image.isNull();
}

void PictureControl::setPicture(const QImage& picture)
{
    // The media name is left alone, and the recorded byte size is 0 since no data was read.
    setShownPicture(picture, 0);
}

void PictureControl::setShownPicture(const QImage& picture, qint64 byteSize)
{
    m_picture = picture;
    m_info = PictureInfo { picture.width(), picture.height(), picture.isNull() ? 0 : byteSize };
    // All three caches derive from the old picture. The scaled one is looked up by size and ratio
    // alone, so without this a new picture of the same drawn size would show the old pixels.
    m_reduced = QImage();
    m_scaled = QPixmap();
    m_scaledFor = QSize();
    if (m_autoSize)
        updateGeometry();
    update();
}

void PictureControl::showFailure(const QString& name, const PictureError& failure)
{
    const QString& reason = failure.message;
    // A bare extension names no file.
    const bool named = !name.isEmpty() && !(name.startsWith(QLatin1Char('.')) && name.count(QLatin1Char('.')) == 1);
    // Both values go into one arg() call: a file name containing "%2" is then not mistaken for the
    // place of the reason.
    const QString text = named ? tr("The picture \"%1\" cannot be read:\n%2").arg(name, reason)
                               : tr("The picture cannot be read:\n%1").arg(reason);
    QMessageBox box(QMessageBox::Warning, tr("Picture"), text, QMessageBox::Ok, this);
    // The reader's own words, for whoever reports the problem.
    if (!failure.details.isEmpty())
        box.setDetailedText(failure.details);
    box.exec();
}

void PictureControl::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void PictureControl::setStretchRatio(bool on)
{
    m_stretchRatio = on;
    update();
}

void PictureControl::setAutoSize(bool on)
{
    m_autoSize = on;
    updateGeometry();
}

void PictureControl::setBorderStyleSingle(bool on)
{
    m_borderSingle = on;
    const int m = on ? 1 : 0;
    // The margins shrink contentsRect(), so pictureRect() and sizeHint() make room for the frame
    // without knowing of it.
    setContentsMargins(m, m, m, m);
    update();
}

QSize PictureControl::sizeHint() const
{
    if (m_autoSize && !m_picture.isNull()) {
        const QMargins m = contentsMargins();
        // A 640 x 480 picture with the one-pixel border asks for 642 x 482.
        return m_picture.size() + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    return QWidget::sizeHint();
}

QRect PictureControl::pictureRect() const
{
    const QRect area = contentsRect();
    if (m_picture.isNull() || area.isEmpty())
        return QRect();
    // May reach beyond the area; paintEvent clips it.
    if (!m_stretchRatio)
        return QRect(area.topLeft(), m_picture.size());
    // A 1000 x 500 picture in a 400 x 400 area becomes 400 x 200, placed 100 below the top. A very
    // flat one, such as 5000 x 2, would scale to height 0, hence the minimum of one pixel.
    const QSize size = m_picture.size().scaled(area.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

// Expects a picture to be present; paintEvent calls it only for a non-empty target.
const QPixmap& PictureControl::scaledPixmap(const QSize& logicalSize)
{
    const qreal ratio = devicePixelRatioF();
    if (logicalSize == m_scaledFor && ratio == m_scaledRatio && !m_scaled.isNull())
        return m_scaled;
    const QSize device = (QSizeF(logicalSize) * ratio).toSize().expandedTo(QSize(1, 1));
    // Reduce a picture far bigger than the screen once; every later size scales the reduced copy.
    if (m_reduced.isNull()) {
        const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
        const QSize limit = scr ? (QSizeF(scr->size()) * scr->devicePixelRatio()).toSize() : QSize(1920, 1080);
        // With a limit of 1920 x 1080, an 8000 x 6000 picture is reduced to 1440 x 1080, while one
        // of 3840 x 2160 is used as it is.
        m_reduced = m_picture.width() > 2 * limit.width() || m_picture.height() > 2 * limit.height()
            ? m_picture.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : m_picture;
    }
    // Sizes beyond the reduced copy go back to the full picture, so enlarging does not blur it.
    const QImage& source
        = device.width() <= m_reduced.width() && device.height() <= m_reduced.height() ? m_reduced : m_picture;
    m_scaled = QPixmap::fromImage(
        source.size() == device ? source : source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Makes the painter treat the device pixels as logicalSize: at ratio 1.5, 450 x 300 pixels
    // cover 300 x 200.
    m_scaled.setDevicePixelRatio(ratio);
    m_scaledFor = logicalSize;
    m_scaledRatio = ratio;
    return m_scaled;
}

void PictureControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect area = contentsRect();
    const QRect target = pictureRect();
    if (!target.isEmpty()) {
        // The clip is for the picture alone; restoring it lets the frame be drawn on the margins.
        painter.save();
        painter.setClipRect(area);
        if (m_stretchRatio)
            painter.drawPixmap(target.topLeft(), scaledPixmap(target.size()));
        else
            painter.drawImage(target.topLeft(), m_picture);
        painter.restore();
    }
    if (!m_text.isEmpty()) {
        const QRect box = area.adjusted(4, 4, -4, -4);
        painter.setPen(Qt::black);
        // A black copy one pixel down and right keeps the white text legible on bright pictures.
        painter.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }
    if (m_borderSingle) {
        painter.setPen(palette().color(QPalette::Active, QPalette::Mid));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so the
        // unadjusted one would lose its right and bottom edges.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureControl::mousePressEvent(QMouseEvent* event)
{
    m_clicks.Press(event);
    QWidget::mousePressEvent(event);
}

void PictureControl::mouseReleaseEvent(QMouseEvent* event)
{
    // The signal goes out before the base class handles the event, which by default ignores it and
    // so passes it on to the parent.
    if (m_clicks.Release(event, rect()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void PictureControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_clicks.DoubleClick(event))
        emit doubleClicked();
    // QWidget's default calls mousePressEvent, so the tracker gets this same event as a press too,
    // after DoubleClick.
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace quillock

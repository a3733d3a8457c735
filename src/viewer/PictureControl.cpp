/*
 * Decodes a picture from a path or from bytes and paints it at its own size or scaled, with
 * optional text and border. The ways of loading all end in setShownPicture, which replaces the
 * picture and drops the caches that scaledPixmap rebuilds at the next stretched paint. Decoding
 * reports to one progress hook shared by all controls. That hook may let events run that delete
 * the control, so the loading methods check a guarded pointer before they touch members again. On
 * failure the picture is cleared first and the message box comes after.
 */
#include "viewer/PictureControl.h"

#include "viewer/PictureDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace quillock {

namespace {

PictureControl::ProgressHook& HookSlot()
{
    // One slot for the whole process: setting a hook replaces the one used by every control.
    static PictureControl::ProgressHook hook;
    return hook;
}

// Looks the slot up at every call, so a hook emptied during a read is called no more; the copy keeps
// the callable alive even if the hook empties the slot while it runs.
int CallProgressHook(int percent)
{
    const PictureControl::ProgressHook hook = HookSlot();
    // Without a hook the answer is 1, go on; setMediaName takes 0 as a request to stop.
    return hook ? hook(percent) : 1;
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

PictureControl::PictureControl(QWidget* parent)
    : QWidget(parent)
{
    // Qt does not erase the background under this attribute, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus); // TabStop off
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void PictureControl::setMediaName(const QString& path)
{
    // Kept even if the read fails or is stopped; loading from memory clears it.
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
    // A stop asked for by the hook empties the control without a message.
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
    // The hook has already heard 0 above, so a 0 from the decoder is answered here with 1 and not
    // passed on. Reports of 0, 40 and 100 reach the hook as 40 and 100.
    const QImage image = DecodePicture(
        data, path, [](int percent) { return percent == 0 ? 1 : CallProgressHook(percent); }, &error);
    if (!self)
        return;
    setShownPicture(image, image.isNull() ? 0 : data.size());
    // A null image with an empty error clears the control silently.
    if (image.isNull() && !error.isEmpty())
        showFailure(name, error);
}

bool PictureControl::loadFromMemory(const QByteArray& data, const QString& extensionHint, qint64 byteSize)
{
    m_mediaName.clear();
    QPointer<PictureControl> self(this);
    PictureError error;
    const QImage image = DecodePicture(data, extensionHint, CallProgressHook, &error);
    if (!self)
        return false;
    return showRead(image, data, extensionHint, byteSize, error);
}

bool PictureControl::loadFramesFromMemory(const QByteArray& data, const QString& extensionHint, qint64 byteSize,
                                          PictureFrames* frames)
{
    m_mediaName.clear();
    QPointer<PictureControl> self(this);
    PictureError error;
    PictureFrames read;
    // A decode that succeeds without frames counts as a failure, since the first frame is what
    // gets shown.
    const bool ok = DecodePictureFrames(data, extensionHint, CallProgressHook, &read, &error) && !read.images.isEmpty();
    if (!self)
        return false;
    if (!showRead(ok ? read.images.first() : QImage(), data, extensionHint, byteSize, error))
        return false;
    // Filled only on success, so after a failure the caller's frames are as they were.
    if (frames)
        *frames = std::move(read);
    return true;
}

bool PictureControl::showRead(const QImage& image, const QByteArray& data, const QString& extensionHint,
                              qint64 byteSize, const PictureError& error)
{
    // A negative byteSize means that the caller gave none: with 5000 bytes of data, -1 reports
    // 5000, while 0 reports 0.
    setShownPicture(image, image.isNull() ? 0 : (byteSize >= 0 ? byteSize : data.size()));
    if (image.isNull() && !error.isEmpty())
        showFailure(QFileInfo(extensionHint).fileName(), error);
    return !image.isNull();
}

void PictureControl::setPicture(const QImage& picture)
{
    // An image handed over directly has no file size, so 0 is recorded.
    setShownPicture(picture, 0);
}

void PictureControl::setShownPicture(const QImage& picture, qint64 byteSize)
{
    m_picture = picture;
    m_info = PictureInfo { picture.width(), picture.height(), picture.isNull() ? 0 : byteSize };
    // The caches are keyed by size and not by picture; left in place, they would paint the old
    // picture whenever the size had not changed.
    m_reduced = QImage();
    m_scaled = QPixmap();
    m_scaledFor = QSize();
    // The size hint follows the picture here, so a surrounding layout has to ask for it again.
    if (m_autoSize)
        updateGeometry();
    update();
}

void PictureControl::showFailure(const QString& name, const PictureError& failure)
{
    const QString& reason = failure.message;
    // A bare extension names no file.
    const bool named = !name.isEmpty() && !(name.startsWith(QLatin1Char('.')) && name.count(QLatin1Char('.')) == 1);
    // ".GIF" has a single, leading dot and counts as unnamed; "a.gif" and ".cover.gif" count as
    // names.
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
    // The margin keeps contentsRect, and with it the picture, off the line that paintEvent draws
    // along the edge.
    const int m = on ? 1 : 0;
    setContentsMargins(m, m, m, m);
    update();
}

QSize PictureControl::sizeHint() const
{
    if (m_autoSize && !m_picture.isNull()) {
        const QMargins m = contentsMargins();
        // With the single border a 400 x 300 picture asks for 402 x 302.
        return m_picture.size() + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    return QWidget::sizeHint();
}

QRect PictureControl::pictureRect() const
{
    const QRect area = contentsRect();
    if (m_picture.isNull() || area.isEmpty())
        return QRect();
    // May reach beyond the area when the picture is larger; paintEvent clips it.
    if (!m_stretchRatio)
        return QRect(area.topLeft(), m_picture.size());
    // A 400 x 200 picture in a 100 x 100 area becomes 100 x 50 and starts 25 pixels down. The
    // minimum of 1 x 1 keeps extreme proportions from rounding away to nothing.
    const QSize size = m_picture.size().scaled(area.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

// Needs a picture that is not null, which paintEvent ensures by calling it only for a non-empty
// target. The returned reference is to the member, so its content changes with the next size or
// picture.
const QPixmap& PictureControl::scaledPixmap(const QSize& logicalSize)
{
    const qreal ratio = devicePixelRatioF();
    if (logicalSize == m_scaledFor && ratio == m_scaledRatio && !m_scaled.isNull())
        return m_scaled;
    // Scaled for real pixels: at a ratio of 1.5, a logical 200 x 100 needs 300 x 150.
    const QSize device = (QSizeF(logicalSize) * ratio).toSize().expandedTo(QSize(1, 1));
    // Reduce a picture far bigger than the screen once; every later size scales the reduced copy.
    if (m_reduced.isNull()) {
        const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
        const QSize limit = scr ? (QSizeF(scr->size()) * scr->devicePixelRatio()).toSize() : QSize(1920, 1080);
        // On a 1920 x 1080 screen a picture 3840 wide is kept and one 3841 wide is reduced. When
        // kept, m_reduced merely shares the picture's pixels.
        m_reduced = m_picture.width() > 2 * limit.width() || m_picture.height() > 2 * limit.height()
            ? m_picture.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : m_picture;
    }
    // The reduced copy serves only sizes it covers in both directions; a larger one is made from
    // the full picture, so that no lost detail is enlarged.
    const QImage& source
        = device.width() <= m_reduced.width() && device.height() <= m_reduced.height() ? m_reduced : m_picture;
    // pictureRect has already kept the proportions; keeping them again could round one side short
    // of the target.
    m_scaled = QPixmap::fromImage(
        source.size() == device ? source : source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Makes the pixmap cover logicalSize when drawn, and not its larger count of device pixels.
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
        // The clip must end before the border is drawn, because the border lies outside the
        // contents area.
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
        // A black copy one pixel down and right keeps the white text readable on bright pictures.
        painter.setPen(Qt::black);
        painter.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }
    if (m_borderSingle) {
        painter.setPen(palette().color(QPalette::Active, QPalette::Mid));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
        // cut by 1 to keep the right and bottom lines visible.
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
    if (m_clicks.Release(event, rect()))
        emit clicked();
    // The base handler ignores the event, so Qt can offer it to the parent widget after the signal
    // has been handled.
    QWidget::mouseReleaseEvent(event);
}

void PictureControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_clicks.DoubleClick(event))
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace quillock

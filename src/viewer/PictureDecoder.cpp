#include "viewer/PictureDecoder.h"

#include <Magick++.h>
#include <QImageReader>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace quillock {

namespace {

// Largest picture Qt's readers may allocate; a 24-megapixel photo needs about 100 MB.
constexpr int AllocationLimitMb = 1024;
// Metafiles are laid out in logical inches; a screen of 96 pixels per inch shows them at their design size.
constexpr double MetafileDpi = 96.0;

// The caller's progress callback, called only with rising percentages and only from the caller's thread.
class ProgressState
{
public:
    explicit ProgressState(const PictureProgress& progress)
        : m_progress(progress)
        , m_thread(QThread::currentThread())
    {
    }
    // False once the callback has answered 0.
    bool report(int percent)
    {
        if (m_stopped)
            return false;
        if (!m_progress || percent <= m_reported || QThread::currentThread() != m_thread)
            return true;
        m_reported = percent;
        if (m_progress(percent) == 0)
            m_stopped = true;
        return !m_stopped;
    }
    bool stopped() const { return m_stopped; }

private:
    const PictureProgress& m_progress;
    QThread* m_thread;
    int m_reported = -1;
    bool m_stopped = false;
};

// Reports how far the reader has got through the bytes, and refuses further reads once stopped. Not a
// QBuffer on purpose: some of Qt's readers take a QBuffer's bytes directly, past any progress reporting.
class ProgressDevice : public QIODevice
{
public:
    ProgressDevice(const QByteArray& data, ProgressState& state)
        : m_data(data) // shares, never copies: the bytes may be locked memory of the caller's
        , m_state(state)
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char* out, qint64 maxSize) override
    {
        if (m_state.stopped())
            return -1;
        const qint64 start = pos();
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - start);
        if (n <= 0)
            return 0;
        std::memcpy(out, m_data.constData() + start, size_t(n));
        m_reached = std::max(m_reached, start + n);
        // 100 is said only once the picture is complete.
        const int percent = int(std::min<qint64>(99, m_reached * 100 / std::max<qint64>(1, m_data.size())));
        return m_state.report(percent) ? n : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray m_data;
    ProgressState& m_state;
    qint64 m_reached = 0;
};

QImage ReadWithQt(const QByteArray& data, ProgressState& state, QString* why)
{
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] { QImageReader::setAllocationLimit(AllocationLimitMb); });

    ProgressDevice device(data, state);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image)) {
        *why = reader.errorString();
        return QImage();
    }
    return image;
}

// The coders we let ImageMagick use, each recognised by its own header before it is given any bytes,
// so that arbitrary data never reaches a parser that does not expect it.
enum class MagickCoder { Pcx, Wmf };

bool LooksLike(MagickCoder coder, const QByteArray& data)
{
    const auto byte = [&data](int i) { return i < data.size() ? quint8(data[i]) : -1; };
    const auto word = [&](int i) { return byte(i) < 0 || byte(i + 1) < 0 ? -1 : byte(i) | (byte(i + 1) << 8); };
    switch (coder) {
    case MagickCoder::Pcx:
        return byte(0) == 0x0A && (byte(1) == 0 || byte(1) == 2 || byte(1) == 3 || byte(1) == 5) && byte(2) <= 1;
    case MagickCoder::Wmf: {
        const bool placeable = word(0) == 0xCDD7 && word(2) == 0x9AC6;
        const bool standard
            = (word(0) == 1 || word(0) == 2) && word(2) == 9 && (word(4) == 0x0100 || word(4) == 0x0300);
        return placeable || standard;
    }
    }
    return false;
}

void InitialiseMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // A picture too big for memory must fail rather than spill its pixels into a cache file.
        Magick::ResourceLimits::disk(0);
    });
}

MagickCore::MagickBooleanType MagickMonitor(const char*, const MagickCore::MagickOffsetType offset,
                                            const MagickCore::MagickSizeType extent, void* client)
{
    auto* state = static_cast<ProgressState*>(client);
    if (extent == 0 || offset < 0)
        return state->stopped() ? MagickCore::MagickFalse : MagickCore::MagickTrue;
    const int percent
        = int(std::min<MagickCore::MagickSizeType>(99, MagickCore::MagickSizeType(offset) * 100 / extent));
    return state->report(percent) ? MagickCore::MagickTrue : MagickCore::MagickFalse;
}

QString MagickReason(const MagickCore::ExceptionInfo* exception)
{
    QString text = QString::fromLocal8Bit(exception->reason ? exception->reason : "unknown error");
    if (exception->description)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(exception->description));
    return text;
}

QImage ReadWithMagick(const QByteArray& data, MagickCoder coder, ProgressState& state, QString* why)
{
    InitialiseMagick();
    const char* name = coder == MagickCoder::Pcx ? "PCX" : "WMF";
    try {
        // Holds the read options; naming the coder makes ImageMagick use it and nothing else.
        Magick::Image options;
        options.magick(name);
        if (coder == MagickCoder::Wmf)
            options.density(Magick::Geometry(MetafileDpi, MetafileDpi));
        MagickCore::ImageInfo* info = options.imageInfo();
        MagickCore::SetImageInfoProgressMonitor(info, MagickMonitor, &state);

        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        // A coder that cannot read from memory would get the bytes through a temporary file.
        const MagickCore::MagickInfo* coderInfo = MagickCore::GetMagickInfo(name, exception);
        if (!coderInfo || !MagickCore::GetMagickBlobSupport(coderInfo)) {
            MagickCore::DestroyExceptionInfo(exception);
            *why = QStringLiteral("no %1 reader is available").arg(QLatin1String(name));
            return QImage();
        }
        // Reads straight from the caller's bytes: a Magick::Blob would make an unzeroed copy.
        MagickCore::Image* read = MagickCore::BlobToImage(info, data.constData(), size_t(data.size()), exception);
        const bool failed = !read || exception->severity >= MagickCore::ErrorException;
        if (failed)
            *why = MagickReason(exception);
        MagickCore::DestroyExceptionInfo(exception);
        if (!read)
            return QImage();
        Magick::Image picture(read); // owns it from here on
        if (failed || state.stopped())
            return QImage();

        const int width = int(picture.columns());
        const int height = int(picture.rows());
        QImage image(width, height, QImage::Format_RGBA8888);
        if (image.isNull()) {
            *why = QStringLiteral("the picture is too big (%1 x %2)").arg(width).arg(height);
            return QImage();
        }
        picture.write(0, 0, size_t(width), size_t(height), "RGBA", Magick::CharPixel, image.bits());
        return image.convertToFormat(picture.matte() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    } catch (const Magick::Exception& e) {
        *why = QString::fromLocal8Bit(e.what());
        return QImage();
    }
}

QString UpperExtension(const QString& hint)
{
    const int dot = hint.lastIndexOf(QLatin1Char('.'));
    const int slash = hint.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? hint.mid(dot).toUpper() : QString();
}

} // namespace

QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     QString* error)
{
    if (error)
        error->clear();
    ProgressState state(progress);
    if (!state.report(0))
        return QImage();
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("the file is empty");
        return QImage();
    }

    const QString ext = UpperExtension(extensionHint);
    std::vector<MagickCoder> coders;
    for (MagickCoder coder : ext == QLatin1String(".WMF") ? std::vector { MagickCoder::Wmf, MagickCoder::Pcx }
                                                          : std::vector { MagickCoder::Pcx, MagickCoder::Wmf }) {
        if (LooksLike(coder, data))
            coders.push_back(coder);
    }
    const bool magickFirst = ext == QLatin1String(".PCX") || ext == QLatin1String(".WMF");

    // The reason reported is the one of the reader the hint pointed to.
    QString firstReason;
    QImage image;
    const auto attempt = [&](auto&& read) {
        if (!image.isNull() || state.stopped())
            return;
        QString why;
        image = read(why);
        if (image.isNull() && firstReason.isEmpty())
            firstReason = why;
    };
    const auto withQt = [&] { attempt([&](QString& why) { return ReadWithQt(data, state, &why); }); };
    const auto withMagick = [&] {
        for (MagickCoder coder : coders)
            attempt([&](QString& why) { return ReadWithMagick(data, coder, state, &why); });
    };
    if (magickFirst && !coders.empty()) {
        withMagick();
        withQt();
    } else {
        withQt();
        withMagick();
    }

    if (state.stopped())
        return QImage();
    if (image.isNull()) {
        if (error)
            *error = firstReason.isEmpty() ? QStringLiteral("the data is not a picture of a known kind") : firstReason;
        return QImage();
    }
    if (!state.report(100))
        return QImage();
    return image;
}

} // namespace quillock

#include "decoder/Decode.h"

#include "decoder/Fonts.h"
#include "decoder/RisingProgress.h"

#include <QBuffer>
#include <QImageWriter>
#include <QFile>

#include <Magick++.h>
#include <QImageReader>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace quillock::decoder {

namespace {

// Largest picture Qt's readers may allocate; a 24-megapixel photo needs about 100 MB.
constexpr int AllocationLimitMb = 1024;
// Qt's readers hold 4 bytes a pixel.
constexpr qint64 QtMaxPixels = qint64(AllocationLimitMb) * 1024 * 1024 / 4;
// Qt's pool converts a large picture in slices of 65,536 pixels; past a few cores the memory, not the cores,
// sets the pace.
constexpr int MostPoolThreads = 8;
// Metafiles are laid out in logical inches; a screen of 96 pixels per inch shows them at their design size.
constexpr double MetafileDpi = 96.0;

// Why a picture could not be read: the viewer says it in its own words from the status and numbers.
struct PictureError
{
    frames::Status status = frames::Status::Ok;
    qint64 width = 0;
    qint64 height = 0;
    qint64 maxPixels = 0;
    QString details;
    bool isEmpty() const { return status == frames::Status::Ok; }
};

PictureError TooLarge(qint64 width, qint64 height, qint64 maxPixels, const QString& details)
{
    return { frames::Status::TooLarge, std::max<qint64>(0, width), std::max<qint64>(0, height), maxPixels, details };
}

PictureError Damaged(const QString& details)
{
    return { frames::Status::Damaged, 0, 0, 0, details };
}

PictureError Unreadable(const QString& details)
{
    return { frames::Status::Unreadable, 0, 0, 0, details };
}

using ProgressState = frames::RisingProgress;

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

// Data that no reader recognises is damaged when its name promises a kind we read, and of an unknown
// kind otherwise.
bool IsReadableKind(const QString& upperExtension)
{
    if (upperExtension == QLatin1String(".PCX") || upperExtension == QLatin1String(".WMF"))
        return true;
    const QByteArray suffix = upperExtension.mid(1).toLower().toLatin1();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

// Frames read so far; the first one is the picture.
struct QtFrames
{
    std::vector<QImage> images;
    std::vector<int> delaysMs;
    int loopCount = 0;
};

// With all, reads a GIF animation, as a movie plays it: the GIF reader only, every frame.
QImage ReadWithQt(const QByteArray& data, const QString& upperExtension, ProgressState& state, PictureError* why,
                  QtFrames* all = nullptr, const FrameTarget& target = {}, QImage* convertInto = nullptr)
{
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] { QImageReader::setAllocationLimit(AllocationLimitMb); });

    ProgressDevice device(data, state);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&device);
    if (all) {
        reader.setFormat("gif");
        reader.setAutoDetectImageFormat(false);
    } else
        reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Qt refuses a picture over its allocation limit with a vague "Unable to read image data"; the header
    // tells the size before any pixel is allocated.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > QtMaxPixels) {
        *why = TooLarge(size.width(), size.height(), QtMaxPixels,
                        QStringLiteral("%1 x %2 pixels exceed the allocation limit of %3 MB")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(AllocationLimitMb));
        return QImage();
    }
    QImage image;
    // A reader reads into a picture of the size and layout it is about to make: the caller's memory, when
    // it offers some. Only a picture read as it lies in the file can be (a turned one is a new picture).
    // A picture of another layout is converted into that memory once read (4 bytes a pixel whichever of
    // the three layouts it becomes): taken now, so that its pages are made while the reader reads.
    const QImage::Format format = reader.imageFormat();
    const bool travels = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    if (target && !all && size.isValid() && reader.transformation() == QImageIOHandler::TransformationNone) {
        QImage memory = target(size.width(), size.height(), travels ? format : QImage::Format_RGB32);
        if (travels)
            image = memory;
        else if (convertInto)
            *convertInto = memory;
    }
    if (!reader.read(&image)) {
        const QString raw = reader.errorString();
        if (reader.error() == QImageReader::UnsupportedFormatError && !IsReadableKind(upperExtension))
            *why = Unreadable(raw);
        else
            *why = Damaged(raw);
        return QImage();
    }
    if (all) {
        // As an animation plays: each frame then the delay before the next; all frames together stay
        // under the same cap as one picture.
        all->images.push_back(image);
        all->delaysMs.push_back(std::max(0, reader.nextImageDelay()));
        qint64 bytes = image.sizeInBytes();
        QImage next;
        while (!state.stopped() && reader.read(&next)) {
            bytes += next.sizeInBytes();
            if (bytes > qint64(AllocationLimitMb) * 1024 * 1024) {
                *why = TooLarge(0, 0, QtMaxPixels,
                                QStringLiteral("the frames together exceed the allocation limit of %1 MB")
                                    .arg(AllocationLimitMb));
                return QImage();
            }
            all->images.push_back(next);
            all->delaysMs.push_back(std::max(0, reader.nextImageDelay()));
        }
        all->loopCount = reader.loopCount();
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
        // One thread: the confined decoder may start threads, but there is nothing to gain for one picture
        // that is worth OpenMP's pool in a process that is not allowed to fork.
        Magick::ResourceLimits::thread(1);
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

bool Mentions(const QString& raw, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&raw](const char* w) { return raw.contains(QLatin1String(w), Qt::CaseInsensitive); });
}

// Most pixels one picture may have in ImageMagick, as its policy and our limits allow.
qint64 MagickMaxPixels()
{
    const auto area = MagickCore::GetMagickResourceLimit(MagickCore::AreaResource);
    const auto memory = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
    // Pixels of 4 quantums of 16 bits each; the area limit is in pixels.
    const qint64 byMemory = memory > 0 ? qint64(std::min<MagickCore::MagickSizeType>(memory / 8, INT64_MAX)) : 0;
    const qint64 byArea = area > 0 ? qint64(std::min<MagickCore::MagickSizeType>(area, INT64_MAX)) : 0;
    if (byMemory > 0 && byArea > 0)
        return std::min(byMemory, byArea);
    return std::max(byMemory, byArea);
}

// The width and height in the header alone, when it can be read.
QSize MagickHeaderSize(MagickCore::ImageInfo* info, const QByteArray& data)
{
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::Image* pinged = MagickCore::PingBlob(info, data.constData(), size_t(data.size()), exception);
    QSize size;
    if (pinged) {
        size = QSize(int(std::min<size_t>(pinged->columns, INT_MAX)), int(std::min<size_t>(pinged->rows, INT_MAX)));
        MagickCore::DestroyImageList(pinged);
    }
    MagickCore::DestroyExceptionInfo(exception);
    return size;
}

// A PCX header says its size in four words; ImageMagick is asked for the rest.
QSize HeaderSize(MagickCoder coder, MagickCore::ImageInfo* info, const QByteArray& data)
{
    if (coder == MagickCoder::Pcx && data.size() >= 12) {
        const auto word = [&data](int i) { return int(quint8(data[i])) | (int(quint8(data[i + 1])) << 8); };
        return QSize(word(8) - word(4) + 1, word(10) - word(6) + 1);
    }
    return MagickHeaderSize(info, data);
}

// Says ImageMagick's failure in plain words; its own text goes to the details.
PictureError MagickFailure(MagickCore::ExceptionType type, const QString& raw, const std::function<QSize()>& size)
{
    const bool tooLarge = type == MagickCore::ResourceLimitError || type == MagickCore::ResourceLimitFatalError
        || Mentions(raw, { "resources exhausted", "exceeds limit", "memory allocation failed", "too large" });
    if (tooLarge) {
        const QSize s = size();
        return TooLarge(s.width(), s.height(), MagickMaxPixels(), raw);
    }
    if (type == MagickCore::MissingDelegateError || type == MagickCore::MissingDelegateFatalError
        || Mentions(raw, { "no decode delegate", "no delegate" }))
        return Unreadable(raw);
    return Damaged(raw);
}

// Why metafiles are refused, found by the warm-up; empty while they are read.
QString& MetafileRefusalText()
{
    static QString text;
    return text;
}

QImage ReadWithMagick(const QByteArray& data, MagickCoder coder, ProgressState& state, PictureError* why)
{
    if (coder == MagickCoder::Wmf && !MetafileRefusalText().isEmpty()) {
        *why = Unreadable(MetafileRefusalText());
        return QImage();
    }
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
            *why = Unreadable(QStringLiteral("no %1 reader is available").arg(QLatin1String(name)));
            return QImage();
        }
        // Reads straight from the caller's bytes: a Magick::Blob would make an unzeroed copy.
        MagickCore::Image* read = MagickCore::BlobToImage(info, data.constData(), size_t(data.size()), exception);
        const bool failed = !read || exception->severity >= MagickCore::ErrorException;
        if (failed)
            *why = MagickFailure(exception->severity, MagickReason(exception),
                                 [&] { return HeaderSize(coder, info, data); });
        MagickCore::DestroyExceptionInfo(exception);
        if (!read)
            return QImage();
        Magick::Image picture(read); // owns it from here on
        if (failed || state.stopped())
            return QImage();

        const int width = int(picture.columns());
        const int height = int(picture.rows());
        // Straight into Qt's own layout: a 32-bit pixel 0xAARRGGBB is B, G, R, A in memory here.
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA is ARGB32 only on a little-endian machine");
        QImage image(width, height, picture.matte() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull()) {
            *why = TooLarge(width, height, QtMaxPixels,
                            QStringLiteral("the picture is too big (%1 x %2)").arg(width).arg(height));
            return QImage();
        }
        picture.write(0, 0, size_t(width), size_t(height), "BGRA", Magick::CharPixel, image.bits());
        return image;
    } catch (const Magick::Exception& e) {
        const auto* failure = dynamic_cast<const Magick::Error*>(&e);
        const bool resource = dynamic_cast<const Magick::ErrorResourceLimit*>(&e) != nullptr;
        const bool delegate = dynamic_cast<const Magick::ErrorMissingDelegate*>(&e) != nullptr;
        const MagickCore::ExceptionType type = resource ? MagickCore::ResourceLimitError
            : delegate                                  ? MagickCore::MissingDelegateError
            : failure                                   ? MagickCore::CorruptImageError
                                                        : MagickCore::UndefinedException;
        *why = MagickFailure(type, QString::fromLocal8Bit(e.what()), [] { return QSize(); });
        return QImage();
    }
}

// Converts into memory that is already there, as QImage::convertToFormat would into memory of its own: in
// slices of 65,536 pixels on Qt's pool, each slice converted by Qt itself (on a pool thread, in one piece)
// and copied to its place. The answer's memory is so written once, by the pool, instead of converted into
// new memory and copied over by one thread.
void ConvertInto(const QImage& from, QImage* into)
{
    const int width = from.width();
    const int height = from.height();
    const int rowsPerSlice = std::max(1, 65536 / std::max(1, width));
    const int slices = (height + rowsPerSlice - 1) / rowsPerSlice;
    uchar* const base = into->bits();
    const qsizetype stride = into->bytesPerLine();
    const QImage::Format format = into->format();
    const QList<QRgb> colours = from.colorTable();
    const auto convert = [&](int top, int rows) {
        QImage slice(from.constScanLine(top), width, rows, from.bytesPerLine(), from.format());
        if (!colours.isEmpty())
            slice.setColorTable(colours);
        const QImage converted = slice.convertToFormat(format);
        for (int y = 0; y < rows; ++y)
            std::memcpy(base + (top + y) * stride, converted.constScanLine(y), size_t(width) * 4);
    };
    if (slices <= 1) {
        convert(0, height);
        return;
    }
    QSemaphore done;
    for (int i = 0; i < slices; ++i) {
        const int top = i * rowsPerSlice;
        QThreadPool::globalInstance()->start([&convert, &done, top, rows = std::min(rowsPerSlice, height - top)] {
            convert(top, rows);
            done.release();
        });
    }
    done.acquire(slices);
}

// The coders whose header the bytes have, the one the extension names first.
std::vector<MagickCoder> MagickCodersFor(const QByteArray& data, const QString& ext)
{
    std::vector<MagickCoder> coders;
    for (MagickCoder coder : ext == QLatin1String(".WMF") ? std::vector { MagickCoder::Wmf, MagickCoder::Pcx }
                                                          : std::vector { MagickCoder::Pcx, MagickCoder::Wmf }) {
        if (LooksLike(coder, data))
            coders.push_back(coder);
    }
    return coders;
}

// What the readers made of the bytes: the picture (null: none read it), an animation's frames, and the reason
// of the reader the hint pointed to.
struct ReadOutcome
{
    QImage image;
    QtFrames qtFrames;
    QImage prepared; // the caller's memory, for a still picture to be converted into once read
    PictureError firstReason;
};

// Each reader in turn, the one the extension points to first, until one reads the picture.
ReadOutcome ReadWithEach(const QByteArray& data, const QString& ext, bool allFrames, ProgressState& state,
                         const FrameTarget& target)
{
    ReadOutcome read;
    const std::vector<MagickCoder> coders = MagickCodersFor(data, ext);
    const bool magickFirst = ext == QLatin1String(".PCX") || ext == QLatin1String(".WMF");
    const auto attempt = [&](auto&& reader) {
        if (!read.image.isNull() || state.stopped())
            return;
        PictureError why;
        read.image = reader(why);
        if (read.image.isNull() && read.firstReason.isEmpty())
            read.firstReason = why;
    };
    const auto withQt = [&] {
        attempt([&](PictureError& why) {
            read.qtFrames = QtFrames();
            return ReadWithQt(data, ext, state, &why, allFrames ? &read.qtFrames : nullptr, target, &read.prepared);
        });
    };
    const auto withMagick = [&] {
        if (allFrames)
            return;
        for (MagickCoder coder : coders)
            attempt([&](PictureError& why) { return ReadWithMagick(data, coder, state, &why); });
    };
    if (allFrames)
        withQt();
    else if (magickFirst && !coders.empty()) {
        withMagick();
        withQt();
    } else {
        withQt();
        withMagick();
    }
    return read;
}

// No reader read it: the reason of the one the hint pointed to, or none recognised it.
Decoded Failed(const PictureError& reason)
{
    Decoded result;
    if (reason.isEmpty()) {
        result.status = frames::Status::UnknownKind;
        return result;
    }
    result.status = reason.status;
    result.width = reason.width;
    result.height = reason.height;
    result.maxPixels = reason.maxPixels;
    result.details = reason.details;
    return result;
}

// Only three layouts travel back; anything else is converted to the nearest of them, into the caller's memory
// when it offers some of the frame's size.
QImage Normalised(const QImage& frame, const QImage& into = QImage())
{
    switch (frame.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return frame;
    default:
        break;
    }
    const QImage::Format format = frame.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (into.isNull() || into.size() != frame.size())
        return frame.convertToFormat(format);
    QImage converted(const_cast<uchar*>(into.constBits()), into.width(), into.height(), into.bytesPerLine(), format);
    ConvertInto(frame, &converted);
    return converted;
}

// A picture read: an animation frame by frame, a still picture (into the caller's memory when it offered some).
Decoded Succeeded(const ReadOutcome& read)
{
    Decoded result;
    result.status = frames::Status::Ok;
    if (!read.qtFrames.images.empty()) {
        for (const QImage& frame : read.qtFrames.images)
            result.frames.push_back(Normalised(frame));
        result.delaysMs = read.qtFrames.delaysMs;
        result.loopCount = read.qtFrames.loopCount;
    } else {
        result.frames.push_back(Normalised(read.image, read.prepared));
        result.delaysMs.push_back(0);
    }
    return result;
}

} // namespace

Decoded DecodeBytes(const QByteArray& data, const QString& ext, bool allFrames, const ProgressSink& progress,
                    const FrameTarget& target)
{
    ProgressState state(progress);
    const ReadOutcome read = ReadWithEach(data, ext, allFrames, state, target);
    if (state.stopped()) {
        Decoded result;
        result.stopped = true;
        return result;
    }
    return read.image.isNull() ? Failed(read.firstReason) : Succeeded(read);
}

int StartPoolThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int count = std::clamp(QThread::idealThreadCount(), 1, MostPoolThreads);
    pool->setMaxThreadCount(count);
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until every task has one, so that there are `count` threads; none is
    // ended afterwards (waitForDone would end them all).
    QSemaphore arrived, go, done;
    for (int i = 0; i < count; ++i)
        pool->start([&] {
            arrived.release();
            go.acquire();
            done.release();
        });
    arrived.acquire(count);
    go.release(count);
    done.acquire(count);
    return count;
}

void WarmUp()
{
    // Every plugin Qt has, loaded by asking each for a picture it cannot read.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QByteArray zeros(64, '\0');
        QBuffer empty(&zeros);
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }
    const auto never = [](int) { return true; };
    // A tiny picture of each kind Qt writes, read back; a GIF Qt cannot write, so it comes built in.
    QImage tiny(2, 2, QImage::Format_ARGB32);
    tiny.fill(Qt::red);
    for (const char* format : { "png", "jpeg", "bmp", "tiff", "webp" }) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (QImageWriter(&buffer, format).write(tiny))
            DecodeBytes(bytes, QStringLiteral(".") + QString::fromLatin1(format).toUpper(), true, never);
    }
    static const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
                                         0x21, 0xf9, 4, 0, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2,
                                         0x44, 1, 0, 0x3b };
    DecodeBytes(QByteArray(reinterpret_cast<const char*>(gif), sizeof gif), QStringLiteral(".GIF"), true, never);

    // ImageMagick: its configuration, the PCX coder, and the WMF coder with the fonts its text needs.
    InitialiseMagick();
    {
        // Each configuration list is read from its file when first asked for: ask for all of them now.
        // The messages matter most: without them an error is said only by its tag.
        size_t n = 0;
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::RelinquishMagickMemory(MagickCore::GetLocaleInfoList("*", &n, exception));
        MagickCore::GetLocaleMessage("WidthOrHeightExceedsLimit");
        MagickCore::RelinquishMagickMemory(MagickCore::GetColorInfoList("*", &n, exception));
        MagickCore::RelinquishMagickMemory(MagickCore::GetTypeInfoList("*", &n, exception));
        MagickCore::RelinquishMagickMemory(MagickCore::GetDelegateInfoList("*", &n, exception));
        MagickCore::RelinquishMagickMemory(MagickCore::GetMagicInfoList("*", &n, exception));
        MagickCore::RelinquishMagickMemory(MagickCore::GetMimeInfoList("*", &n, exception));
        MagickCore::RelinquishMagickMemory(MagickCore::GetCoderInfoList("*", &n, exception));
        MagickCore::RelinquishMagickMemory(MagickCore::GetPolicyInfoList("*", &n, exception));
        MagickCore::RelinquishMagickMemory(MagickCore::GetLogInfoList("*", &n, exception));
        MagickCore::DestroyExceptionInfo(exception);
        MapFonts();
    }
    try {
        Magick::Image pcx(Magick::Geometry(2, 2), Magick::Color("red"));
        Magick::Blob blob;
        pcx.magick("PCX");
        pcx.write(&blob);
        DecodeBytes(QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length())),
                    QStringLiteral(".PCX"), false, never);
    } catch (const Magick::Exception&) {
        // no PCX coder: the picture will say so when it comes
    }
    QFile wmf(QStringLiteral(":/decoder/warmup/shapes-and-text.wmf"));
    if (wmf.open(QIODevice::ReadOnly)) {
        // Its text drawn now from the mapped fonts, or metafiles are refused: confined, a metafile would
        // otherwise show without its text, and nobody would know why.
        const int served = FontsServedFromMemory();
        const Decoded drawn = DecodeBytes(wmf.readAll(), QStringLiteral(".WMF"), false, never);
        if (drawn.status == frames::Status::Ok && TextNeedsMappedFonts() && FontsServedFromMemory() == served)
            MetafileRefusalText() = QStringLiteral(
                "metafiles are not read: FreeType was handed no mapped font for the warm-up's text (its callers do "
                "not reach the decoder's own FT_Open_Face), so confined their text would be missing");
    }
}

QString MetafileRefusal()
{
    return MetafileRefusalText();
}

} // namespace quillock::decoder

// The picture decoder as a process: the same pixels as the readers give in-process, a decoder that fails in
// any way is a picture that cannot be read (and the next picture still shows), the answer's format is
// checked strictly, and the confined decoder finds no way out.
#include "decoder/Decode.h"
#include "decoder/FrameFormat.h"
#include "viewer/PictureDecoder.h"

#include <Magick++.h>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <cstddef>
#include <unistd.h>

using namespace quillock;
namespace testing_ = quillock::decoder_testing;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer catches the crash itself and exits with a status instead of the signal.
constexpr bool SanitizedCrash = true;
#else
// Lets the crash row of AFailingDecoderIsAPictureThatCannotBeRead expect the SIGSEGV itself; when
// true, that row accepts any non-zero exit status instead.
constexpr bool SanitizedCrash = false;
#endif

// The one message expected for every failing or confined decoder below; what went wrong in
// particular is looked for in PictureError::details.
const QString Damaged = QStringLiteral("The picture's data is damaged or is not a picture of this kind.");

// Two halves and an outline give edges in both directions, so shifted, mirrored or colour-swapped
// rows show up in a comparison. For an odd width the right half takes the extra column: 5 splits
// into 2 and 3.
QImage Sample(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::red);
    painter.fillRect(QRect(width / 2, 0, width - width / 2, height), Qt::blue);
    painter.setPen(Qt::green);
    painter.drawEllipse(QRect(2, 2, width - 4, height - 4));
    return image;
}

QByteArray WithQt(const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Sample(64, 48).save(&buffer, format)) << format;
    return bytes;
}

// Makes the kinds Qt has no writer for. The rectangle's corners are inclusive, so 32 to 63 is the
// right half of the 64 columns.
QByteArray WithMagick(const char* format)
{
    Magick::Image image(Magick::Geometry(64, 48), Magick::Color("red"));
    image.fillColor(Magick::Color("blue"));
    image.draw(Magick::DrawableRectangle(32, 0, 63, 47));
    // A blob has no file name to take the format from, so it must be set before the write.
    image.magick(format);
    Magick::Blob blob;
    image.write(&blob);
    // QByteArray copies the bytes here, so the result outlives the blob.
    return QByteArray(static_cast<const char*>(blob.data()), int(blob.length()));
}

QByteArray AnimatedGif(int loops)
{
    std::vector<Magick::Image> frames;
    // GIF delays count hundredths of a second: 3, 4 and 5 come back as 30, 40 and 50 ms. They
    // differ so that swapped frames are noticed.
    int delay = 3;
    for (const char* colour : { "red", "lime", "blue" }) {
        Magick::Image frame(Magick::Geometry(8, 6), Magick::Color(colour));
        frame.animationDelay(delay++);
        frame.animationIterations(size_t(loops));
        frame.magick("GIF");
        frames.push_back(frame);
    }
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob);
    return QByteArray(static_cast<const char*>(blob.data()), int(blob.length()));
}

QByteArray Wmf()
{
    QFile file(QStringLiteral(QUILLOCK_TEST_DATA "/shapes-and-text.wmf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The readers in this process, as the viewer used them before they moved out.
decoder::Decoded Direct(const QByteArray& bytes, const QString& ext, bool allFrames)
{
    return decoder::DecodeBytes(bytes, ext, allFrames, [](int) { return true; });
}

// Both sides are brought to one 32-bit format first, so a different but equivalent image format is
// no failure. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectSamePixels(const QImage& got, const QImage& expected)
{
    ASSERT_FALSE(got.isNull());
    // Must come before the row loop, which takes its width and height from one image and would
    // read past the end of a smaller one.
    ASSERT_EQ(got.size(), expected.size());
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        ASSERT_EQ(std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4), 0) << "row " << y;
}

// Each test leaves the decoder as it found it.
class DecoderProcess : public ::testing::Test
{
protected:
    void TearDown() override
    {
        testing_::SetHook(QString());
        testing_::SetTimeoutMs(0);
        testing_::SetWithoutLandlock(false);
        testing_::SetWithoutFilter(false);
        testing_::SetFontsByPath(false);
    }
    // The viewer goes on: a plain picture decodes right after whatever happened before.
    static void ExpectNextPictureShows()
    {
        testing_::SetHook(QString());
        PictureError error;
        const QImage image = DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error);
        EXPECT_FALSE(image.isNull()) << error.message.toStdString() << " / " << error.details.toStdString();
        EXPECT_EQ(image.pixelColor(4, 24), QColor(Qt::red));
    }
};

TEST_F(DecoderProcess, EveryKindGivesThePixelsOfADirectDecode)
{
    // The last two rows carry a hint that contradicts the content: both must still decode, so the
    // hint alone may not decide which reader is used.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* hint;
    } cases[] = {
        { "BMP", WithQt("BMP"), ".BMP" },
        { "PNG", WithQt("PNG"), ".PNG" },
        { "JPG", WithQt("JPG"), ".JPG" },
        { "TIF", WithQt("TIFF"), ".TIF" },
        { "GIF", WithMagick("GIF"), ".GIF" },
        { "PCX", WithMagick("PCX"), ".PCX" },
        { "WMF with text", Wmf(), ".WMF" },
        { "PNG named .PCX", WithQt("PNG"), ".PCX" },
        { "PCX named .JPG", WithMagick("PCX"), ".JPG" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const decoder::Decoded direct = Direct(c.bytes, QString::fromLatin1(c.hint).toUpper(), false);
        // Stops the test before frames.front() is taken from a decode that gave no frames.
        ASSERT_EQ(direct.status, frames::Status::Ok);
        PictureError error;
        std::vector<int> progress;
        // Returning 1 lets the decoder go on; 0 would stop it, as
        // AStopAnswerEndsTheDecoderWithoutAnError does.
        const QImage image = DecodePicture(c.bytes, QString::fromLatin1(c.hint), [&](int p) {
            progress.push_back(p);
            return 1;
        }, &error);
        EXPECT_TRUE(error.isEmpty()) << error.message.toStdString() << " / " << error.details.toStdString();
        // Compared with the direct decode and not with Sample, because JPEG is lossy and its
        // pixels are not those that were painted.
        ExpectSamePixels(image, direct.frames.front());
        // 0 first, 100 last, rising in between.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

TEST_F(DecoderProcess, AnAnimationComesBackFrameByFrameWithDelaysAndRepeatCount)
{
    for (int loops : { 0, 2 }) {
        SCOPED_TRACE(loops);
        const QByteArray gif = AnimatedGif(loops);
        const decoder::Decoded direct = Direct(gif, QStringLiteral(".GIF"), true);
        ASSERT_EQ(direct.frames.size(), 3u);
        PictureFrames frames;
        PictureError error;
        ASSERT_TRUE(DecodePictureFrames(gif, QStringLiteral(".GIF"), {}, &frames, &error))
            << error.details.toStdString();
        ASSERT_EQ(frames.images.size(), 3);
        for (int i = 0; i < 3; ++i)
            ExpectSamePixels(frames.images[i], direct.frames[size_t(i)]);
        EXPECT_EQ(frames.delaysMs, QVector<int>({ 30, 40, 50 }));
        // Measured against the direct decode instead of loops, so the test does not settle how a
        // GIF's stored count maps to loopCount.
        EXPECT_EQ(frames.loopCount, direct.loopCount);
    }
    // Only a GIF is an animation.
    PictureFrames frames;
    // The content is a PNG whatever the hint says, so it is refused. The null error pointer shows
    // that a caller may leave the details out.
    EXPECT_FALSE(DecodePictureFrames(WithQt("PNG"), QStringLiteral(".GIF"), {}, &frames, nullptr));
}

// A decoder that crashes, hangs, answers nonsense or runs out of memory is a damaged picture, said in the
// same words, and the viewer goes on.
TEST_F(DecoderProcess, AFailingDecoderIsAPictureThatCannotBeRead)
{
    const struct
    {
        const char* hook;
        int timeoutMs;
        bool exited;
        int codeOrSignal;
        bool timedOut;
        const char* detailsMention;
    } cases[] = {
        { "crash", 0, false, SIGSEGV, false, "SIGSEGV" },
        // The time given is the one set (1.5 s), not the default; its message says so.
        { "hang", 1500, false, SIGKILL, true, "did not finish within 1.5 seconds" },
        { "garbage", 0, true, 0, false, "malformed" },
        { "allocate", 0, true, 43, false, "exit status 43" }, // 43: the address-space limit refused it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        testing_::SetHook(QString::fromLatin1(c.hook));
        testing_::SetTimeoutMs(c.timeoutMs);
        PictureError error;
        const QImage image = DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error);
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(error.message, Damaged);
        const testing_::DecoderEnd end = testing_::LastEnd();
        EXPECT_TRUE(end.started);
        if (SanitizedCrash && c.codeOrSignal == SIGSEGV) {
            EXPECT_TRUE(end.exited && end.exitCode != 0);
        } else {
            EXPECT_TRUE(error.details.contains(QLatin1String(c.detailsMention))) << error.details.toStdString();
            EXPECT_EQ(end.exited, c.exited);
            EXPECT_EQ(c.exited ? end.exitCode : end.signal, c.codeOrSignal);
        }
        EXPECT_EQ(end.timedOut, c.timedOut);
        ExpectNextPictureShows();
    }
}

// From inside the confined decoder, on its own thread and on its pool's, with Landlock and with the filter
// alone (as on a kernel without Landlock): every way out fails, refused (an exit status of 41 says so; 40
// would mean it worked) or ending the decoder on the spot, and the viewer goes on. An attack aimed at the
// viewer that worked would end this test's process.
TEST_F(DecoderProcess, TheConfinedDecoderHasNoWayOut)
{
    const struct
    {
        const char* hook;
        bool exited;
        int codeOrSignal;
    } cases[] = {
        { "open", true, 41 }, // 41: EPERM; 40 would mean it opened
        { "socket", false, SIGSYS },
        { "exec", false, SIGSYS },
        // The same fence on the threads Qt converts a large picture on.
        { "pool-open", true, 41 },
        { "pool-socket", false, SIGSYS },
        // The progress pipe set to signal the viewer with SIGKILL when it reads.
        { "signal-owner", true, 41 },
        // The viewer's open-file limit read.
        { "limit-of-another", true, 41 },
        // The answer written past the size the viewer gave it, or made larger.
        { "answer-past-bound", true, 41 },
        { "kill", false, SIGSYS },
        { "ptrace", false, SIGSYS },
        { "fork", false, SIGSYS },
        { "raw-clone", false, SIGSYS },
        // A thread beyond those started before the filter, a plain one or Qt's: it cannot be had (41: refused).
        { "plain-thread", true, 41 },
        { "thread", true, 41 },
    };
    for (const bool withoutLandlock : { false, true }) {
        SCOPED_TRACE(withoutLandlock ? "the filter alone" : "with Landlock");
        testing_::SetWithoutLandlock(withoutLandlock);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.hook);
            testing_::SetHook(QString::fromLatin1(c.hook));
            PictureError error;
            EXPECT_TRUE(DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error).isNull());
            EXPECT_EQ(error.message, Damaged);
            const testing_::DecoderEnd end = testing_::LastEnd();
            EXPECT_EQ(end.exited, c.exited);
            EXPECT_EQ(c.exited ? end.exitCode : end.signal, c.codeOrSignal);
            EXPECT_FALSE(end.timedOut);
        }
        ExpectNextPictureShows();
    }
}

// The viewer's standard error, as a file it appends to: what it holds when the decoder has been.
std::string WithStandardErrorIn(const std::function<void()>& run, bool append)
{
    char path[] = "/tmp/quillock-decoder-log-XXXXXX";
    const int file = ::mkstemp(path);
    EXPECT_GE(file, 0);
    ::unlink(path);
    if (append)
        EXPECT_EQ(::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) | O_APPEND), 0);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    static const char mark[] = "the viewer's own line\n";
    EXPECT_EQ(::write(2, mark, sizeof mark - 1), ssize_t(sizeof mark - 1));
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::pread(file, buffer, sizeof buffer, off_t(text.size()))) > 0)
        text.append(buffer, size_t(n));
    ::close(file);
    return text;
}

// The decoder's words reach the viewer's standard error through a channel of the decoder's own, read with
// a bound: it cannot write over what the viewer wrote, whether that appends or not, nor flood it.
TEST_F(DecoderProcess, TheDecoderSpeaksOnAChannelOfItsOwn)
{
    const auto decode = [](const char* hook, int exitCode) {
        testing_::SetHook(QString::fromLatin1(hook));
        PictureError error;
        EXPECT_TRUE(DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error).isNull());
        EXPECT_EQ(error.message, Damaged);
        EXPECT_TRUE(testing_::LastEnd().exited);
        EXPECT_EQ(testing_::LastEnd().exitCode, exitCode);
    };
    const std::string mark = "the viewer's own line\n";
    for (const bool append : { true, false }) {
        SCOPED_TRACE(append ? "appending" : "not appending");
        const std::string log = WithStandardErrorIn([&] { decode("log-overwrite", 41); }, append);
        EXPECT_EQ(log.substr(0, mark.size()), mark);
        // Said by the decoder, told as its.
        EXPECT_NE(log.find("\nquillock-decoder: OVERWRITTEN by the decoder\n"), std::string::npos) << log;
    }
    // A megabyte said: a few kilobytes told.
    const std::string log = WithStandardErrorIn([&] { decode("log-flood", 41); }, true);
    EXPECT_EQ(log.substr(0, mark.size()), mark);
    EXPECT_GT(log.size(), mark.size() + 4096);
    EXPECT_LT(log.size(), mark.size() + 8192 + 100);
    ExpectNextPictureShows();
}

// A decoder whose FreeType opens fonts by their path, as it does when the decoder's own FT_Open_Face is not the
// one FreeType's callers reach (its export lost, FreeType linked in statically, ImageMagick opening fonts by
// another call): confined, a metafile would show without its text and without a word. It refuses metafiles
// instead, says why on the viewer's standard error, and reads every other kind.
TEST_F(DecoderProcess, MetafilesAreRefusedAloudWhenTheirFontsCannotBeReachedConfined)
{
    testing_::SetFontsByPath(true);
    PictureError error;
    QImage image;
    const std::string log
        = WithStandardErrorIn([&] { image = DecodePicture(Wmf(), QStringLiteral(".WMF"), {}, &error); }, true);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(error.message.toStdString(), "This kind of picture cannot be read here.");
    EXPECT_TRUE(error.details.contains(QLatin1String("FT_Open_Face"))) << error.details.toStdString();
    EXPECT_NE(log.find("\nquillock-decoder: metafiles are not read: "), std::string::npos) << log;
    const QImage png = DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error);
    ASSERT_FALSE(png.isNull()) << error.message.toStdString() << " / " << error.details.toStdString();
    EXPECT_EQ(png.pixelColor(4, 24), QColor(Qt::red));
}

// An answer followed by junk in its memory file: the picture shows, and the viewer's memory holds its one
// pixel's answer, not the junk.
TEST_F(DecoderProcess, AnAnswerHoldsOnlyWhatItsFramesNeed)
{
    testing_::SetHook(QStringLiteral("answer-then-junk"));
    PictureError error;
    const QImage image = DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error);
    ASSERT_FALSE(image.isNull()) << error.details.toStdString();
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(image.pixel(0, 0), 0xff00ff00);
    EXPECT_EQ(testing_::LastEnd().answerBytes, frames::SingleFrameOffset() + 4);
    ExpectNextPictureShows();
}

// A decoder that tells progress without end until it is killed: the viewer takes a bounded part of it (a
// decoder tells each percentage once) and spends its wait waiting.
TEST_F(DecoderProcess, AProgressFloodIsTakenOnlyUpToABound)
{
    testing_::SetHook(QStringLiteral("progress-flood"));
    testing_::SetTimeoutMs(1500);
    PictureError error;
    EXPECT_TRUE(DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error).isNull());
    EXPECT_EQ(error.message, Damaged);
    const testing_::DecoderEnd end = testing_::LastEnd();
    EXPECT_TRUE(end.timedOut);
    EXPECT_GT(end.progressBytes, 0u);
    EXPECT_LE(end.progressBytes, 1024u + 256u);
    ExpectNextPictureShows();
}

TEST_F(DecoderProcess, AStopAnswerEndsTheDecoderWithoutAnError)
{
    // A decoder that tells progress once and would then take as long as it is let: only the stop ends it.
    testing_::SetHook(QStringLiteral("progress-then-hang"));
    testing_::SetTimeoutMs(120000); // far beyond the test's own time limit: a stop not taken fails, not times out
    int calls = 0;
    PictureError error;
    const QImage image = DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"),
                                       [&](int p) { return ++calls, p == 0 ? 1 : 0; }, &error);
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(error.isEmpty()) << error.message.toStdString() << " / " << error.details.toStdString();
    EXPECT_EQ(calls, 2);
    const testing_::DecoderEnd end = testing_::LastEnd();
    EXPECT_FALSE(end.timedOut);
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGKILL);
    ExpectNextPictureShows();
}

// The kernel's Landlock ABI; 0 without Landlock.
int LandlockAbi()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U /* LANDLOCK_CREATE_RULESET_VERSION */);
    return abi > 0 ? int(abi) : 0;
}

// An abstract socket of this process's, listening, as a window's own channel would be.
class AbstractListener
{
public:
    AbstractListener()
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string name = "quillock-decoder-test-" + std::to_string(::getpid());
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0
            && ::listen(m_fd, 4) == 0;
    }
    ~AbstractListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

// Landlock on its own (the filter left out) refuses a signal to the window, a TCP port and the window's abstract
// socket; with Landlock left out as well, each goes through, so the check sees the attacks themselves work.
TEST_F(DecoderProcess, LandlockAloneRefusesSignalsTcpPortsAndAbstractSockets)
{
    if (LandlockAbi() < 6)
        GTEST_SKIP() << "Landlock ABI " << LandlockAbi() << " has no network rules and scopes (6 needed); the filter "
                     << "alone holds there, as TheConfinedDecoderHasNoWayOut shows";
    AbstractListener listener;
    ASSERT_TRUE(listener.Listening());
    for (const bool landlock : { true, false }) {
        SCOPED_TRACE(landlock ? "Landlock alone" : "neither fence");
        testing_::SetWithoutFilter(true);
        testing_::SetWithoutLandlock(!landlock);
        for (const char* hook : { "signal-window", "tcp-bind", "abstract-connect" }) {
            SCOPED_TRACE(hook);
            testing_::SetHook(QString::fromLatin1(hook));
            PictureError error;
            EXPECT_TRUE(DecodePicture(WithQt("PNG"), QStringLiteral(".PNG"), {}, &error).isNull());
            const testing_::DecoderEnd end = testing_::LastEnd();
            EXPECT_TRUE(end.exited);
            EXPECT_EQ(end.exitCode, landlock ? 41 : 40) << "41: refused, 40: done, 42: another error";
        }
    }
    testing_::SetWithoutFilter(false);
    testing_::SetWithoutLandlock(false);
    ExpectNextPictureShows();
}

// The answer's reader trusts nothing: each broken field is refused before a pixel is touched.
TEST(FrameFormat, EveryBrokenAnswerIsRefused)
{
    // Builds a valid answer of 128 + 16 * 64 = 1152 bytes: file header, one frame header right
    // behind it, and from offset 128 a 16 by 16 picture with rows of 16 * 4 = 64 bytes.
    const auto answer = [](auto&& change) {
        std::vector<uint8_t> bytes(128 + 16 * 64, 0); // exactly the one frame's rows after the table
        frames::FileHeader h {};
        std::memcpy(h.magic, frames::Magic, sizeof h.magic);
        h.status = 0;
        h.frameCount = 1;
        frames::FrameHeader f { 16, 16, 64, uint32_t(frames::PixelFormat::Rgb32), 0, 0, 128 };
        // Runs before the headers are copied in, so a row changes fields by name. It must not
        // shrink bytes below the two headers, or the copies would write past the end.
        change(h, f, bytes);
        std::memcpy(bytes.data(), &h, sizeof h);
        std::memcpy(bytes.data() + sizeof h, &f, sizeof f);
        return bytes;
    };
    using H = frames::FileHeader;
    using F = frames::FrameHeader;
    using B = std::vector<uint8_t>;
    // Some rows aim at one particular check. Height 17 needs 128 + 17 * 64 = 1216 of 1152 bytes.
    // The offset that wraps is 2^64 - 64: adding 1024 bytes of rows gives 960, which would pass a
    // plain comparison of the sum with the size. A stride of 60 fits the buffer easily, but a row
    // of 16 pixels needs 64.
    const struct
    {
        const char* name;
        std::function<void(H&, F&, B&)> change;
        bool good;
    } cases[] = {
        { "well formed", [](H&, F&, B&) {}, true },
        { "wrong mark", [](H& h, F&, B&) { h.magic[7] = '2'; }, false },
        { "unknown status", [](H& h, F&, B&) { h.status = 9; }, false },
        { "ok without frames", [](H& h, F&, B&) { h.frameCount = 0; }, false },
        { "too many frames", [](H& h, F&, B&) { h.frameCount = frames::MaxFrames + 1; }, false },
        { "frame table past the end", [](H& h, F&, B&) { h.frameCount = 100; }, false },
        { "details past the end", [](H& h, F&, B&) { h.detailsBytes = 4000; }, false },
        { "rows past the end", [](H&, F& f, B&) { f.height = 17; }, false },
        { "offset past the end", [](H&, F& f, B&) { f.offset = 1 << 20; }, false },
        { "offset that wraps", [](H&, F& f, B&) { f.offset = ~uint64_t(0) - 63; }, false },
        { "offset over the table", [](H&, F& f, B&) { f.offset = 0; }, false },
        { "misaligned offset", [](H&, F& f, B&) { f.offset = 130; }, false },
        { "rows shorter than the width", [](H&, F& f, B&) { f.stride = 60; }, false },
        { "no width", [](H&, F& f, B&) { f.width = 0; }, false },
        { "huge frame", [](H&, F& f, B&) { f.width = f.height = 70000; }, false },
        { "unknown pixel format", [](H&, F& f, B&) { f.format = 7; }, false },
        { "negative delay", [](H&, F& f, B&) { f.delayMs = -5; }, false },
        { "bad repeat count", [](H& h, F&, B&) { h.loopCount = -2; }, false },
        { "shorter than its header", [](H&, F&, B&) {}, false }, // cut below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = answer(c.change);
        // The cut is made on the finished answer, since the headers have to be copied into a
        // full-sized buffer first. The row is found by its name, so the two texts must stay the
        // same.
        if (std::string(c.name) == "shorter than its header")
            bytes.resize(20);
        frames::Answer parsed;
        std::string why;
        EXPECT_EQ(frames::Parse(bytes.data(), bytes.size(), &parsed, &why), c.good) << why;
        // A refusal must give its reason.
        if (!c.good)
            EXPECT_FALSE(why.empty());
    }
}

TEST(FrameFormat, WhatIsWrittenIsReadBack)
{
    std::vector<uint8_t> bytes;
    // Stands in for a file: it accepts pieces at any offset and in any order, growing as needed,
    // with gaps filled by zeros. An empty piece skips the copy, so its data pointer is not used.
    const auto intoBytes = [&](const void* data, uint64_t size, uint64_t offset) {
        if (bytes.size() < offset + size)
            bytes.resize(size_t(offset + size));
        if (size > 0)
            std::memcpy(bytes.data() + offset, data, size_t(size));
        return true;
    };
    // Two frames of different shape and format, with rows packed tightly: 5 * 4 = 20 and 2 * 4 = 8
    // bytes. The first one's top byte, 0x11, is unused in Rgb32 and must still come back
    // unchanged.
    std::vector<uint32_t> a(5 * 3, 0x11223344), b(2 * 7, 0xff00ff00);
    ASSERT_TRUE(frames::Write(intoBytes, frames::Status::Ok, 2, 0, 0, 0, "fine",
                              { { 5, 3, 20, frames::PixelFormat::Rgb32, 30, reinterpret_cast<uint8_t*>(a.data()) },
                                { 2, 7, 8, frames::PixelFormat::Argb32, 40, reinterpret_cast<uint8_t*>(b.data()) } }));
    ASSERT_FALSE(bytes.empty());
    frames::Answer parsed;
    std::string why;
    ASSERT_TRUE(frames::Parse(bytes.data(), bytes.size(), &parsed, &why)) << why;
    ASSERT_EQ(parsed.frames.size(), 2u);
    EXPECT_EQ(parsed.loopCount, 2);
    EXPECT_EQ(parsed.details, "fine");
    EXPECT_EQ(parsed.frames[1].width, 2u);
    EXPECT_EQ(parsed.frames[1].delayMs, 40);
    EXPECT_EQ(parsed.frames[1].format, frames::PixelFormat::Argb32);
    // One comparison over all rows works because the stride given to Write leaves no padding
    // between them.
    EXPECT_EQ(std::memcmp(parsed.frames[0].pixels, a.data(), a.size() * 4), 0);
    EXPECT_EQ(std::memcmp(parsed.frames[1].pixels, b.data(), b.size() * 4), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is made, as that is when Qt picks its platform
    // plugin; offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // This process uses ImageMagick itself, in WithMagick and AnimatedGif, so it is initialised
    // before any test runs.
    Magick::InitializeMagick(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

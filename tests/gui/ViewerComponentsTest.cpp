// The picture components: decoding every picture kind from memory, the picture control, the animated
// GIF control, the picture windows' sizing and the full-screen form.
#include "gui/ModalDriver.h"
#include "support/TempDir.h"
#include "viewer/FullScreenPicture.h"
#include "viewer/GifAnimation.h"
#include "viewer/PictureControl.h"
#include "viewer/PictureDecoder.h"
#include "viewer/PictureWindow.h"
#include "support/Waits.h"

#include <Magick++.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillock;
using quillock::test::ModalDriver;
using quillock::test::TempDir;

namespace {

// Drives the picture viewer from encoded bytes to drawn pixels. The helpers make BMP, JPG, PNG and
// TIF data with Qt, GIF and PCX with ImageMagick, and read the WMF from the test data; the tests
// pass those bytes to the decoder, the two controls, the picture window and the full-screen form,
// then check pixels, geometry and messages. The progress hook and the decoder's test settings
// outlive a single control, so a test that sets one also takes it away. A ModalDriver has to be
// scripted before the call that opens a message box, because the box is answered while that call
// is still running.
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

QString DataPath(const QString& name)
{
    // From the build's own definition: __FILE__ may be relative to the build folder (ccache's base folder).
    return QStringLiteral(QUILLOCK_TEST_DATA "/") + name;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers check
// the size or the decoded picture to notice a missing data file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 32 × 24, red on the left half, blue on the right.
QImage TwoColours(int width = 32, int height = 24)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Red);
    // The blue half starts at width / 2: with the default 32 columns, 0 to 15 stay red and 16 to
    // 31 turn blue. Probes are kept well away from that edge.
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixelColor(x, y, Blue);
    return image;
}

// A failed save is reported here but does not end the test; the caller then carries on with
// whatever bytes were written.
QByteArray SaveWithQt(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// Qt writes no GIF and no PCX: ImageMagick makes those (frames of one colour each, or a two-colour still).
void InitMagick()
{
    // The flag makes the set-up of the library run once, however many helpers ask for it.
    static bool done = false;
    if (!done)
        Magick::InitializeMagick(nullptr);
    done = true;
}

Magick::Image MagickTwoColours(int width, int height)
{
    InitMagick();
    Magick::Image image(Magick::Geometry(width, height), Magick::Color("red"));
    image.fillColor(Magick::Color("blue"));
    // Both corners of the rectangle belong to it, hence the - 1: at 64 × 48 it covers columns 32
    // to 63 and rows 0 to 47.
    image.draw(Magick::DrawableRectangle(width / 2, 0, width - 1, height - 1));
    return image;
}

// The image is taken by value, so setting the output format here leaves the caller's image as it
// was.
QByteArray MagickBytes(Magick::Image image, const char* format)
{
    image.magick(format);
    Magick::Blob blob;
    image.write(&blob);
    // This QByteArray constructor copies the data, so the result stays valid after the blob is
    // gone. The length is given because picture data contains zero bytes.
    return QByteArray(static_cast<const char*>(blob.data()), int(blob.length()));
}

QByteArray GifOfFrames(const std::vector<const char*>& colours, int delayCentiseconds = 5)
{
    InitMagick();
    std::vector<Magick::Image> frames;
    for (const char* colour : colours) {
        Magick::Image frame(Magick::Geometry(8, 8), Magick::Color(colour));
        // GIF delays count hundredths of a second: the default 5 shows each frame for 50 ms, which
        // lets the animation tests see a change quickly.
        frame.animationDelay(delayCentiseconds);
        frame.magick("GIF");
        frames.push_back(frame);
    }
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob);
    return QByteArray(static_cast<const char*>(blob.data()), int(blob.length()));
}

// Compares channel by channel and ignores alpha. With a tolerance of 40, (10, 5, 230) is near
// Blue, the differences being 10, 5 and 25; one channel that is off by 41 is enough to fail.
bool Near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Describe(const QColor& c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

// Bytes that no reader recognises, the same on every run.
QByteArray Noise(int count, quint32 seed)
{
    // A fixed seed gives the same sequence each time, so a case that fails can be repeated
    // exactly; different seeds keep the noise cases apart.
    QRandomGenerator random(seed);
    QByteArray bytes(count, '\0');
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// A picture that takes several reads to decode, so its progress passes through intermediate values.
QByteArray NoisyJpeg()
{
    QImage image(800, 600, QImage::Format_RGB32);
    QRandomGenerator random(7);
    // Random pixels hardly compress, which keeps the file large enough to need several reads. The
    // OR sets the top byte, which Format_RGB32 expects to be 0xFF.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return SaveWithQt(image, "JPG");
}

// Installs a progress hook for one scope and removes it at the end. The hooks used here capture
// local variables by reference, so the guard must be declared after those variables: it is then
// destroyed first and no call can reach a dead one. It does not bring back a hook that was set
// earlier; afterwards there is none.
class HookGuard
{
public:
    explicit HookGuard(PictureControl::ProgressHook hook) { PictureControl::setProgressHook(std::move(hook)); }
    ~HookGuard() { PictureControl::setProgressHook({}); }
};

} // namespace

// ---- Decoding ------------------------------------------------------------------------------------

struct DecodeCase
{
    const char* name;
    // A function rather than the bytes themselves, so that each picture is made inside the loop,
    // under the trace that carries its case name.
    std::function<QByteArray()> bytes;
    // A bare extension or a whole file name; the table uses both forms.
    const char* hint;
    QSize size;
    // The pixel to compare, chosen deep inside an area of one colour. At 32 columns the colours
    // meet at x = 16, so x = 4 or 28 stays clear of the blur that JPEG puts around the edge.
    QPoint probe;
    QColor colour;
    // The largest difference allowed per channel: 0 for the formats that keep pixels exactly, 40
    // for lossy JPEG, 10 for the drawn WMF.
    int tolerance;
};

TEST(ViewerDecode, EveryPictureKindFromMemory)
{
    const DecodeCase cases[] = {
        { "BMP", [] { return SaveWithQt(TwoColours(), "BMP"); }, ".BMP", { 32, 24 }, { 4, 4 }, Red, 0 },
        { "JPG", [] { return SaveWithQt(TwoColours(), "JPG"); }, ".JPG", { 32, 24 }, { 28, 12 }, Blue, 40 },
        { "GIF", [] { return MagickBytes(MagickTwoColours(32, 24), "GIF"); }, ".GIF", { 32, 24 }, { 28, 4 }, Blue, 0 },
        { "PNG", [] { return SaveWithQt(TwoColours(), "PNG"); }, ".PNG", { 32, 24 }, { 28, 20 }, Blue, 0 },
        { "TIF", [] { return SaveWithQt(TwoColours(), "TIF"); }, ".TIF", { 32, 24 }, { 2, 20 }, Red, 0 },
        { "PCX", [] { return MagickBytes(MagickTwoColours(64, 48), "PCX"); }, ".PCX", { 64, 48 }, { 60, 40 }, Blue, 0 },
        { "lower-case name",
          [] { return MagickBytes(MagickTwoColours(64, 48), "PCX"); },
          "picture.pcx",
          { 64, 48 },
          { 2, 2 },
          Red,
          0 },
        // The WMF: ellipse (red) around 120,120, triangle (blue) near 300,200, rectangle (yellow) elsewhere.
        { "WMF ellipse",
          [] { return ReadAll(DataPath("shapes-and-text.wmf")); },
          ".WMF",
          { 400, 300 },
          { 120, 120 },
          Red,
          10 },
        { "WMF triangle",
          [] { return ReadAll(DataPath("shapes-and-text.wmf")); },
          ".WMF",
          { 400, 300 },
          { 300, 200 },
          Blue,
          10 },
        { "WMF rectangle",
          [] { return ReadAll(DataPath("shapes-and-text.wmf")); },
          ".WMF",
          { 400, 300 },
          { 380, 20 },
          QColor(255, 255, 0),
          10 },
        // The content decides; a misleading extension only changes which reader tries first.
        { "PNG named .PCX", [] { return SaveWithQt(TwoColours(), "PNG"); }, ".PCX", { 32, 24 }, { 28, 20 }, Blue, 0 },
        { "PCX named .JPG",
          [] { return MagickBytes(MagickTwoColours(64, 48), "PCX"); },
          ".JPG",
          { 64, 48 },
          { 60, 40 },
          Blue,
          0 },
        { "WMF named .BMP",
          [] { return ReadAll(DataPath("shapes-and-text.wmf")); },
          ".BMP",
          { 400, 300 },
          { 120, 120 },
          Red,
          10 },
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        // Separates a helper that produced nothing, such as a missing WMF, from a decoder that
        // failed. It ends the whole test, so later cases do not run.
        ASSERT_FALSE(bytes.isEmpty());
        QString error;
        // The empty callback means that nobody follows the progress. The error goes into a plain
        // QString here; other tests pass a PictureError to get the message and the details apart.
        const QImage image = DecodePicture(bytes, QString::fromLatin1(c.hint), {}, &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(image.size(), c.size);
        const QColor seen = image.pixelColor(c.probe);
        EXPECT_TRUE(Near(seen, c.colour, c.tolerance)) << Describe(seen) << " instead of " << Describe(c.colour);
    }
}

TEST(ViewerDecode, WmfTextIsDrawn)
{
    const QImage image = DecodePicture(ReadAll(DataPath("shapes-and-text.wmf")), ".WMF", {}, nullptr);
    ASSERT_EQ(image.size(), QSize(400, 300));
    // "WMF OK" is green, bottom left; nothing else in the picture is.
    int green = 0;
    // Counts the near-green pixels in columns 20 to 199 and rows 240 to 294. More than 100 of
    // those 9900 must match, which shows that text was drawn without depending on the font's exact
    // shapes.
    for (int y = 240; y < 295; ++y)
        for (int x = 20; x < 200; ++x)
            green += Near(image.pixelColor(x, y), QColor(0, 128, 0), 40);
    EXPECT_GT(green, 100);
}

TEST(ViewerDecode, DataThatIsNoPictureGivesAReason)
{
    // Valid files are made first and then cut short below. The first 40 bytes of the PNG hold its
    // 8-byte signature, the 25-byte IHDR chunk and 7 bytes of the next chunk, so the size is known
    // but there are no pixels. 60 bytes of the PCX are less than half of its 128-byte header.
    const QByteArray png = SaveWithQt(TwoColours(), "PNG");
    const QByteArray pcx = MagickBytes(MagickTwoColours(64, 48), "PCX");
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* hint;
    } cases[] = {
        { "noise as JPG", Noise(5000, 1), ".JPG" },
        { "noise as PCX", Noise(5000, 2), ".PCX" },
        { "noise as WMF", Noise(5000, 3), ".WMF" },
        { "empty", QByteArray(), ".BMP" },
        { "PNG header only", png.left(40), ".PNG" },
        { "PCX header only", pcx.left(60), ".PCX" },
        { "placeable WMF header only", ReadAll(DataPath("shapes-and-text.wmf")).left(22), ".WMF" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QImage image = DecodePicture(c.bytes, QString::fromLatin1(c.hint), {}, &error);
        EXPECT_TRUE(image.isNull());
        // A null picture alone is not enough: a failed read must also say why. Only a read stopped
        // by its callback leaves the error empty.
        EXPECT_FALSE(error.isEmpty());
    }
}

// A PNG chunk with its length and checksum.
QByteArray PngChunk(const QByteArray& type, const QByteArray& body)
{
    QByteArray chunk;
    // PNG numbers are big-endian, so the highest byte goes first: 13 becomes 00 00 00 0D.
    const auto put32 = [&chunk](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((v >> shift) & 0xFF));
    };
    // The length counts the body only, not the type or the checksum. IEND has no body and so a
    // length of 0.
    put32(quint32(body.size()));
    // The checksum covers the type and the body but not the length, which is why the two are
    // joined first.
    const QByteArray checked = type + body;
    // CRC-32 worked out bit by bit: it starts with all bits set, and put32 below writes the
    // inverted result. Without a right checksum a reader could refuse the chunk for that alone,
    // and the claimed size would never be put to the test.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : checked) {
        crc ^= quint8(c);
        // The bracket is a mask without a branch: if the lowest bit is 1, 0 - 1 wraps to all ones
        // and the polynomial is applied; if it is 0, the mask is 0 and only the shift remains.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    chunk.append(checked);
    put32(crc ^ 0xFFFFFFFFu);
    return chunk;
}

// A PNG whose header claims the given size, with a few bytes of image data.
QByteArray PngHeaderClaiming(quint32 width, quint32 height)
{
    // Width, then height, each as four big-endian bytes: 20000 is 0x4E20 and is written as 00 00
    // 4E 20.
    QByteArray header;
    for (quint32 v : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((v >> shift) & 0xFF));
    // The length is passed because the literal contains zero bytes, at which a plain C string
    // would end.
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", QByteArray(16, '\0'))
        + PngChunk("IEND", QByteArray());
}

// A PCX (8 bits, one plane) claiming width × height.
QByteArray PcxHeaderClaiming(int width, int height)
{
    // A PCX header is 128 bytes long; the fields that are not set below stay zero.
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    // PCX numbers are 16 bits, little-endian, the reverse of the PNG order above: 19999 is 0x4E1F
    // and is written as 1F 4E.
    const auto put = [&pcx](int at, int v) {
        pcx[at] = char(v & 0xFF);
        pcx[at + 1] = char((v >> 8) & 0xFF);
    };
    // The header stores the last column and row, not the size, with the first ones left at 0. A
    // width of 20000 is therefore written as 19999.
    put(8, width - 1);
    put(10, height - 1);
    pcx[65] = 1;
    // The bytes per line must be even, so an odd width is rounded up: 301 gives 302, while 20000
    // stays 20000.
    put(66, width + (width & 1));
    // Runs of 63 pixels, as many as the picture needs, so that the reader goes as far as allocating it.
    QByteArray runs;
    // Two bytes per run, plus one more run for the remainder. For 20000 × 20000 that is 400000000
    // / 63 = 6349206 runs and one extra, 12698414 bytes in all, exactly what the loop below
    // appends.
    runs.reserve(int(qint64(width) * height / 63 * 2 + 2));
    // In the byte 0xFF the two top bits mark a run and the lower six give its length, 63; the
    // second byte is the pixel value that is repeated.
    for (qint64 i = 0; i < qint64(width) * height / 63 + 1; ++i)
        runs.append("\xFF\x11", 2);
    return pcx + runs;
}

TEST(ViewerDecode, FailuresAreSaidInPlainWordsWithTheReadersTextInTheDetails)
{
    const QString damaged = QStringLiteral("The picture's data is damaged or is not a picture of this kind.");
    QByteArray brokenWmf = ReadAll(DataPath("shapes-and-text.wmf"));
    // The loop below writes to bytes 22 to 39, so the file must have been found and be longer than
    // that.
    ASSERT_GT(brokenWmf.size(), 40);
    // The placeable header stays; the metafile header after it claims an impossible size.
    for (int i = 22; i < 40; ++i)
        brokenWmf[i] = char(0xFF);
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* hint;
        // Compared as the beginning of the message, so a case may stop before the part that it
        // does not fix, as the PCX case does before the limit.
        QString message;
        const char* detailsMention; // a piece of the reader's own text
    } cases[] = {
        { "PNG header claiming 20000 x 40000", PngHeaderClaiming(20000, 40000), ".PNG",
          QStringLiteral("The picture is too large to be shown (20000 x 40000 pixels; at most 268 megapixels)."),
          "20000 x 40000" },
        { "PCX header claiming 20000 x 20000", PcxHeaderClaiming(20000, 20000), ".PCX",
          QStringLiteral("The picture is too large to be shown (20000 x 20000 pixels; at most"), "" },
        { "truncated JPEG", NoisyJpeg().left(400), ".JPG", damaged, "" },
        { "random bytes named .PCX", Noise(5000, 11), ".PCX", damaged, "" },
        { "WMF with a broken header", brokenWmf, ".WMF", damaged, "" },
        { "random bytes of an unknown kind", Noise(5000, 12), "notes.xyz",
          QStringLiteral("This kind of picture cannot be read here."), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the two parts of a failure separately: message is the sentence for the user,
        // details the reader's own text. Both must be there and they must differ.
        PictureError error;
        const QImage image = DecodePicture(c.bytes, QString::fromLatin1(c.hint), {}, &error);
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(error.message.startsWith(c.message))
            << error.message.toStdString() << " / " << error.details.toStdString();
        EXPECT_FALSE(error.details.isEmpty());
        EXPECT_NE(error.details, error.message);
        EXPECT_TRUE(error.details.contains(QLatin1String(c.detailsMention))) << error.details.toStdString();
        // The sentence carries none of the reader's jargon.
        for (const char* jargon : { "@", "error/", "`", "delegate", "exhausted" })
            EXPECT_FALSE(error.message.contains(QLatin1String(jargon))) << error.message.toStdString();
    }
}

TEST(ViewerDecode, ProgressStartsAtZeroRisesAndEndsAtHundred)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* hint;
    } cases[] = {
        { "JPG", NoisyJpeg(), ".JPG" },
        { "PCX", MagickBytes(MagickTwoColours(300, 200), "PCX"), ".PCX" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> calls;
        // The comma expression records the percentage and then returns 1, which tells the decoder
        // to go on.
        const QImage image = DecodePicture(
            c.bytes, c.hint, [&](int p) { return calls.push_back(p), 1; }, nullptr);
        ASSERT_FALSE(image.isNull());
        // Three calls are the least that can show a value between 0 and 100. It also keeps front()
        // and back() below from being used on an empty vector.
        ASSERT_GE(calls.size(), 3u) << "no percentage between the first and the last";
        EXPECT_EQ(calls.front(), 0);
        EXPECT_EQ(calls.back(), 100);
        // Strictly rising: a percentage reported twice fails as well as one that goes back.
        for (std::size_t i = 1; i < calls.size(); ++i)
            EXPECT_GT(calls[i], calls[i - 1]);
    }
}

TEST(ViewerDecode, AZeroAnswerStopsTheRead)
{
    const QByteArray jpeg = NoisyJpeg();
    const QByteArray pcx = MagickBytes(MagickTwoColours(300, 200), "PCX");
    // Stop at the first call (before the read), at the second (during it) and at the last.
    for (const auto& [bytes, hint] : { std::pair { jpeg, ".JPG" }, std::pair { pcx, ".PCX" } }) {
        // 1 and 2 are call numbers; -1 stands for the last call, recognised by its 100 because the
        // number of calls before it is not known in advance.
        for (int stopAt : { 1, 2, -1 }) {
            SCOPED_TRACE(std::string(hint) + " stop at call " + std::to_string(stopAt));
            std::vector<int> calls;
            // Starts non-empty so that the check below proves that a stopped read clears the
            // error, and not merely that nothing was written to it.
            QString error = QStringLiteral("untouched");
            const QImage image = DecodePicture(
                bytes, hint,
                [&](int p) {
                    calls.push_back(p);
                    const bool stop = stopAt > 0 ? int(calls.size()) == stopAt : p == 100;
                    return stop ? 0 : 1;
                },
                &error);
            // Even a stop at 100, when the reading is over, must give no picture. Stopping is the
            // user's choice and not a failure, so there is no error text either.
            EXPECT_TRUE(image.isNull());
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            if (stopAt > 0)
                EXPECT_EQ(int(calls.size()), stopAt) << "the callback was called after it said stop";
        }
    }
}

// ---- Picture control -------------------------------------------------------------------------------

TEST(ViewerPictureControl, LoadFromMemoryGivesPictureInformation)
{
    PictureControl control;
    // The last argument is the size to report. 1234 is simply made up, which shows that the
    // control passes on the caller's figure.
    EXPECT_TRUE(control.loadFromMemory(SaveWithQt(TwoColours(64, 48), "PNG"), ".PNG", 1234));
    EXPECT_EQ(control.pictureInfo().width, 64);
    EXPECT_EQ(control.pictureInfo().height, 48);
    EXPECT_EQ(control.pictureInfo().byteSize, 1234);
    EXPECT_EQ(control.picture().size(), QSize(64, 48));
}

TEST(ViewerPictureControl, FileIsReadWholeAndStaysShownAfterItIsGone)
{
    TempDir dir;
    const QString path = QString::fromStdString(dir / "photo.pcx");
    const QByteArray bytes = MagickBytes(MagickTwoColours(64, 48), "PCX");
    quillock::test::WriteFile(path.toStdString(), bytes.toStdString());

    PictureControl control;
    std::vector<int> calls;
    // Declared after calls, which it captures by reference, and kept for the rest of the test.
    HookGuard hook([&](int p) { return calls.push_back(p), 1; });
    control.setMediaName(path);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), 0);
    // Loading a file must look like one run of progress; a second 0 would make a progress bar jump
    // back to the start.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 0), 1);
    EXPECT_EQ(calls.back(), 100);
    EXPECT_EQ(control.mediaName(), path);
    ASSERT_FALSE(control.picture().isNull());
    EXPECT_EQ(control.pictureInfo().byteSize, bytes.size());

    // With the file removed, the picture can only come from memory.
    QFile::remove(path);
    EXPECT_EQ(control.picture().size(), QSize(64, 48));
    EXPECT_EQ(control.picture().pixelColor(60, 40), Blue);

    // A copy lives on in another control after the first is emptied.
    PictureControl other;
    other.setPicture(control.picture());
    // An empty name empties the control: the picture goes and the information returns to zero. The
    // other control keeps its picture.
    control.setMediaName(QString());
    EXPECT_TRUE(control.picture().isNull());
    EXPECT_EQ(control.pictureInfo().width, 0);
    EXPECT_EQ(control.pictureInfo().byteSize, 0);
    EXPECT_EQ(other.picture().size(), QSize(64, 48));
}

TEST(ViewerPictureControl, UnreadableFileGetsTheControlsOwnMessageAndShowsNothing)
{
    TempDir dir;
    const QString broken = QString::fromStdString(dir / "broken.jpg");
    quillock::test::WriteFile(broken.toStdString(), Noise(3000, 9).toStdString());
    const QString missing = QString::fromStdString(dir / "missing.png");

    for (const QString& path : { broken, missing }) {
        SCOPED_TRACE(path.toStdString());
        PictureControl control;
        // The control begins with a picture, so that the null picture at the end shows that a
        // failed load removes the old one.
        control.setPicture(TwoColours());
        ModalDriver driver;
        QString title;
        QStringList texts;
        // Notes the title while the box is open, then lets AcceptBox record the text and close it.
        // The box is gone by the time setMediaName returns.
        driver.Then([&](QWidget* w) {
            title = w->windowTitle();
            ModalDriver::AcceptBox (&texts)(w);
        });
        control.setMediaName(path);
        // No answer may be left over: that would mean that no box appeared.
        EXPECT_EQ(driver.Remaining(), 0);
        EXPECT_EQ(title, QStringLiteral("Picture"));
        // Must hold before texts[0] is used, since indexing an empty list is not allowed.
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].contains(QFileInfo(path).fileName())) << texts[0].toStdString();
        EXPECT_TRUE(control.picture().isNull());
    }
}

TEST(ViewerPictureControl, UnreadableDataFromMemoryGetsTheMessageToo)
{
    PictureControl control;
    ModalDriver driver;
    QStringList texts;
    driver.Then(ModalDriver::AcceptBox(&texts));
    // The hint has two uses here: it helps to choose the reader, and it is the name that the
    // message shows to the user.
    EXPECT_FALSE(control.loadFromMemory(Noise(3000, 4), "holiday.jpg", 3000));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("holiday.jpg")) << texts[0].toStdString();
    EXPECT_TRUE(control.picture().isNull());
}

TEST(ViewerPictureControl, MessageBoxSaysThePlainSentenceAndKeepsTheReadersTextInTheDetails)
{
    PictureControl control;
    ModalDriver driver;
    QString text;
    QString details;
    driver.Then([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // An ASSERT inside a lambda leaves only the lambda; the test goes on and fails at the
        // checks below.
        ASSERT_NE(box, nullptr);
        text = box->text();
        details = box->detailedText();
        box->accept();
    });
    // The header claims 400 megapixels, so the refusal is about the size. The 200 is only the byte
    // size to report and has no part in it.
    EXPECT_FALSE(control.loadFromMemory(PcxHeaderClaiming(20000, 20000), "huge.pcx", 200));
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("The picture \"huge.pcx\" cannot be read:\nThe picture is too large")))
        << text.toStdString();
    EXPECT_FALSE(details.isEmpty());
    EXPECT_FALSE(text.contains(details)) << "the reader's text belongs to the details only";
}

TEST(ViewerPictureControl, ReadStoppedByTheHookShowsNothingAndNoMessage)
{
    TempDir dir;
    const QString path = QString::fromStdString(dir / "photo.jpg");
    quillock::test::WriteFile(path.toStdString(), NoisyJpeg().toStdString());
    for (bool fromFile : { true, false }) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        PictureControl control;
        control.setPicture(TwoColours());
        int calls = 0;
        // Returns 0 at the first call, so the read stops before it has begun and exactly one call
        // is expected.
        HookGuard hook([&](int) { return ++calls, 0; });
        ModalDriver driver; // no answers scripted: a box would be met and recorded
        if (fromFile)
            control.setMediaName(path);
        else
            EXPECT_FALSE(control.loadFromMemory(NoisyJpeg(), ".JPG", 10));
        // Gives a box that is opened late, from the event loop, time to appear and be recorded.
        QTest::qWait(50);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(driver.seen.isEmpty());
        EXPECT_TRUE(control.picture().isNull());
    }
}

TEST(ViewerPictureControl, HookEmptiedDuringAReadIsCalledNoMore)
{
    PictureControl control;
    int calls = 0;
    // No HookGuard is needed, since the hook removes itself. It counts before it does so, because
    // removing the hook may destroy the captures; afterwards it touches none of them. The read
    // itself must still finish, just without further calls.
    PictureControl::setProgressHook([&](int) {
        ++calls;
        PictureControl::setProgressHook({}); // as the main window does when it closes
        return 1;
    });
    EXPECT_TRUE(control.loadFromMemory(NoisyJpeg(), ".JPG", 10));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(PictureControl::hasProgressHook());
}

// A decoder that hangs: the window serves its events meanwhile (a timer of its thread fires, the hook hears
// nothing it was not told), and Escape gives the picture up at once: nothing shown, no box, the decoder
// killed long before its time is up; for a still picture and for a GIF's frames.
TEST(ViewerPictureControl, WhileADecoderHangsTheWindowServesItsEventsAndEscapeGivesThePictureUp)
{
    for (const bool frames : { false, true }) {
        SCOPED_TRACE(frames ? "frames" : "still");
        decoder_testing::SetHook(QStringLiteral("hang"));
        // One minute is far longer than the 100 ms until Escape, so the time limit cannot be what
        // ends the decoder.
        decoder_testing::SetTimeoutMs(60000);
        PictureControl control;
        control.setPicture(TwoColours());
        ModalDriver driver; // no answers scripted: a box would be met and recorded
        bool reading = true;
        bool servedWhileReading = false;
        // The timer can fire during the load only if the load serves events. It copies reading at
        // that moment: true means that the load had not yet returned, false that the timer came
        // too late.
        QTimer::singleShot(100, &control, [&] {
            servedWhileReading = reading;
            // The event queue takes ownership of a posted event, so it has to be created with new.
            QCoreApplication::postEvent(&control, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        const QByteArray bytes = SaveWithQt(TwoColours(), "PNG");
        const bool shown = frames ? control.loadFramesFromMemory(bytes, ".GIF", bytes.size(), nullptr)
                                  : control.loadFromMemory(bytes, ".PNG", bytes.size());
        reading = false;
        // Put back straight after the read and before the checks, so that the next round and the
        // picture at the end start without the hang.
        decoder_testing::SetHook(QString());
        decoder_testing::SetTimeoutMs(0);
        EXPECT_FALSE(shown);
        EXPECT_TRUE(servedWhileReading);
        EXPECT_TRUE(driver.seen.isEmpty());
        EXPECT_TRUE(control.picture().isNull());
        // Tells how the decoder process ended: not by its time limit and not by an exit of its
        // own, but by the signal that was sent to it.
        const decoder_testing::DecoderEnd end = decoder_testing::LastEnd();
        EXPECT_FALSE(end.timedOut);
        EXPECT_FALSE(end.exited);
        EXPECT_EQ(end.signal, SIGKILL);
    }
    // The next picture shows.
    PictureControl control;
    const QByteArray bytes = SaveWithQt(TwoColours(), "PNG");
    EXPECT_TRUE(control.loadFromMemory(bytes, ".PNG", bytes.size()));
}

TEST(ViewerPictureControl, PictureIsScaledIntoTheControlWithItsProportions)
{
    // The smaller of the two scale factors wins and the rest is shared equally. For 400 × 300 in
    // 200 × 200 the factors are 0.5 and 0.67, so the picture becomes 200 × 150 with (200 - 150) /
    // 2 = 25 above it. In 1000 × 1000 it becomes 1000 × 750 with 125 above. At actual size it
    // starts at 0, 0 and may reach past the control.
    const struct
    {
        QSize control;
        bool border;
        bool stretch;
        QRect expected;
    } cases[] = {
        { { 200, 200 }, false, true, { 0, 25, 200, 150 } }, // 400 × 300 made smaller, letterboxed
        { { 800, 300 }, false, true, { 200, 0, 400, 300 } }, // exactly its height, pillarboxed
        { { 1000, 1000 }, false, true, { 0, 125, 1000, 750 } }, // made bigger
        { { 402, 302 }, true, true, { 1, 1, 400, 300 } }, // inside the one-pixel frame
        { { 200, 200 }, false, false, { 0, 0, 400, 300 } }, // actual size
    };
    for (const auto& c : cases) {
        PictureControl control;
        control.setBorderStyleSingle(c.border);
        control.setStretchRatio(c.stretch);
        control.resize(c.control);
        control.setPicture(TwoColours(400, 300));
        EXPECT_EQ(control.pictureRect(), c.expected) << c.control.width() << "x" << c.control.height();
    }
}

TEST(ViewerPictureControl, DrawsOnBlackAndScreenshot)
{
    PictureControl control;
    // The frame takes one pixel on each side, which leaves 337 × 193. The height limits the scale,
    // so the picture is 193 high and about 257 wide, with black bars of about 40 pixels beside it;
    // x = 10 lies in the left one.
    control.resize(339, 195);
    control.setBorderStyleSingle(true);
    ASSERT_TRUE(control.loadFromMemory(ReadAll(DataPath("shapes-and-text.wmf")), "shapes-and-text.wmf", 328));
    const QImage shot = control.grab().toImage();
    if (qEnvironmentVariableIsSet("QUILLOCK_SCREENSHOTS"))
        shot.save(QStringLiteral("/tmp/viewer-multimedia-wmf.png"));
    const QRect r = control.pictureRect();
    EXPECT_EQ(r.height(), 193);
    EXPECT_EQ(shot.pixelColor(10, 100), QColor(Qt::black)); // beside the picture
    // The ellipse's centre, scaled.
    const QPoint ellipse(r.left() + 120 * r.width() / 400, r.top() + 120 * r.height() / 300);
    EXPECT_TRUE(Near(shot.pixelColor(ellipse), Red, 30)) << Describe(shot.pixelColor(ellipse));
    // The same picture at a new size is drawn anew (not the old scaled copy).
    control.resize(600, 450);
    const QImage bigger = control.grab().toImage();
    // 600 × 450 has the picture's own 4:3 shape, so it fills nearly all of the control. The centre
    // at 120, 120 moves by a factor of about 1.5 to 180, 179.
    EXPECT_TRUE(Near(bigger.pixelColor(300 * 120 / 200, 449 * 120 / 300), Red, 30));
}

TEST(ViewerPictureControl, ClickAndDoubleClick)
{
    PictureControl control;
    control.resize(100, 100);
    control.setPicture(TwoColours());
    QSignalSpy clicks(&control, &PictureControl::clicked);
    QSignalSpy doubles(&control, &PictureControl::doubleClicked);
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(doubles.count(), 0);
    QTest::mouseDClick(&control, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(doubles.count(), 1);
    // Pressed inside, released outside: no click.
    const int before = clicks.count();
    // Compared with the count taken just before, so it does not matter whether the double click
    // above added clicks of its own.
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_EQ(clicks.count(), before);
}

// ---- Animated GIF control ----------------------------------------------------------------------------

TEST(ViewerGifControl, SeveralFramesFlag)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        // Whether the control accepts the data at all. A GIF with one frame loads but is not
        // counted as several; a PNG is refused although it is a good picture, because only GIF
        // data is taken here.
        bool loads;
        bool several;
    } cases[] = {
        { "two frames", GifOfFrames({ "red", "blue" }), true, true },
        { "three frames", GifOfFrames({ "red", "blue", "red" }), true, true },
        { "one frame", GifOfFrames({ "red" }), true, false },
        { "a PNG", SaveWithQt(TwoColours(), "PNG"), false, false },
        { "noise", Noise(2000, 5), false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifAnimation gif;
        EXPECT_EQ(gif.loadFromMemory(c.bytes), c.loads);
        EXPECT_EQ(gif.hasSeveralFrames(), c.several);
        EXPECT_EQ(gif.isEmpty(), !c.loads);
    }
}

TEST(ViewerGifControl, AnimatesFromMemoryAfterTheFileIsWiped)
{
    TempDir dir;
    const QString path = QString::fromStdString(dir / "anim.gif");
    quillock::test::WriteFile(path.toStdString(), GifOfFrames({ "red", "blue" }).toStdString());
    GifAnimation gif;
    gif.resize(50, 50);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(gif.loadFromMemory(file.readAll()));
    // Overwrites the whole file with zeros before deleting it. An animation that went back to the
    // file for its next frame would find nothing usable.
    file.seek(0);
    file.write(QByteArray(int(file.size()), '\0'));
    file.close();
    QFile::remove(path);

    EXPECT_TRUE(gif.isPlaying());
    // The animation is already running, so this may be either colour. The waits below therefore
    // look for a change and a return, not for a particular colour.
    const QColor first = gif.currentFrame().pixelColor(4, 4);
    // qWaitFor runs the event loop between its checks, which the animation's timer needs in order
    // to advance.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gif.currentFrame().pixelColor(4, 4) != first; }, quillock::test::EventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gif.currentFrame().pixelColor(4, 4) == first; }, quillock::test::EventWaitMs))
        << "did not loop back to the first frame";
}

TEST(ViewerGifControl, WithoutLoopItStaysOnTheLastFrame)
{
    GifAnimation gif;
    gif.setLoop(false);
    ASSERT_TRUE(gif.loadFromMemory(GifOfFrames({ "red", "lime", "blue" }, 3)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gif.isPlaying(); }, quillock::test::EventWaitMs));
    // One round of three frames at 30 ms takes 90 ms, so an animation that started again would
    // have had the time to do so.
    QTest::qWait(150);
    EXPECT_EQ(gif.currentFrame().pixelColor(4, 4), Blue);
}

TEST(ViewerGifControl, AnimateOffShowsTheFirstFrameOnly)
{
    GifAnimation gif;
    gif.setAnimate(false);
    ASSERT_TRUE(gif.loadFromMemory(GifOfFrames({ "red", "blue" }, 2)));
    // At 20 ms a frame, 150 ms would be enough for several changes if the animation were running.
    QTest::qWait(150);
    EXPECT_FALSE(gif.isPlaying());
    EXPECT_EQ(gif.currentFrame().pixelColor(4, 4), Red);
    // Switching it on after loading must start the animation without loading again.
    gif.setAnimate(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gif.currentFrame().pixelColor(4, 4) == Blue; }, quillock::test::EventWaitMs));
}

TEST(ViewerGifControl, CenterAndStretchPlaceTheFrame)
{
    // The 8 × 8 frame in a 100 × 50 control grows by 50 / 8 = 6.25 to 50 × 50, and centring puts
    // it at (100 - 50) / 2 = 25. Unstretched, it is centred at (100 - 8) / 2 = 46 and (50 - 8) / 2
    // = 21.
    const struct
    {
        bool stretch;
        bool center;
        QRect expected;
    } cases[] = {
        { true, true, { 25, 0, 50, 50 } },
        { true, false, { 0, 0, 50, 50 } },
        { false, true, { 46, 21, 8, 8 } },
        { false, false, { 0, 0, 8, 8 } },
    };
    for (const auto& c : cases) {
        GifAnimation gif;
        gif.resize(100, 50);
        gif.setStretch(c.stretch);
        gif.setCenter(c.center);
        ASSERT_TRUE(gif.loadFromMemory(GifOfFrames({ "red" })));
        EXPECT_EQ(gif.frameRect(), c.expected) << c.stretch << c.center;
    }
}

TEST(ViewerGifControl, ClickAndDoubleClick)
{
    GifAnimation gif;
    gif.resize(40, 40);
    QSignalSpy clicks(&gif, &GifAnimation::clicked);
    QSignalSpy doubles(&gif, &GifAnimation::doubleClicked);
    QTest::mouseClick(&gif, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseDClick(&gif, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(doubles.count(), 1);
}

// ---- Picture windows ----------------------------------------------------------------------------------

TEST(ViewerPictureWindows, ClientSizeOnA1024By768Screen)
{
    // For 1600 × 1000 the width becomes 1024 and the height 1000 × 1024 / 1600 = 640. For 600 ×
    // 900 the width 291 gives 436.5, cut to 436. For 200 × 1000 the figures agree with a height of
    // 768 - 50 = 718, a width of 718 / 5 = 143.6 rounded to 144, and a final height of 144 × 5 =
    // 720.
    const struct
    {
        QSize picture;
        QSize expected;
    } cases[] = {
        { { 400, 300 }, { 400, 300 } }, // fits: exactly its size
        { { 1600, 1000 }, { 1024, 640 } }, // wider than the screen
        { { 600, 900 }, { 291, 436 } }, // taller than the screen: the create-time width
        { { 200, 1000 }, { 144, 720 } }, // so tall that even that width would pass the screen
        { { 1024, 700 }, { 1024, 700 } },  { { 700, 718 }, { 700, 718 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureWindowClientSize(c.picture, { 1024, 768 }), c.expected)
            << c.picture.width() << "x" << c.picture.height();
}

TEST(ViewerPictureWindows, HeightFollowsTheWidth)
{
    // The height is width × picture height / picture width in whole numbers: 333 × 300 / 400 =
    // 249.75 gives 249. For 200 × 1000 a width of 300 would need 1500, more than 768, so 718 is
    // used; a width of 153 needs 765, which still fits. An empty picture has no proportion, and
    // the check for it also avoids dividing by zero.
    const struct
    {
        int width, height;
        QSize picture;
        int expected;
    } cases[] = {
        { 500, 300, { 400, 300 }, 375 }, // wider: taller in proportion
        { 400, 500, { 400, 300 }, 300 }, // only the height changed: back to the proportion
        { 291, 263, { 600, 900 }, 436 },  { 333, 100, { 400, 300 }, 249 }, // truncated, not rounded
        { 300, 200, { 200, 1000 }, 718 }, // past the screen height: screen height − 50
        { 153, 200, { 200, 1000 }, 765 }, // not past it
        { 300, 200, { 0, 0 }, 200 }, // empty picture: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(FollowHeight(c.width, c.height, c.picture, 768), c.expected) << c.width << " " << c.height;
}

TEST(ViewerPictureWindows, RoundingHalvesToEven)
{
    // Only exact halves go to the even neighbour: 0.5 to 0, 1.5 to 2 and 2.5 to 2. Other values go
    // to the nearest whole number, so 2.4999 gives 2 and 2.6 gives 3.
    const std::pair<double, int> cases[]
        = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 2.4999, 2 }, { 2.6, 3 }, { 143.6, 144 }, { 290.67, 291 } };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

TEST(ViewerPictureWindows, WindowOpensSizedAndKeepsItsProportions)
{
    // Taken from the real screen, since the expected window size depends on the machine that runs
    // the test.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    for (const QSize picture : { QSize(400, 300), QSize(600, 900) }) {
        // A QPointer becomes null when its object is deleted, which is how the end of the loop can
        // tell that the closed window was freed.
        QPointer<PictureWindow> window = ShowPictureWindow(TwoColours(picture.width(), picture.height()), nullptr);
        ASSERT_TRUE(window);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("MARLITH  Quillock v 2.6 *Resizable Window*"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        EXPECT_EQ(window->size(), PictureWindowClientSize(picture, screen));
        EXPECT_EQ(window->pictureControl->geometry(), window->rect());
        EXPECT_EQ(window->pictureControl->picture().size(), picture);

        // Only the width changes; the window must then set its own height. A 400 × 300 window goes
        // to 500 × 300 and then to 500 × 375.
        window->resize(window->width() + 100, window->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(window->height(), (window->width()) * picture.height() / picture.width());
        const QSize proportional = window->size();
        // Only the height changes, so the width still decides and the window returns to its former
        // size.
        window->resize(proportional.width(), proportional.height() - 80);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), proportional);

        window->close();
        // A window that deletes itself on closing is only queued for deletion. Sending these
        // events here carries it out at once, without waiting for an outer event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window) << "a closed window is freed";
    }
}

TEST(ViewerPictureWindows, WindowWithEmptyPictureKeepsItsHeight)
{
    PictureWindow window;
    // This window lives on the stack, so closing it must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(window.size(), QSize(291, 263));
    window.show();
    // Without a picture there is no proportion to follow, so the size that is asked for stays.
    window.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(300, 200));
}

TEST(ViewerPictureWindows, ScreenshotOfAWindow)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture = DecodePicture(ReadAll(DataPath("shapes-and-text.wmf")), ".WMF", {}, nullptr);
    ASSERT_FALSE(picture.isNull());
    QPointer<PictureWindow> window = ShowPictureWindow(picture, nullptr);
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    if (qEnvironmentVariableIsSet("QUILLOCK_SCREENSHOTS"))
        shot.save(QStringLiteral("/tmp/viewer-window.png"));
    // The window has exactly the picture's size, so the picture is drawn unscaled and the ellipse
    // can be probed at its own 120, 120.
    EXPECT_EQ(shot.size(), QSize(400, 300));
    EXPECT_TRUE(Near(shot.pixelColor(120, 120), Red, 30));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Full screen ----------------------------------------------------------------------------------------

TEST(ViewerFullScreen, EndsOnAKeyOrAClick)
{
    // One form serves all the cases, so each later round also checks that it can be shown again
    // after it has been hidden.
    FullScreenPicture slide;
    const struct
    {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        { "a key", [&] { QTest::keyClick(&slide, Qt::Key_Space); } },
        { "a modifier key", [&] { QTest::keyClick(&slide, Qt::Key_Shift); } },
        { "a left click on the picture", [&] { QTest::mouseClick(slide.pictureControl, Qt::LeftButton); } },
        { "a right click on the picture", [&] { QTest::mouseClick(slide.pictureControl, Qt::RightButton); } },
        { "a click on the form", [&] { QTest::mouseClick(&slide, Qt::LeftButton); } },
    };
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRect geometryDuring;
        QSize pictureDuring;
        bool visibleDuring = false;
        int ticks = 0; // the application's own timers keep running during the wait
        QTimer other;
        QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
        other.start(5);
        // RunFullScreen holds up this function until the form ends, so a timer has to look at the
        // form and end it from inside the wait. The values are kept in locals because the form is
        // hidden again afterwards.
        QTimer::singleShot(100, &other, [&] {
            geometryDuring = slide.geometry();
            pictureDuring = slide.pictureControl->picture().size();
            visibleDuring = slide.isVisible();
            c.end();
        });
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        // If an input does not end the form, this closes it after five seconds, so the test fails
        // instead of waiting for ever.
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            slide.close();
        });
        guard.start(5000);
        slide.RunFullScreen(TwoColours(64, 48));
        EXPECT_FALSE(timedOut);
        // Set once the run is over, whichever of the inputs ended it.
        EXPECT_TRUE(slide.FullScreenDone);
        EXPECT_TRUE(visibleDuring);
        EXPECT_EQ(geometryDuring, QRect(QPoint(0, 0), screen));
        EXPECT_EQ(slide.pictureControl->geometry(), slide.rect());
        EXPECT_EQ(pictureDuring, QSize(64, 48));
        // At 5 ms a tick, about 20 are expected in the 100 ms before the form is ended. More than
        // 3 is asked for, which leaves room for a slow machine.
        EXPECT_GT(ticks, 3);
        EXPECT_FALSE(slide.isVisible()) << "hidden for the next use";
    }
}

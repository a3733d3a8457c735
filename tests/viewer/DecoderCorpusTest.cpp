// Every picture a plain read of this process reads, the confined decoder shows with the same pixels: a corpus
// of every layout of every kind the viewer reads, made here, each checked to be the layout it claims (so that
// a writer choosing something else for us cannot thin the corpus unseen), decoded through the viewer's path
// and by the readers in this process, and compared pixel for pixel. Most pictures are large enough for Qt to
// convert them in slices on its thread pool, as a photo is.
#include "decoder/Decode.h"
#include "viewer/PictureDecoder.h"

#include <Magick++.h>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <vector>

using namespace quillock;

namespace {

// Over twice the 65,536 pixels Qt converts in one slice.
constexpr int Width = 512;
constexpr int Height = 384;

// Every pixel differs from its neighbours in every channel, with detail below 8 bits, so that a conversion
// that drops or moves anything shows; translucent, in bands of opaque, clear and partly clear columns.
// Grayscale8 is made directly, so that a photo-sized one stays small.
QImage Pattern(int width, int height, QImage::Format format, bool translucent = false)
{
    const auto value = [](int x, int y, int c) {
        return quint16((uint(x) * (2654435761u >> (c * 3)) + uint(y) * (40503u << c) + uint(x * y) * 7u) >> 4);
    };
    if (format == QImage::Format_Grayscale8) {
        QImage gray(width, height, format);
        for (int y = 0; y < height; ++y) {
            uchar* line = gray.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = uchar((x + y) / 8 + (value(x, y, 0) >> 12));
        }
        return gray;
    }
    QImage wide(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgba64*>(wide.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint16 r = quint16(uint(x) * 65535u / uint(std::max(1, width - 1)));
            const quint16 g = quint16(uint(y) * 65535u / uint(std::max(1, height - 1)) ^ (value(x, y, 1) & 0x0fff));
            const quint16 a = translucent ? quint16(value(x, y, 2) | ((x / 16 % 3 == 0) ? 0xffff : 0)) : 0xffff;
            line[x] = QRgba64::fromRgba64(r, g, value(x, y, 0), (x / 16 % 3 == 1) && translucent ? 0 : a);
        }
    }
    return wide.convertToFormat(format);
}

QByteArray WithQt(const QImage& image, const char* format, const std::function<void(QImageWriter&)>& tune = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (tune)
        tune(writer);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// The pattern's 16 bits a channel in ImageMagick, then whatever the case does to it, then written.
QByteArray WithMagick(const char* magick, int width, int height, bool translucent,
                      const std::function<void(Magick::Image&)>& tune = {})
{
    const QImage pattern = Pattern(width, height, QImage::Format_RGBA64, translucent);
    std::vector<quint16> samples;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgba64*>(pattern.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            samples.insert(samples.end(), { line[x].red(), line[x].green(), line[x].blue() });
            if (translucent)
                samples.push_back(line[x].alpha());
        }
    }
    Magick::Image image;
    image.read(size_t(width), size_t(height), translucent ? "RGBA" : "RGB", Magick::ShortPixel, samples.data());
    image.magick(magick);
    if (tune)
        tune(image);
    Magick::Blob blob;
    image.write(&blob);
    return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

// Fewer colours (or grey levels) for a palette or a low bit depth, without dithering.
std::function<void(Magick::Image&)> Reduced(int colours, bool gray, std::function<void(Magick::Image&)> then = {})
{
    return [=](Magick::Image& image) {
        if (gray)
            image.quantizeColorSpace(Magick::GRAYColorspace);
        image.quantizeColors(size_t(colours));
        image.quantizeDither(false);
        image.quantize();
        if (then)
            then(image);
    };
}

std::function<void(Magick::Image&)> Png(int colourType, int depth, bool interlaced = false)
{
    return [=](Magick::Image& image) {
        // (png:bit-depth would be the way, but ImageMagick 6.9.11's PNG writer corrupts its heap with it.)
        // Gray samples are rounded to the depth (Magick++'s depth() only labels them); a palette's colours
        // are what they are.
        image.defineValue("png", "color-type", std::to_string(colourType));
        if (colourType == 0 || colourType == 4)
            image.colorSpace(Magick::GRAYColorspace);
        if (colourType == 3) {
            image.defineValue("png", "exclude-chunk", "bKGD"); // its colour would join the palette
            image.depth(size_t(depth));
        } else {
            image.modifyImage();
            MagickCore::SetImageDepth(image.image(), size_t(depth));
        }
        if (interlaced)
            image.interlaceType(Magick::PlaneInterlace);
    };
}

std::function<void(Magick::Image&)> Tiff(int depth, Magick::CompressionType compression, bool tiles)
{
    return [=](Magick::Image& image) {
        image.depth(size_t(depth));
        image.compressType(compression);
        image.endian(Magick::LSBEndian);
        if (tiles)
            image.defineValue("tiff", "tile-geometry", "128x128");
    };
}

// Restart markers: neither Qt nor ImageMagick 6 writes them.
QByteArray JpegWithRestarts(int width, int height, int everyMcus)
{
    const QImage rgb = Pattern(width, height, QImage::Format_RGB888);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.restart_interval = unsigned(everyMcus);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// A 4-bit BMP compressed as RLE4, which no writer here makes: runs of two alternating colours and absolute
// stretches, row by row from the bottom.
QByteArray Rle4Bmp(int width, int height)
{
    QByteArray body;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const int run = std::min(width - x, 1 + (x * 7 + y * 3) % 40);
            if (run >= 3 && (x + y) % 2 == 0) { // absolute: `run` pixels, word-aligned
                body.append(char(0)).append(char(run));
                QByteArray nibbles;
                for (int i = 0; i < run; i += 2)
                    nibbles.append(char((((x + i + y) % 16) << 4) | ((x + i + 1 + y) % 16)));
                if (nibbles.size() % 2)
                    nibbles.append(char(0));
                body.append(nibbles);
            } else {
                body.append(char(run)).append(char((((y / 4) % 16) << 4) | ((x / 8 + 5) % 16)));
            }
            x += run;
        }
        body.append(char(0)).append(char(0)); // end of row
    }
    body.append(char(0)).append(char(1)); // end of picture
    const auto le = [](QByteArray& b, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray file("BM");
    const quint32 offset = 14 + 40 + 16 * 4;
    le(file, offset + quint32(body.size()), 4);
    le(file, 0, 4);
    le(file, offset, 4);
    le(file, 40, 4);
    le(file, quint32(width), 4);
    le(file, quint32(height), 4);
    le(file, 1, 2);
    le(file, 4, 2);
    le(file, 2, 4); // BI_RLE4
    le(file, quint32(body.size()), 4);
    le(file, 2835, 4);
    le(file, 2835, 4);
    le(file, 16, 4);
    le(file, 0, 4);
    for (int i = 0; i < 16; ++i)
        le(file, quint32(i * 0x100f11) & 0xffffff, 4);
    return file + body;
}

// A palette of colours of every opacity, written by Qt (which writes the palette's alpha as tRNS).
QByteArray PaletteWithTransparency(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> colours;
    for (int i = 0; i < 64; ++i)
        colours.push_back(qRgba(i * 4, 255 - i * 3, (i * 37) % 256, i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : i * 4));
    image.setColorTable(colours);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar((x / 3 + y / 5 + x * y) % 64);
    }
    return WithQt(image, "png");
}

// A 1-bit PCX, which ImageMagick 6's writer never makes: each byte of eight pixels as a run of one.
QByteArray MonoPcx(int width, int height)
{
    QByteArray file(128, '\0');
    const int rowBytes = (width + 15) / 16 * 2;
    file[0] = 0x0a;
    file[1] = 5;
    file[2] = 1; // run-length encoded
    file[3] = 1; // bits a pixel
    const auto word = [&file](int at, int v) {
        file[at] = char(v & 0xff);
        file[at + 1] = char(v >> 8);
    };
    word(8, width - 1);
    word(10, height - 1);
    word(12, 72);
    word(14, 72);
    file[16 + 3] = file[16 + 4] = file[16 + 5] = char(0xff); // black and white
    file[65] = 1; // planes
    word(66, rowBytes);
    word(68, 1);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < rowBytes; ++i)
            file.append(char(0xc1)).append(char(((i * 37 + y * 11) ^ (y / 8 * 0x55)) & 0xff));
    return file;
}

QByteArray AnimatedGif(int width, int height)
{
    std::vector<Magick::Image> frames;
    for (int i = 0; i < 3; ++i) {
        Magick::Image frame;
        const QByteArray one = WithMagick("GIF", width, height, i == 1, Reduced(64, false));
        frame.read(Magick::Blob(one.constData(), size_t(one.size())));
        frame.rotate(90.0 * i);
        frame.animationDelay(size_t(5 + i));
        frame.gifDisposeMethod(i == 1 ? 2 : 1);
        frames.push_back(frame);
    }
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob);
    return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

QByteArray Wmf()
{
    QFile file(QStringLiteral(QUILLOCK_TEST_DATA "/shapes-and-text.wmf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// ---- What a file's own header says its layout is.

uint Le(const QByteArray& b, qsizetype at, int bytes)
{
    uint v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | (at + i < b.size() ? uchar(b[at + i]) : 0);
    return v;
}

uint Be(const QByteArray& b, qsizetype at, int bytes)
{
    uint v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | (at + i < b.size() ? uchar(b[at + i]) : 0);
    return v;
}

std::string PngLayout(const QByteArray& b)
{
    std::string s = "png type " + std::to_string(uchar(b[25])) + " depth " + std::to_string(uchar(b[24]));
    if (b[28])
        s += " interlaced";
    for (qsizetype at = 8; at + 8 <= b.size(); at += 12 + qsizetype(Be(b, at, 4)))
        if (b.mid(at + 4, 4) == "tRNS")
            s += " tRNS";
    return s;
}

std::string JpegLayout(const QByteArray& b)
{
    std::string s = "jpeg";
    for (qsizetype at = 2; at + 4 <= b.size() && uchar(b[at]) == 0xff;) {
        const uint marker = uchar(b[at + 1]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            s += (marker == 0xc2 ? " progressive" : " baseline") + std::string(" components ")
                + std::to_string(uchar(b[at + 9]));
        if (marker == 0xdd && Be(b, at + 4, 2) > 0)
            s += " restarts";
        if (marker == 0xda)
            break;
        at += 2 + qsizetype(Be(b, at + 2, 2));
    }
    return s;
}

std::string TiffLayout(const QByteArray& b)
{
    if (!b.startsWith("II*"))
        return "tiff, not little-endian";
    const qsizetype ifd = qsizetype(Le(b, 4, 4));
    uint bits = 0, compression = 0, samples = 1;
    bool tiles = false;
    for (uint i = 0, n = Le(b, ifd, 2); i < n; ++i) {
        const qsizetype e = ifd + 2 + 12 * qsizetype(i);
        const uint tag = Le(b, e, 2), count = Le(b, e + 4, 4);
        if (tag == 258) // BitsPerSample: inline when it fits in four bytes
            bits = count * 2 <= 4 ? Le(b, e + 8, 2) : Le(b, qsizetype(Le(b, e + 8, 4)), 2);
        if (tag == 259)
            compression = Le(b, e + 8, 2);
        if (tag == 277)
            samples = Le(b, e + 8, 2);
        if (tag == 322)
            tiles = true;
    }
    const char* method = compression == 1          ? "none"
        : compression == 5                         ? "LZW"
        : compression == 8 || compression == 32946 ? "deflate"
                                                   : "other";
    return "tiff " + std::to_string(samples) + "x" + std::to_string(bits) + "-bit " + (tiles ? "tiles " : "strips ")
        + method;
}

std::string BmpLayout(const QByteArray& b)
{
    const uint compression = Le(b, 30, 4);
    return "bmp " + std::to_string(Le(b, 28, 2)) + "-bit"
        + (compression == 1       ? " RLE8"
               : compression == 2 ? " RLE4"
               : compression == 3 ? " bitfields"
                                  : "");
}

std::string GifLayout(const QByteArray& b)
{
    int frames = 0;
    bool interlaced = false, transparent = false;
    qsizetype at = 13 + ((uchar(b[10]) & 0x80) ? 3 * (2 << (uchar(b[10]) & 7)) : 0);
    const auto skipBlocks = [&](qsizetype p) {
        while (p < b.size() && uchar(b[p]) != 0)
            p += 1 + uchar(b[p]);
        return p + 1;
    };
    while (at < b.size() && uchar(b[at]) != 0x3b) {
        if (uchar(b[at]) == 0x21) {
            if (uchar(b[at + 1]) == 0xf9 && (uchar(b[at + 3]) & 1))
                transparent = true;
            at = skipBlocks(at + 2);
        } else if (uchar(b[at]) == 0x2c) {
            const uint packed = uchar(b[at + 9]);
            interlaced = interlaced || (packed & 0x40);
            ++frames;
            at = skipBlocks(at + 10 + ((packed & 0x80) ? 3 * (2 << (packed & 7)) : 0) + 1);
        } else
            return "gif, unparsed";
    }
    return "gif frames " + std::to_string(frames) + (interlaced ? " interlaced" : "")
        + (transparent ? " transparent" : "");
}

std::string PcxLayout(const QByteArray& b)
{
    return "pcx " + std::to_string(uchar(b[3])) + "-bit x" + std::to_string(uchar(b[65]));
}

std::string Layout(const QByteArray& b)
{
    if (b.startsWith("\x89PNG"))
        return PngLayout(b);
    if (b.startsWith("\xff\xd8"))
        return JpegLayout(b);
    if (b.startsWith("II*") || b.startsWith("MM"))
        return TiffLayout(b);
    if (b.startsWith("BM"))
        return BmpLayout(b);
    if (b.startsWith("GIF"))
        return GifLayout(b);
    if (b.size() > 65 && uchar(b[0]) == 0x0a)
        return PcxLayout(b);
    if (b.startsWith("\xd7\xcd\xc6\x9a"))
        return "wmf";
    return "unknown";
}

// ---- The reads compared.

// The same layout and the same bytes in every row.
void ExpectIdentical(const QImage& got, const QImage& expected, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(expected.isNull());
    ASSERT_FALSE(got.isNull());
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_EQ(got.format(), expected.format());
    const size_t row = size_t(got.width()) * size_t(got.depth() / 8);
    for (int y = 0; y < got.height(); ++y)
        ASSERT_EQ(std::memcmp(got.constScanLine(y), expected.constScanLine(y), row), 0) << "row " << y;
}

// What a plain read in this process gives: QImageReader for what Qt reads, Magick++ for PCX and WMF (in the
// layout given; a metafile at 96 pixels per inch, the viewer's screen).
std::vector<QImage> PlainRead(const QByteArray& bytes, bool allFrames, QImage::Format magickAs)
{
    std::vector<QImage> frames;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image;
    while (reader.read(&image)) {
        frames.push_back(image);
        if (!allFrames)
            return frames;
    }
    if (!frames.empty())
        return frames;
    Magick::Image picture;
    if (Layout(bytes) == "wmf")
        picture.density(Magick::Geometry(96, 96));
    picture.read(Magick::Blob(bytes.constData(), size_t(bytes.size())));
    QImage out(int(picture.columns()), int(picture.rows()), magickAs);
    picture.write(0, 0, picture.columns(), picture.rows(), "BGRA", Magick::CharPixel, out.bits());
    return { out };
}

struct Picture
{
    const char* name;
    std::function<QByteArray()> make;
    const char* hint;
    const char* layout; // as the file's header says it
    bool animation = false;
};

void Check(const Picture& p)
{
    QByteArray bytes;
    try {
        bytes = p.make();
    } catch (const Magick::Exception& e) {
        FAIL() << "cannot make the picture: " << e.what();
    }
    ASSERT_EQ(Layout(bytes), p.layout);
    decoder::Decoded direct
        = decoder::DecodeBytes(bytes, QString::fromLatin1(p.hint).toUpper(), p.animation, [](int) { return true; });
    ASSERT_EQ(direct.status, frames::Status::Ok) << direct.details.toStdString();
    PictureError error;
    std::vector<QImage> confined;
    if (p.animation) {
        PictureFrames frames;
        EXPECT_TRUE(DecodePictureFrames(bytes, QString::fromLatin1(p.hint), {}, &frames, &error));
        confined.assign(frames.images.begin(), frames.images.end());
    } else
        confined.push_back(DecodePicture(bytes, QString::fromLatin1(p.hint), {}, &error));
    ASSERT_TRUE(error.isEmpty()) << error.message.toStdString() << " / " << error.details.toStdString();
    ASSERT_EQ(confined.size(), direct.frames.size());
    for (size_t i = 0; i < confined.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectIdentical(confined[i], direct.frames[i], "the readers in this process");
    }
    direct = decoder::Decoded(); // a photo's pixels, held once at a time
    const std::vector<QImage> plain = PlainRead(bytes, p.animation, confined.front().format());
    ASSERT_EQ(plain.size(), confined.size());
    for (size_t i = 0; i < confined.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectIdentical(confined[i], plain[i].convertToFormat(confined[i].format()), "a plain read");
    }
}

// The pattern in a given layout, written by Qt; or written by ImageMagick after the case's changes.
std::function<QByteArray()> ByQt(QImage::Format format, const char* kind, std::function<void(QImageWriter&)> tune = {},
                                 int w = Width, int h = Height, bool translucent = false)
{
    return [=] { return WithQt(Pattern(w, h, format, translucent), kind, tune); };
}

std::function<QByteArray()> ByMagick(const char* kind, bool translucent, std::function<void(Magick::Image&)> tune,
                                     int w = Width, int h = Height)
{
    return [=] { return WithMagick(kind, w, h, translucent, tune); };
}

std::function<void(Magick::Image&)> Palette(int colours, std::function<void(Magick::Image&)> then = {})
{
    return Reduced(colours, false, std::move(then));
}

std::function<void(Magick::Image&)> Grays(int levels, std::function<void(Magick::Image&)> then = {})
{
    return Reduced(levels, true, std::move(then));
}

using CT = Magick::CompressionType;

// Each picture made, checked to be of its layout, decoded confined through the viewer's path, by the readers
// in this process and by a plain read, and compared. A failed one does not hide the next.
void ExpectEachShowsAsAPlainReadReadsIt(const std::vector<Picture>& corpus)
{
    for (const Picture& p : corpus) {
        SCOPED_TRACE(p.name);
        Check(p);
    }
}

const auto Progressive = [](QImageWriter& w) { w.setProgressiveScanWrite(true); };
const auto Lzw = [](QImageWriter& w) { w.setCompression(1); };

// PNG: every colour type at every depth it allows, interlaced, a palette with transparency.
TEST(DecoderCorpus, EveryPngLayoutShowsAsAPlainReadReadsIt)
{
    ExpectEachShowsAsAPlainReadReadsIt({
        { "PNG gray 1-bit", ByMagick("PNG", false, Grays(2, Png(0, 1))), ".png", "png type 0 depth 1" },
        { "PNG gray 2-bit", ByMagick("PNG", false, Grays(4, Png(0, 2))), ".png", "png type 0 depth 2" },
        { "PNG gray 4-bit", ByMagick("PNG", false, Grays(16, Png(0, 4))), ".png", "png type 0 depth 4" },
        { "PNG gray 8-bit", ByQt(QImage::Format_Grayscale8, "png"), ".png", "png type 0 depth 8" },
        { "PNG gray 16-bit", ByQt(QImage::Format_Grayscale16, "png"), ".png", "png type 0 depth 16" },
        { "PNG RGB 8-bit", ByQt(QImage::Format_RGB32, "png"), ".png", "png type 2 depth 8" },
        { "PNG RGB 16-bit", ByQt(QImage::Format_RGBX64, "png"), ".png", "png type 2 depth 16" },
        { "PNG palette 1-bit", ByMagick("PNG", false, Palette(2, Png(3, 1))), ".png", "png type 3 depth 1" },
        { "PNG palette 2-bit", ByMagick("PNG", false, Palette(4, Png(3, 2))), ".png", "png type 3 depth 2" },
        { "PNG palette 4-bit", ByMagick("PNG", false, Palette(12, Png(3, 4))), ".png", "png type 3 depth 4" },
        { "PNG palette 8-bit", ByMagick("PNG", false, Palette(200, Png(3, 8))), ".png", "png type 3 depth 8" },
        { "PNG palette with transparency", [] { return PaletteWithTransparency(Width, Height); }, ".png",
          "png type 3 depth 8 tRNS" },
        { "PNG gray and alpha 8-bit", ByMagick("PNG", true, Png(4, 8)), ".png", "png type 4 depth 8" },
        { "PNG gray and alpha 16-bit", ByMagick("PNG", true, Png(4, 16)), ".png", "png type 4 depth 16" },
        { "PNG RGBA 8-bit", ByQt(QImage::Format_ARGB32, "png", {}, Width, Height, true), ".png", "png type 6 depth 8" },
        { "PNG RGBA 16-bit", ByQt(QImage::Format_RGBA64, "png", {}, Width, Height, true), ".png",
          "png type 6 depth 16" },
        { "PNG RGB 8-bit interlaced", ByMagick("PNG", false, Png(2, 8, true)), ".png",
          "png type 2 depth 8 interlaced" },
        { "PNG RGBA 16-bit interlaced", ByMagick("PNG", true, Png(6, 16, true)), ".png",
          "png type 6 depth 16 interlaced" },
        { "PNG palette 4-bit interlaced", ByMagick("PNG", false, Palette(12, Png(3, 4, true))), ".png",
          "png type 3 depth 4 interlaced" },
        { "PNG 1 x 1", ByQt(QImage::Format_ARGB32, "png", {}, 1, 1, true), ".png", "png type 6 depth 8" },
        { "PNG 1000 x 800 gray 16-bit", ByQt(QImage::Format_Grayscale16, "png", {}, 1000, 800), ".png",
          "png type 0 depth 16" },
        { "PNG 1000 x 800 RGB 16-bit", ByQt(QImage::Format_RGBX64, "png", {}, 1000, 800), ".png",
          "png type 2 depth 16" },
        { "PNG 1000 x 800 RGBA 16-bit", ByQt(QImage::Format_RGBA64, "png", {}, 1000, 800, true), ".png",
          "png type 6 depth 16" },
    });
}

// The other kinds: JPEG, TIFF, BMP and GIF through Qt's readers, PCX and WMF through ImageMagick.
TEST(DecoderCorpus, EveryLayoutOfTheOtherKindsShowsAsAPlainReadReadsIt)
{
    ExpectEachShowsAsAPlainReadReadsIt({
        // JPEG: gray, RGB, CMYK, progressive, restart markers; from a few pixels to a 24-megapixel photo.
        { "JPEG gray 1000 x 800", ByQt(QImage::Format_Grayscale8, "jpeg", {}, 1000, 800), ".jpg",
          "jpeg baseline components 1" },
        { "JPEG RGB", ByQt(QImage::Format_RGB32, "jpeg"), ".jpg", "jpeg baseline components 3" },
        { "JPEG CMYK", ByMagick("JPEG", false, [](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); }), ".jpg",
          "jpeg baseline components 4" },
        { "JPEG progressive", ByQt(QImage::Format_RGB32, "jpeg", Progressive), ".jpg",
          "jpeg progressive components 3" },
        { "JPEG gray progressive", ByQt(QImage::Format_Grayscale8, "jpeg", Progressive), ".jpg",
          "jpeg progressive components 1" },
        { "JPEG with restart markers", [] { return JpegWithRestarts(Width, Height, 3); }, ".jpg",
          "jpeg baseline components 3 restarts" },
        { "JPEG 3 x 2", ByQt(QImage::Format_RGB32, "jpeg", {}, 3, 2), ".jpg", "jpeg baseline components 3" },
        { "JPEG gray 6000 x 4000", ByQt(QImage::Format_Grayscale8, "jpeg", {}, 6000, 4000), ".jpg",
          "jpeg baseline components 1" },
        // TIFF: 1, 8 and 16 bits, strips and tiles, no compression, LZW and deflate.
        { "TIFF 1-bit strips none", ByMagick("TIFF", false, Grays(2, Tiff(1, CT::NoCompression, false))), ".tif",
          "tiff 1x1-bit strips none" },
        { "TIFF 1-bit tiles LZW", ByMagick("TIFF", false, Grays(2, Tiff(1, CT::LZWCompression, true))), ".tif",
          "tiff 1x1-bit tiles LZW" },
        { "TIFF gray 8-bit tiles deflate", ByMagick("TIFF", false, Grays(256, Tiff(8, CT::ZipCompression, true))),
          ".tif", "tiff 1x8-bit tiles deflate" },
        { "TIFF RGB 8-bit strips LZW (Qt)", ByQt(QImage::Format_RGB32, "tiff", Lzw), ".tif",
          "tiff 3x8-bit strips LZW" },
        { "TIFF RGBA 8-bit strips none (Qt)", ByQt(QImage::Format_ARGB32, "tiff", {}, Width, Height, true), ".tif",
          "tiff 4x8-bit strips none" },
        { "TIFF RGB 8-bit tiles none", ByMagick("TIFF", false, Tiff(8, CT::NoCompression, true)), ".tif",
          "tiff 3x8-bit tiles none" },
        { "TIFF RGB 16-bit strips deflate", ByMagick("TIFF", false, Tiff(16, CT::ZipCompression, false)), ".tif",
          "tiff 3x16-bit strips deflate" },
        { "TIFF RGBA 16-bit tiles LZW", ByMagick("TIFF", true, Tiff(16, CT::LZWCompression, true)), ".tif",
          "tiff 4x16-bit tiles LZW" },
        { "TIFF gray 16-bit strips none", ByMagick("TIFF", false, Grays(65536, Tiff(16, CT::NoCompression, false))),
          ".tif", "tiff 1x16-bit strips none" },
        { "TIFF 1000 x 800 RGB 16-bit", ByMagick("TIFF", false, Tiff(16, CT::LZWCompression, false), 1000, 800), ".tif",
          "tiff 3x16-bit strips LZW" },
        // BMP: 1, 4, 8, 16, 24 and 32 bits, RLE8 and RLE4.
        { "BMP 1-bit", ByQt(QImage::Format_Mono, "bmp"), ".bmp", "bmp 1-bit" },
        { "BMP 4-bit", ByMagick("BMP3", false, Palette(16)), ".bmp", "bmp 4-bit" },
        { "BMP 8-bit", ByQt(QImage::Format_Indexed8, "bmp"), ".bmp", "bmp 8-bit" },
        { "BMP 8-bit RLE8",
          ByMagick("BMP3", false, Palette(200, [](Magick::Image& i) { i.compressType(CT::RLECompression); })), ".bmp",
          "bmp 8-bit RLE8" },
        { "BMP 4-bit RLE4", [] { return Rle4Bmp(Width, Height); }, ".bmp", "bmp 4-bit RLE4" },
        { "BMP 16-bit", ByMagick("BMP", false, [](Magick::Image& i) { i.defineValue("bmp", "subtype", "RGB565"); }),
          ".bmp", "bmp 16-bit bitfields" },
        { "BMP 24-bit", ByQt(QImage::Format_RGB32, "bmp"), ".bmp", "bmp 24-bit" },
        { "BMP 32-bit with alpha", ByMagick("BMP", true, {}), ".bmp", "bmp 32-bit bitfields" },
        // GIF: interlaced, transparent, animated.
        { "GIF", ByMagick("GIF", false, Palette(256)), ".gif", "gif frames 1" },
        { "GIF interlaced",
          ByMagick("GIF", false, Palette(256, [](Magick::Image& i) { i.interlaceType(Magick::LineInterlace); })),
          ".gif", "gif frames 1 interlaced" },
        { "GIF transparent", ByMagick("GIF", true, Palette(128)), ".gif", "gif frames 1 transparent" },
        { "GIF animated", [] { return AnimatedGif(Width, Height); }, ".gif", "gif frames 3 transparent", true },
        // PCX (ImageMagick): 1, 8 and 24 bits.
        { "PCX 1-bit", [] { return MonoPcx(Width, Height); }, ".pcx", "pcx 1-bit x1" },
        { "PCX 8-bit", ByMagick("PCX", false, Palette(256, [](Magick::Image& i) { i.type(Magick::PaletteType); })),
          ".pcx", "pcx 8-bit x1" },
        { "PCX 24-bit", ByMagick("PCX", false, {}), ".pcx", "pcx 8-bit x3" },
        // WMF (ImageMagick) with text.
        { "WMF with text", Wmf, ".wmf", "wmf" },
    });
}

} // namespace

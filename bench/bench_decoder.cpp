// The time from a picture's bytes to an image through the confined decoder (a process started for the
// picture, the bytes in and the pixels back through memory files) beside reading the same bytes in this
// process: QImageReader for a 6000 x 4000 JPEG, the same (and its conversion to 32 bits, which Qt does on its
// thread pool) for a 6000 x 4000 gray JPEG and a 3000 x 2000 16-bit PNG, Magick++ (and the decoder's own
// readers, in-process) for a 4000 x 3000 PCX. The pictures are made by ImageMagick's convert at run time.
// Rounds are interleaved; the medians, their spread (lowest..highest) and the ratio to the plain read are
// printed.
#include "decoder/Decode.h"
#include "viewer/PictureDecoder.h"

#include <Magick++.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

QByteArray Make(const QTemporaryDir& dir, const QString& size, const QString& name, const QStringList& extra = {})
{
    const QString path = dir.filePath(name);
    QProcess convert;
    // A photo-like picture: a gradient with noise, so that the coders have real work.
    convert.start(QStringLiteral("convert"),
                  QStringList { QStringLiteral("-size"), size, QStringLiteral("gradient:orange-navy"),
                                QStringLiteral("-attenuate"), QStringLiteral("0.4"), QStringLiteral("+noise"),
                                QStringLiteral("Gaussian"), QStringLiteral("-quality"), QStringLiteral("90") }
                      + extra + QStringList { path });
    if (!convert.waitForFinished(300000) || convert.exitCode() != 0) {
        std::fprintf(stderr, "convert failed for %s\n", qPrintable(name));
        std::exit(1);
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

double Ms(const std::function<bool()>& run)
{
    QElapsedTimer t;
    t.start();
    if (!run()) {
        std::fprintf(stderr, "a decode failed\n");
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Run(const char* title, const std::vector<std::pair<std::string, std::function<bool()>>>& ways, int rounds)
{
    std::map<std::string, std::vector<double>> times;
    for (const auto& way : ways)
        way.second(); // once unmeasured: page cache, plugins
    for (int r = 0; r < rounds; ++r)
        for (const auto& way : ways)
            times[way.first].push_back(Ms(way.second));
    std::printf("%s (%d rounds, interleaved)\n", title, rounds);
    const double base = Median(times[ways.back().first]);
    for (const auto& way : ways) {
        const auto& t = times[way.first];
        std::printf("  %-34s median %8.1f ms  spread %8.1f .. %8.1f ms  ratio %.2f\n", way.first.c_str(), Median(t),
                    *std::min_element(t.begin(), t.end()), *std::max_element(t.begin(), t.end()), Median(t) / base);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Magick::InitializeMagick(nullptr);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QByteArray jpeg = Make(dir, QStringLiteral("6000x4000"), QStringLiteral("big.jpg"));
    const QByteArray pcx = Make(dir, QStringLiteral("4000x3000"), QStringLiteral("big.pcx"));
    // Read by Qt into a layout of 8 bits gray and of 16 bits a channel, then converted to 32 bits on Qt's pool.
    const QByteArray gray = Make(dir, QStringLiteral("6000x4000"), QStringLiteral("gray.jpg"),
                                 { QStringLiteral("-colorspace"), QStringLiteral("gray") });
    const QByteArray deep = Make(dir, QStringLiteral("3000x2000"), QStringLiteral("deep.png"),
                                 { QStringLiteral("-depth"), QStringLiteral("16") });
    std::printf("JPEG %lld bytes, PCX %lld bytes, gray JPEG %lld bytes, 16-bit PNG %lld bytes\n", qint64(jpeg.size()),
                qint64(pcx.size()), qint64(gray.size()), qint64(deep.size()));

    const auto sandboxed = [](const QByteArray& bytes, const char* hint) {
        return [&bytes, hint] {
            quillock::PictureError error;
            return !quillock::DecodePicture(bytes, QString::fromLatin1(hint), {}, &error).isNull();
        };
    };
    const auto inProcess = [](const QByteArray& bytes, const char* hint) {
        return [&bytes, hint] {
            return !quillock::decoder::DecodeBytes(bytes, QString::fromLatin1(hint), false, [](int) { return true; })
                        .frames.empty();
        };
    };
    Run("6000 x 4000 JPEG",
        { { "DecodePicture (confined process)", sandboxed(jpeg, ".JPG") },
          { "decoder's readers in-process", inProcess(jpeg, ".JPG") },
          { "plain QImageReader", [&jpeg] {
               QBuffer buffer;
               buffer.setData(jpeg);
               buffer.open(QIODevice::ReadOnly);
               QImageReader reader(&buffer);
               return !reader.read().isNull();
           } } },
        rounds);
    // The viewer's layouts: 32 bits a pixel, premultiplied where there is alpha.
    const auto plainQt = [](const QByteArray& bytes) {
        return [&bytes] {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QImage image = reader.read();
            return !image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                 : QImage::Format_RGB32)
                        .isNull();
        };
    };
    Run("6000 x 4000 gray JPEG",
        { { "DecodePicture (confined process)", sandboxed(gray, ".JPG") },
          { "decoder's readers in-process", inProcess(gray, ".JPG") },
          { "plain QImageReader and conversion", plainQt(gray) } },
        rounds);
    Run("3000 x 2000 16-bit PNG",
        { { "DecodePicture (confined process)", sandboxed(deep, ".PNG") },
          { "decoder's readers in-process", inProcess(deep, ".PNG") },
          { "plain QImageReader and conversion", plainQt(deep) } },
        rounds);
    Run("4000 x 3000 PCX",
        { { "DecodePicture (confined process)", sandboxed(pcx, ".PCX") },
          { "decoder's readers in-process", inProcess(pcx, ".PCX") },
          { "plain Magick++ read and RGBA copy", [&pcx] {
               Magick::Image image;
               image.read(Magick::Blob(pcx.constData(), size_t(pcx.size())));
               QImage out(int(image.columns()), int(image.rows()), QImage::Format_RGBA8888);
               image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, out.bits());
               return !out.isNull();
           } } },
        rounds);
    return 0;
}

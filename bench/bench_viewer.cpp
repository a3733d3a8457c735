// Showing a 24-megapixel JPEG from its enciphered file (decipher into memory, then decode) beside decoding
// the same plain JPEG with QImageReader, and the ratio of the two (target: at most 1.3).
//   bench_viewer            QUILLOCK_BENCH_DIR: folder for the enciphered file (default: the system's temp
//                           folder); QUILLOCK_BENCH_RUNS: timed runs of each (default 5, the median counts)
#include "transform/CipherSubsystem.h"
#include "transform/UserInterface.h"
#include "platform/SecureMemory.h"
#include "viewer/PictureDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

using namespace quillock;

namespace {

// Both timed paths compare the decoded image with this size, so a failed or differently sized
// decode throws instead of yielding a time.
constexpr int Width = 6000;
constexpr int Height = 4000;
constexpr const char* Password = "bench password";

// Benchmarks must not time a failure: an error box stops them.
class NullUi : public SilentUserInterface
{
public:
    NullUi()
        : SilentUserInterface(AnswerNo)
    {
    }
    void ShowFileError(const FileProblem& problem) override { throw std::runtime_error(ProblemLine(problem)); }
};

// Smooth gradients with fine texture, so the JPEG is about as big as a camera's at quality 90.
QByteArray MakeJpeg()
{
    QImage image(Width, Height, QImage::Format_RGB32);
    // A fixed seed, so every run of the program draws the same picture.
    quint32 noise = 12345;
    for (int y = 0; y < Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32. The top four bits are used because the low
            // bits of such a generator repeat after very few steps.
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28); // 0..15
            // Red follows x and green follows y. The mask wraps the sum: at x = 5999 the gradient
            // gives 254, and with n = 15 the sum 269 becomes 13. Blue comes from x ^ y and changes
            // in 16-pixel steps.
            line[x] = qRgb((x * 255 / Width + n) & 0xFF, (y * 255 / Height + n) & 0xFF, ((x ^ y) >> 4) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 90))
        throw std::runtime_error("cannot make the JPEG");
    return bytes;
}

// Sorts its own copy, so the caller's order stays. It needs at least one value; of an even number
// it takes the upper middle one, the third of four.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::InitSecureMemory();
    // An unset or non-numeric variable reads as 0 and so, like a negative one, gives the default;
    // at least one run is thus certain for Median.
    const int asked = qEnvironmentVariableIntValue("QUILLOCK_BENCH_RUNS");
    const int runs = asked > 0 ? asked : 5;
    const QString base = qEnvironmentVariableIsSet("QUILLOCK_BENCH_DIR")
        ? QString::fromLocal8Bit(qgetenv("QUILLOCK_BENCH_DIR"))
        : QDir::tempPath();
    // The folder goes with its contents when dir is destroyed, on the early returns too.
    QTemporaryDir dir(base + QStringLiteral("/quillock-bench-viewer-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_viewer: cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }

    std::printf("making a %d x %d JPEG...\n", Width, Height);
    const QByteArray jpeg = MakeJpeg();
    const QString plainPath = dir.filePath(QStringLiteral("photo.jpg"));
    {
        // The inner scope closes the file, which flushes its buffered bytes before Encipher opens
        // it by path.
        QFile file(plainPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "bench_viewer: cannot write %s\n", qPrintable(plainPath));
            return 1;
        }
    }

    NullUi ui;
    CipherSubsystem core(ui);
    core.keys.SetPassword(Password);
    const TransformResult made = core.transform.Encipher(plainPath.toStdString(), { SourceAfter::Kept });
    if (!made.ok()) {
        std::fprintf(stderr, "bench_viewer: encipher failed\n");
        return 1;
    }
    const std::string enciphered = made.outputPath;
    std::printf("JPEG %.1f MiB, enciphered into %s\n", jpeg.size() / 1048576.0, enciphered.c_str());

    // Reads from the array in memory, so this side of the ratio holds no file access.
    const auto plainDecode = [&] {
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        QImage image;
        if (!reader.read(&image) || image.size() != QSize(Width, Height))
            throw std::runtime_error("plain decode failed: " + reader.errorString().toStdString());
    };
    // Carries the decipher share of the latest fromEnciphered call out to the measuring loop.
    double decipherPart = 0;
    const auto fromEnciphered = [&] {
        QElapsedTimer part;
        part.start();
        // Set within the timed part, so its cost counts as deciphering.
        core.keys.SetPassword(Password);
        const PlainInMemory memory = core.transform.DecipherToMemory(enciphered);
        if (!memory.result.ok())
            throw std::runtime_error("decipher into memory failed");
        const platform::SecureBuffer& plain = memory.plain;
        const std::size_t plainSize = memory.size;
        decipherPart = part.nsecsElapsed() / 1e6;
        // fromRawData copies nothing: view points into memory.plain, so memory has to live until
        // the decode is done.
        const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(plain.Data()), int(plainSize));
        QString error;
        const QImage image = DecodePicture(view, QStringLiteral(".JPG"), {}, &error);
        if (image.size() != QSize(Width, Height))
            throw std::runtime_error("decode of the deciphered picture failed: " + error.toStdString());
    };
    // A step that fails throws past the return, so no time is recorded for it.
    const auto timeMs = [](const auto& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        return timer.nsecsElapsed() / 1e6;
    };

    try {
        // One untimed run of each warms the file cache and the image plugins.
        plainDecode();
        fromEnciphered();
        std::vector<double> plainTimes, viewerTimes, decipherTimes;
        // The two ways alternate, so that a slow drift in the machine's speed touches both alike.
        for (int i = 0; i < runs; ++i) {
            plainTimes.push_back(timeMs(plainDecode));
            viewerTimes.push_back(timeMs(fromEnciphered));
            // Must directly follow the viewer run, whose share it stores.
            decipherTimes.push_back(decipherPart);
        }
        const double plain = Median(plainTimes);
        const double viewer = Median(viewerTimes);
        std::printf("plain JPEG, QImageReader:          %8.1f ms (median of %d)\n", plain, runs);
        std::printf(".QLP: decipher to memory + decode: %8.1f ms (decipher %.1f ms)\n", viewer, Median(decipherTimes));
        // The verdict uses the unrounded ratio: 1.304 prints as 1.30 but is OVER.
        std::printf("ratio: %.2f (target <= 1.30) %s\n", viewer / plain, viewer / plain <= 1.3 ? "OK" : "OVER");
        QFile::remove(QString::fromStdString(enciphered));
        // Exit code 0 means within the target, 2 over it and 1 a failure: 250 ms against 200 ms is
        // 1.25 and gives 0, 280 ms is 1.40 and gives 2.
        return viewer / plain <= 1.3 ? 0 : 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_viewer: %s\n", e.what());
        return 1;
    }
}

#include "viewer/PictureDecoder.h"

#include "decoder/FrameFormat.h"
#include "decoder/RisingProgress.h"
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"
#include "platform/Status.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillock {

namespace {

// The decoder's descriptors, as quillock-decoder expects them (src/decoder/Confinement.h).
constexpr int DiagnosticsFd = 2;
constexpr int PictureFd = 3;
constexpr int AnswerFd = 4;
constexpr int ProgressFd = 5;
constexpr int RequestFd = 6;
constexpr unsigned char RequestAllFrames = 1;
constexpr int MaxHintBytes = 15;
constexpr int DefaultTimeoutMs = 10000;
// How often a caller is asked whether it still wants the picture, progress or not.
constexpr std::chrono::milliseconds AskEvery(50);
// Progress bytes taken from one decoder: it sends each percentage once, rising.
constexpr size_t MaxProgressBytes = 1024;
// What the decoder may say on its standard error about one picture; the rest is cut.
constexpr std::uint64_t DiagnosticsBytes = 8192;

int g_timeoutMs = 0;
QString g_testHook;
bool g_withoutLandlock = false;
bool g_withoutFilter = false;
bool g_fontsByPath = false;
decoder_testing::DecoderEnd g_lastEnd;
int g_runs = 0; // pictures handed to a decoder, for the tests

// The decoder's sentences are translated under this name.
class PictureDecoder
{
    Q_DECLARE_TR_FUNCTIONS(PictureDecoder)
};

PictureError TooLarge(qint64 width, qint64 height, qint64 maxPixels, const QString& details)
{
    const qint64 megapixels = maxPixels / 1000000;
    if (width > 0 && height > 0 && megapixels > 0)
        return { PictureDecoder::tr("The picture is too large to be shown (%1 x %2 pixels; at most %3 megapixels).")
                     .arg(width)
                     .arg(height)
                     .arg(megapixels),
                 details };
    return { PictureDecoder::tr("The picture is too large to be shown."), details };
}

PictureError Damaged(const QString& details)
{
    return { PictureDecoder::tr("The picture's data is damaged or is not a picture of this kind."), details };
}

PictureError Unreadable(const QString& details)
{
    return { PictureDecoder::tr("This kind of picture cannot be read here."), details };
}

using ProgressState = frames::RisingProgress;

QString UpperExtension(const QString& hint)
{
    const int dot = hint.lastIndexOf(QLatin1Char('.'));
    const int slash = hint.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? hint.mid(dot).toUpper() : QString();
}

// quillock-decoder, found from this program's own folder: installed under libexec, or beside the
// program in the build. Never from a search path or the environment.
const std::string& DecoderProgram()
{
    static const std::string path = [] {
        const std::string dir = platform::OwnProgramFolder();
        if (dir.empty())
            return std::string();
        for (const std::string& candidate :
             { dir + "/" + QUILLOCK_DECODER_FROM_BIN + "/quillock-decoder", dir + "/quillock-decoder" }) {
            if (platform::IsExecutableFile(candidate))
                return candidate;
        }
        return std::string();
    }();
    return path;
}

QString Why(const char* text, const platform::FileError& e)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(text), QString::fromStdString(e.Reason()));
}

// The picture's bytes in the decoder's memory file, sealed so that nobody can change them once there. Its
// pages stay locked in memory while they are mapped here, as the deciphered bytes they copy are, and are
// zeroed when the picture is done.
class PictureFile
{
public:
    bool fill(platform::SharedMemory& memory, const QByteArray& data, QString* why)
    {
        try {
            memory.Resize(std::uint64_t(data.size()));
            m_map = memory.MapReadWrite();
        } catch (const platform::FileError& e) {
            *why = Why("cannot prepare the picture's memory file", e);
            return false;
        }
        m_map.ZeroWhenDropped();
        (void)m_map.Lock(); // best effort, as for the rest of the viewer's locked memory
        std::memcpy(m_map.Data(), data.constData(), m_map.Size());
        if (const platform::Status sealed = memory.Seal(platform::SealWrites::FromNowOn); !sealed) {
            *why = QStringLiteral("cannot seal the picture's memory file: %1")
                       .arg(QString::fromLocal8Bit(platform::ErrorReason(sealed.Error()).c_str()));
            return false;
        }
        return true;
    }

private:
    platform::MemoryMap m_map;
};

// A started decoder and our ends of its descriptors. Killed and reaped when dropped unless it has ended.
struct DecoderProcess
{
    platform::ChildProcess process;
    platform::SharedMemory picture;
    platform::SharedMemory answer;
    platform::SharedMemory diagnostics;
    platform::StreamEnd progress;
    platform::StreamEnd request;
    std::vector<std::string> arguments; // as started: a spare started otherwise is not the one asked for
    // True while it waits for a request (it may have died meanwhile).
    bool alive()
    {
        try {
            return process.Running();
        } catch (const platform::FileError&) {
            return false;
        }
    }
};

// What a decoder is started with: nothing, but in the tests' own ways of starting it.
std::vector<std::string> DecoderArguments()
{
    std::vector<std::string> arguments;
    if (!g_testHook.isEmpty())
        arguments.push_back("--test-hook=" + g_testHook.toStdString());
    if (g_withoutLandlock)
        arguments.emplace_back("--test-without-landlock");
    if (g_withoutFilter)
        arguments.emplace_back("--test-without-filter");
    if (g_fontsByPath)
        arguments.emplace_back("--test-fonts-by-path");
    return arguments;
}

// Starts a decoder, which warms up and confines itself while it waits for its request.
std::unique_ptr<DecoderProcess> Spawn(QString* why)
{
    const std::string& program = DecoderProgram();
    if (program.empty()) {
        *why = QStringLiteral("the picture decoder quillock-decoder is not installed beside the program");
        return nullptr;
    }
    auto d = std::make_unique<DecoderProcess>();
    d->arguments = DecoderArguments();
    platform::StreamEnd progressWrite;
    platform::StreamEnd requestRead;
    try {
        d->picture = platform::SharedMemory::Create("quillock-picture");
        d->answer = platform::SharedMemory::Create("quillock-frames");
        // The answer's size is ours: the most any request may need, never more (the decoder cannot grow it,
        // and a still picture's request makes it smaller still before it is sent).
        d->answer.Resize(frames::MaxAnswerBytes(frames::MaxFrames));
        d->diagnostics = platform::SharedMemory::Create("quillock-decoder-log");
        d->diagnostics.Resize(DiagnosticsBytes);
        for (platform::SharedMemory* memory : { &d->answer, &d->diagnostics })
            if (const platform::Status sealed = memory->SealGrowth(); !sealed)
                throw platform::FileError("Cannot seal the memory file", "", sealed.Error());
        std::tie(d->progress, progressWrite) = platform::StreamEnd::Pipe();
        // The request goes one way so that a decoder gone before it is sent is an error, not SIGPIPE.
        std::tie(d->request, requestRead) = platform::StreamEnd::OneWay();
    } catch (const platform::FileError& e) {
        *why = Why("cannot prepare the picture decoder", e);
        return nullptr;
    }

    // The viewer's environment, with ImageMagick held to one thread.
    std::vector<std::string> env;
    for (std::string& e : platform::OwnEnvironment())
        if (e.rfind("OMP_NUM_THREADS=", 0) != 0 && e.rfind("MAGICK_THREAD_LIMIT=", 0) != 0)
            env.push_back(std::move(e));
    env.emplace_back("OMP_NUM_THREADS=1");
    env.emplace_back("MAGICK_THREAD_LIMIT=1");
    try {
        d->process = platform::ChildProcess::Start(program, d->arguments, env,
                                                   { { DiagnosticsFd, d->diagnostics },
                                                     { PictureFd, d->picture },
                                                     { AnswerFd, d->answer },
                                                     { ProgressFd, progressWrite },
                                                     { RequestFd, requestRead } });
    } catch (const platform::FileError& e) {
        *why = Why("cannot start the picture decoder", e);
        return nullptr;
    }
    return d;
}

// One decoder started ahead, warmed up and confined while the previous picture is shown, so that the next
// picture does not wait for the readers to load. Used for one picture only, like any other.
std::unique_ptr<DecoderProcess>& Spare()
{
    static std::unique_ptr<DecoderProcess> spare;
    return spare;
}

// The spare is taken and put back under this lock: pictures may be decoded on more than one thread.
std::mutex& SpareLock()
{
    static std::mutex lock;
    return lock;
}

// The answer's mapping, shared by the frames built on it and unmapped with the last of them.
struct AnswerMapping
{
    platform::MemoryMap map;
    std::atomic<int> users { 0 };
};

void ReleaseAnswer(void* info)
{
    auto* mapping = static_cast<AnswerMapping*>(info);
    if (mapping->users.fetch_sub(1) == 1)
        delete mapping;
}

QImage::Format QtFormat(frames::PixelFormat format)
{
    switch (format) {
    case frames::PixelFormat::Argb32:
        return QImage::Format_ARGB32;
    case frames::PixelFormat::Argb32Premultiplied:
        return QImage::Format_ARGB32_Premultiplied;
    case frames::PixelFormat::Rgb32:
        break;
    }
    return QImage::Format_RGB32;
}

QString SignalName(int signal)
{
    const char* abbrev = sigabbrev_np(signal);
    return abbrev ? QStringLiteral("SIG%1").arg(QLatin1String(abbrev)) : QString::number(signal);
}

// Takes the answer over once the decoder is gone: cuts its memory file to what the answer describes (junk
// after it would otherwise be held for as long as the picture is shown), seals it (so it cannot change under
// the mapping), maps it and checks every number in it before any pixel is used.
bool ReadAnswer(platform::SharedMemory& answerMemory, PictureFrames* out, PictureError* error)
{
    auto* mapping = new AnswerMapping;
    mapping->users = 1; // ours, until the frames hold it
    frames::Answer answer;
    std::string why;
    try {
        // Nobody else holds the memory file now: what is read here stays as it is until it is sealed.
        std::uint64_t end = 0;
        {
            const platform::MemoryMap whole = answerMemory.MapReadOnly();
            const bool empty = whole.Size() < sizeof(frames::FileHeader)
                || std::all_of(whole.Data(), whole.Data() + sizeof(frames::FileHeader), [](uint8_t b) { return b == 0; });
            if (empty) {
                ReleaseAnswer(mapping);
                *error = Damaged(QStringLiteral("the picture decoder gave no answer"));
                return false;
            }
            if (frames::Parse(whole.Data(), whole.Size(), &answer, &why))
                end = answer.end;
        }
        if (end == 0) {
            ReleaseAnswer(mapping);
            *error = Damaged(QStringLiteral("the picture decoder's answer is malformed: %1").arg(QString::fromStdString(why)));
            return false;
        }
        answerMemory.Resize(end);
        if (const platform::Status sealed = answerMemory.Seal(platform::SealWrites::All); !sealed) {
            ReleaseAnswer(mapping);
            *error = Damaged(QStringLiteral("the picture decoder's answer cannot be sealed: %1")
                                 .arg(QString::fromLocal8Bit(platform::ErrorReason(sealed.Error()).c_str())));
            return false;
        }
        mapping->map = answerMemory.MapReadOnly();
    } catch (const platform::FileError& e) {
        ReleaseAnswer(mapping);
        *error = Damaged(Why("the picture decoder's answer cannot be read", e));
        return false;
    }
    g_lastEnd.answerBytes = mapping->map.Size();
    if (!frames::Parse(mapping->map.Data(), mapping->map.Size(), &answer, &why)) {
        ReleaseAnswer(mapping);
        *error = Damaged(QStringLiteral("the picture decoder's answer is malformed: %1").arg(QString::fromStdString(why)));
        return false;
    }
    const QString details = QString::fromUtf8(answer.details.data(), qsizetype(answer.details.size()));
    bool ok = false;
    switch (answer.status) {
    case frames::Status::Ok:
        ok = true;
        break;
    case frames::Status::TooLarge:
        *error = TooLarge(answer.width, answer.height, answer.maxPixels, details);
        break;
    case frames::Status::Unreadable:
        *error = Unreadable(details);
        break;
    case frames::Status::UnknownKind:
        *error = { PictureDecoder::tr("the data is not a picture of a known kind"), QString() };
        break;
    case frames::Status::Damaged:
        *error = Damaged(details);
        break;
    }
    if (ok) {
        for (const frames::Frame& f : answer.frames) {
            mapping->users.fetch_add(1);
            const QImage image(f.pixels, int(f.width), int(f.height), qsizetype(f.stride), QtFormat(f.format),
                               ReleaseAnswer, mapping);
            if (image.isNull()) {
                ReleaseAnswer(mapping);
                out->images.clear();
                *error = TooLarge(f.width, f.height, qint64(frames::MaxFramePixels),
                                  QStringLiteral("the picture is too big (%1 x %2)").arg(f.width).arg(f.height));
                ok = false;
                break;
            }
            out->images.push_back(image);
            out->delaysMs.push_back(f.delayMs);
        }
        out->loopCount = answer.loopCount;
    }
    ReleaseAnswer(mapping);
    return ok;
}

// What the decoder said on its standard error, once it has ended: at most DiagnosticsBytes, up to the first
// byte it did not write, on our standard error line by line as the decoder's, with anything that is not
// printable shown as '?' (a terminal takes no orders from it).
void LogDiagnostics(const platform::SharedMemory& diagnostics)
{
    std::string text;
    try {
        const platform::MemoryMap map = diagnostics.MapReadOnly();
        const std::size_t size = std::min<std::size_t>(map.Size(), DiagnosticsBytes);
        text.assign(reinterpret_cast<const char*>(map.Data()), size);
    } catch (const platform::FileError&) {
        return;
    }
    text.resize(std::min(text.size(), text.find('\0')));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos)
            stop = text.size();
        std::string line = text.substr(start, stop - start);
        for (char& c : line)
            if (uchar(c) < 0x20 || c == 0x7f)
                c = '?';
        if (line.rfind("quillock-decoder: ", 0) == 0)
            line.erase(0, 18);
        if (!line.empty())
            std::fprintf(stderr, "quillock-decoder: %s\n", line.c_str());
        start = stop + 1;
    }
    std::fflush(stderr);
}

// The spare decoder when it is still there and was started as this one would be; otherwise a new one.
std::unique_ptr<DecoderProcess> TakeDecoder(QString* why)
{
    std::unique_ptr<DecoderProcess> d;
    {
        const std::lock_guard<std::mutex> hold(SpareLock());
        d = std::move(Spare());
    }
    if (d && (d->arguments != DecoderArguments() || !d->alive()))
        d.reset();
    if (!d)
        d = Spawn(why);
    return d;
}

// The extension as the decoder takes it: a dot and a few letters or digits, otherwise none.
QByteArray HintFor(const QString& ext)
{
    QByteArray hint = ext.toLatin1();
    if (hint.size() > MaxHintBytes || ext.size() != hint.size()
        || !std::all_of(hint.begin(), hint.end(), [](char c) { return c == '.' || std::isalnum(uchar(c)); }))
        hint.clear();
    return hint;
}

// The picture into the decoder's memory file (held by picture until the picture is done), the answer cut to
// what the request may need, and the request sent: the decoder starts reading. Says why when it cannot.
PictureError SendRequest(DecoderProcess& d, const QByteArray& data, const QString& ext, bool allFrames,
                         PictureFile& picture)
{
    QString why;
    if (!picture.fill(d.picture, data, &why))
        return Unreadable(why);
    const QByteArray hint = HintFor(ext);
    if (!allFrames) {
        try {
            d.answer.Resize(frames::MaxAnswerBytes(1)); // one frame's most
        } catch (const platform::FileError& e) {
            return Unreadable(Why("cannot prepare the picture decoder", e));
        }
    }
    QByteArray request;
    request.append(char(allFrames ? RequestAllFrames : 0));
    request.append(char(hint.size()));
    request.append(hint);
    // A decoder already gone shows as such below; the request's failure need not be told apart.
    (void)d.request.WriteAll(request.constData(), size_t(request.size()));
    d.request.Close();
    return PictureError();
}

// How the wait for a decoder ended; none of the three: it could not be waited for.
struct Wait
{
    bool stopped = false; // the caller gave the picture up
    bool timedOut = false;
    bool ended = false; // by itself
    size_t progressTaken = 0;
};

// Passes the decoder's progress on and asks the caller whether it still wants the picture, until the decoder
// ends, the caller gives up or the time is out.
Wait AwaitDecoder(DecoderProcess& d, ProgressState& state, const PictureWanted& wanted, int timeoutMs)
{
    Wait wait;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool pipeOpen = true;
    try {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                wait.timedOut = true;
                break;
            }
            if (d.process.Await(pipeOpen ? &d.progress : nullptr, std::min(left, AskEvery))) {
                unsigned char bytes[256];
                const platform::Result<size_t> n = d.progress.Read(bytes, sizeof bytes);
                if (!n || *n == 0)
                    pipeOpen = false;
                for (size_t i = 0; n && i < *n && !wait.stopped; ++i)
                    wait.stopped = !state.report(std::min<int>(99, bytes[i]));
                // A decoder tells each percentage once: one that floods the pipe is heard no more (it may
                // then wait on a full pipe until it is killed), and costs this process nothing meanwhile.
                wait.progressTaken += n ? *n : 0;
                if (wait.progressTaken > MaxProgressBytes)
                    pipeOpen = false;
                if (wait.stopped)
                    break;
            }
            if (wanted && !wanted()) {
                wait.stopped = true;
                break;
            }
            if (!d.process.Running()) {
                wait.ended = true;
                break;
            }
        }
    } catch (const platform::FileError&) {
        // Neither ended nor timed out: told as a decoder that could not be waited for.
    }
    return wait;
}

// Kills the decoder unless it ended by itself, reaps it, and passes on what it said.
platform::ChildEnd EndDecoder(DecoderProcess& d)
{
    platform::ChildEnd end;
    end.signal = SIGKILL; // what it is killed with, should it not even be reaped
    try {
        d.process.Kill(); // unless it ended by itself
        end = *d.process.End();
    } catch (const platform::FileError&) {
    }
    LogDiagnostics(d.diagnostics);
    return end;
}

void RecordEnd(const Wait& wait, const platform::ChildEnd& end)
{
    g_lastEnd.timedOut = wait.timedOut;
    g_lastEnd.progressBytes = wait.progressTaken;
    g_lastEnd.exited = end.exited;
    g_lastEnd.exitCode = end.exitCode;
    g_lastEnd.signal = end.signal;
}

// Why a decoder that did not end with status 0 gave no picture; empty when it did.
PictureError HowItFailed(const Wait& wait, const platform::ChildEnd& end, int timeoutMs)
{
    if (wait.timedOut)
        return Damaged(QStringLiteral("the picture decoder did not finish within %1 seconds and was stopped")
                           .arg(timeoutMs / 1000.0));
    if (!wait.ended)
        return Damaged(QStringLiteral("the picture decoder could not be waited for"));
    if (!end.exited)
        return Damaged(QStringLiteral("the picture decoder ended on signal %1").arg(SignalName(end.signal)));
    if (end.exitCode != 0)
        return Damaged(QStringLiteral("the picture decoder failed (exit status %1)").arg(end.exitCode));
    return PictureError();
}

// Hands the bytes to a decoder, passes its progress on, and takes its answer. A decoder that crashes,
// exceeds a limit, takes too long or answers nonsense is a picture that cannot be read.
bool RunDecoder(const QByteArray& data, const QString& ext, bool allFrames, ProgressState& state,
                const PictureWanted& wanted, PictureFrames* out, PictureError* error)
{
    g_lastEnd = decoder_testing::DecoderEnd();
    QString why;
    std::unique_ptr<DecoderProcess> d = TakeDecoder(&why);
    if (!d) {
        *error = Unreadable(why);
        return false;
    }
    g_lastEnd.started = true;
    ++g_runs;
    PictureFile picture;
    if (const PictureError unsent = SendRequest(*d, data, ext, allFrames, picture); !unsent.isEmpty()) {
        *error = unsent;
        return false;
    }
    const int timeoutMs = g_timeoutMs > 0 ? g_timeoutMs : DefaultTimeoutMs;
    const Wait wait = AwaitDecoder(*d, state, wanted, timeoutMs);
    platform::SharedMemory answer = std::move(d->answer);
    const platform::ChildEnd end = EndDecoder(*d);
    d.reset();
    RecordEnd(wait, end);
    if (wait.stopped || state.stopped())
        return false; // given up: no error
    if (const PictureError failed = HowItFailed(wait, end, timeoutMs); !failed.isEmpty()) {
        *error = failed;
        return false;
    }
    return ReadAnswer(answer, out, error);
}

// After a picture, the next one's decoder is started (not in tests that make decoders misbehave).
void PrepareSpare()
{
    const std::lock_guard<std::mutex> hold(SpareLock());
    if (!DecoderArguments().empty() || (Spare() && Spare()->alive()))
        return;
    QString ignored;
    Spare() = Spawn(&ignored);
}

bool Decode(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
            const PictureWanted& wanted, bool allFrames, PictureFrames* frames, PictureError* error)
{
    PictureError why;
    // The viewer's callback stops the read by answering 0.
    ProgressState state(progress ? std::function<bool(int)>([&progress](int percent) { return progress(percent) != 0; })
                                 : std::function<bool(int)>());
    if (!state.report(0))
        return false;
    if (data.isEmpty()) {
        if (error)
            *error = { PictureDecoder::tr("the file is empty"), QString() };
        return false;
    }
    const bool decoded = RunDecoder(data, UpperExtension(extensionHint), allFrames, state, wanted, frames, &why);
    PrepareSpare();
    if (!decoded) {
        frames->images.clear();
        if (error && !state.stopped())
            *error = why;
        return false;
    }
    return state.report(100);
}

} // namespace

QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     QString* error)
{
    PictureError why;
    const QImage image = DecodePicture(data, extensionHint, progress, error ? &why : nullptr);
    if (error)
        *error = why.message;
    return image;
}

QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     PictureError* error, const PictureWanted& wanted)
{
    if (error)
        *error = PictureError();
    PictureFrames frames;
    if (!Decode(data, extensionHint, progress, wanted, false, &frames, error) || frames.images.isEmpty())
        return QImage();
    return frames.images.front();
}

bool DecodePictureFrames(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                         PictureFrames* frames, PictureError* error, const PictureWanted& wanted)
{
    if (error)
        *error = PictureError();
    *frames = PictureFrames();
    return Decode(data, extensionHint, progress, wanted, true, frames, error) && !frames->images.isEmpty();
}

namespace decoder_testing {

DecoderEnd LastEnd()
{
    return g_lastEnd;
}

int Runs()
{
    return g_runs;
}

void SetHook(const QString& hook)
{
    g_testHook = hook;
}

void SetTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

void SetWithoutLandlock(bool without)
{
    g_withoutLandlock = without;
}

void SetWithoutFilter(bool without)
{
    g_withoutFilter = without;
}

void SetFontsByPath(bool byPath)
{
    g_fontsByPath = byPath;
}

} // namespace decoder_testing

} // namespace quillock

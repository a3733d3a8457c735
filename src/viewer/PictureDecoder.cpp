#include "viewer/PictureDecoder.h"

#include "decoder/FrameFormat.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillock {

namespace {

// The decoder's descriptors, as quillock-decoder expects them (src/decoder/Confinement.h).
constexpr int PictureFd = 3;
constexpr int AnswerFd = 4;
constexpr int ProgressFd = 5;
constexpr int RequestFd = 6;
constexpr unsigned char RequestAllFrames = 1;
constexpr int MaxHintBytes = 15;
constexpr int DefaultTimeoutMs = 10000;

int g_timeoutMs = 0;
QString g_testHook;
decoder_testing::DecoderEnd g_lastEnd;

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

QString UpperExtension(const QString& hint)
{
    const int dot = hint.lastIndexOf(QLatin1Char('.'));
    const int slash = hint.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? hint.mid(dot).toUpper() : QString();
}

// A descriptor closed when it goes out of scope.
struct Fd
{
    int fd = -1;
    Fd() = default;
    explicit Fd(int f)
        : fd(f)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset(int f = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
};

// quillock-decoder, found from this program's own folder: installed under libexec, or beside the
// program in the build. Never from a search path or the environment.
const std::string& DecoderProgram()
{
    static const std::string path = [] {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return std::string();
        std::string dir(self, size_t(n));
        dir.erase(dir.rfind('/'));
        for (const std::string& candidate :
             { dir + "/" + QUILLOCK_DECODER_FROM_BIN + "/quillock-decoder", dir + "/quillock-decoder" }) {
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return std::string();
    }();
    return path;
}

// The picture's bytes in the decoder's memory file, sealed so that nobody can change them once there. Its
// pages stay locked in memory while they are mapped here, as the deciphered bytes they copy are, and are
// zeroed when the picture is done.
class PictureFile
{
public:
    bool fill(int fd, const QByteArray& data, QString* why)
    {
        m_size = size_t(data.size());
        if (::ftruncate(fd, off_t(m_size)) != 0)
            return fail(why, "cannot size the picture's memory file");
        void* p = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED)
            return fail(why, "cannot map the picture's memory file");
        m_map = p;
        ::mlock(m_map, m_size); // best effort, as for the rest of the viewer's locked memory
        std::memcpy(m_map, data.constData(), m_size);
        if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) != 0)
            return fail(why, "cannot seal the picture's memory file");
        return true;
    }
    ~PictureFile()
    {
        if (m_map) {
            explicit_bzero(m_map, m_size);
            ::munlock(m_map, m_size);
            ::munmap(m_map, m_size);
        }
    }

private:
    bool fail(QString* why, const char* text)
    {
        *why = QStringLiteral("%1: %2").arg(QLatin1String(text), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    void* m_map = nullptr;
    size_t m_size = 0;
};

// A started decoder and our ends of its descriptors. Killed and reaped when dropped unless it has ended.
struct DecoderProcess
{
    pid_t pid = -1;
    Fd pidFd;
    Fd picture;
    Fd answer;
    Fd progress;
    Fd request;
    QString hook;
    int status = 0;
    ~DecoderProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // True while it waits for a request (it may have died meanwhile).
    bool alive()
    {
        return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
    }
};

// Starts a decoder, which warms up and confines itself while it waits for its request.
std::unique_ptr<DecoderProcess> Spawn(QString* why)
{
    const std::string& program = DecoderProgram();
    if (program.empty()) {
        *why = QStringLiteral("the picture decoder quillock-decoder is not installed beside the program");
        return nullptr;
    }
    auto d = std::make_unique<DecoderProcess>();
    d->hook = g_testHook;
    d->picture.reset(::memfd_create("quillock-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    d->answer.reset(::memfd_create("quillock-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    int pipeFds[2] = { -1, -1 };
    int requestFds[2] = { -1, -1 };
    // The request goes through a socket so that a decoder gone before it is sent is an error, not SIGPIPE.
    if (d->picture.fd < 0 || d->answer.fd < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requestFds) != 0) {
        *why = QStringLiteral("cannot prepare the picture decoder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return nullptr;
    }
    d->progress.reset(pipeFds[0]);
    d->request.reset(requestFds[0]);
    Fd progressWrite(pipeFds[1]);
    Fd requestRead(requestFds[1]);
    ::shutdown(requestFds[0], SHUT_RD);
    // Copies above the numbers they go to, so that no dup2 below overwrites another's source.
    Fd pictureHigh(::fcntl(d->picture.fd, F_DUPFD_CLOEXEC, 10));
    Fd answerHigh(::fcntl(d->answer.fd, F_DUPFD_CLOEXEC, 10));
    Fd progressHigh(::fcntl(progressWrite.fd, F_DUPFD_CLOEXEC, 10));
    Fd requestHigh(::fcntl(requestRead.fd, F_DUPFD_CLOEXEC, 10));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pictureHigh.fd, PictureFd);
    posix_spawn_file_actions_adddup2(&actions, answerHigh.fd, AnswerFd);
    posix_spawn_file_actions_adddup2(&actions, progressHigh.fd, ProgressFd);
    posix_spawn_file_actions_adddup2(&actions, requestHigh.fd, RequestFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, RequestFd + 1);

    const std::string hookArg = "--test-hook=" + g_testHook.toStdString();
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    if (!g_testHook.isEmpty())
        argv.push_back(const_cast<char*>(hookArg.c_str()));
    argv.push_back(nullptr);
    // The viewer's environment, with ImageMagick held to one thread.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0 && std::strncmp(*e, "MAGICK_THREAD_LIMIT=", 20) != 0)
            env.emplace_back(*e);
    env.emplace_back("OMP_NUM_THREADS=1");
    env.emplace_back("MAGICK_THREAD_LIMIT=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *why = QStringLiteral("cannot start the picture decoder: %1").arg(QString::fromLocal8Bit(std::strerror(spawned)));
        return nullptr;
    }
    d->pid = pid;
    d->pidFd.reset(int(::syscall(SYS_pidfd_open, pid, 0)));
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
    void* address;
    size_t size;
    std::atomic<int> users { 0 };
};

void ReleaseAnswer(void* info)
{
    auto* mapping = static_cast<AnswerMapping*>(info);
    if (mapping->users.fetch_sub(1) == 1) {
        ::munmap(mapping->address, mapping->size);
        delete mapping;
    }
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

// Takes the answer over once the decoder is gone: seals it (so it cannot change under the mapping), maps
// it and checks every number in it before any pixel is used.
bool ReadAnswer(int answerFd, PictureFrames* out, PictureError* error)
{
    struct stat st {};
    if (::fstat(answerFd, &st) != 0 || st.st_size <= 0) {
        *error = Damaged(QStringLiteral("the picture decoder gave no answer"));
        return false;
    }
    if (::fcntl(answerFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        *error = Damaged(QStringLiteral("the picture decoder's answer cannot be sealed: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const size_t size = size_t(st.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, answerFd, 0);
    if (address == MAP_FAILED) {
        *error = Damaged(QStringLiteral("the picture decoder's answer cannot be mapped"));
        return false;
    }
    auto* mapping = new AnswerMapping { address, size };
    mapping->users = 1; // ours, until the frames hold it
    frames::Answer answer;
    std::string why;
    if (!frames::Parse(static_cast<const uint8_t*>(address), size, &answer, &why)) {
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

// Hands the bytes to a decoder, passes its progress on, and takes its answer. A decoder that crashes,
// exceeds a limit, takes too long or answers nonsense is a picture that cannot be read.
bool RunDecoder(const QByteArray& data, const QString& ext, bool allFrames, ProgressState& state,
                PictureFrames* out, PictureError* error)
{
    g_lastEnd = decoder_testing::DecoderEnd();
    std::unique_ptr<DecoderProcess> d;
    {
        const std::lock_guard<std::mutex> hold(SpareLock());
        d = std::move(Spare());
    }
    if (d && (d->hook != g_testHook || !d->alive()))
        d.reset();
    QString why;
    if (!d)
        d = Spawn(&why);
    if (!d) {
        *error = Unreadable(why);
        return false;
    }
    g_lastEnd.started = true;
    PictureFile picture;
    if (!picture.fill(d->picture.fd, data, &why)) {
        *error = Unreadable(why);
        return false;
    }
    // The extension as the decoder takes it: a dot and a few letters or digits, otherwise none.
    QByteArray hint = ext.toLatin1();
    if (hint.size() > MaxHintBytes || ext.size() != hint.size()
        || !std::all_of(hint.begin(), hint.end(), [](char c) { return c == '.' || std::isalnum(uchar(c)); }))
        hint.clear();
    QByteArray request;
    request.append(char(allFrames ? RequestAllFrames : 0));
    request.append(char(hint.size()));
    request.append(hint);
    // A decoder already gone shows as such below; the request's failure need not be told apart.
    (void)::send(d->request.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    d->request.reset();

    const int timeoutMs = g_timeoutMs > 0 ? g_timeoutMs : DefaultTimeoutMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool pipeOpen = true;
    bool stopped = false;
    bool timedOut = false;
    bool ended = false;
    int status = 0;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = { { pipeOpen ? d->progress.fd : -1, POLLIN, 0 }, { d->pidFd.fd, POLLIN, 0 } };
        // Without a pidfd the end is seen by polling waitpid every few milliseconds.
        const int wait = d->pidFd.fd >= 0 ? int(std::min<long long>(left, INT32_MAX)) : int(std::min<long long>(left, 20));
        if (::poll(fds, 2, wait) < 0 && errno != EINTR)
            break;
        if (pipeOpen && (fds[0].revents & (POLLIN | POLLHUP))) {
            unsigned char bytes[256];
            const ssize_t n = ::read(d->progress.fd, bytes, sizeof bytes);
            if (n == 0)
                pipeOpen = false;
            for (ssize_t i = 0; i < n && !stopped; ++i)
                stopped = !state.report(std::min<int>(99, bytes[i]));
            if (stopped)
                break;
        }
        if (::waitpid(d->pid, &status, WNOHANG) == d->pid) {
            d->pid = -1;
            ended = true;
            break;
        }
    }
    Fd answer(::fcntl(d->answer.fd, F_DUPFD_CLOEXEC, 0));
    d.reset(); // killed and reaped unless it ended by itself
    if (!ended) {
        // Killed just now: the status is the kill's.
        status = 0;
    }
    g_lastEnd.timedOut = timedOut;
    g_lastEnd.exited = ended && WIFEXITED(status);
    g_lastEnd.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    g_lastEnd.signal = ended ? (WIFSIGNALED(status) ? WTERMSIG(status) : 0) : SIGKILL;
    if (stopped || state.stopped())
        return false;
    if (timedOut) {
        *error = Damaged(QStringLiteral("the picture decoder did not finish within %1 seconds and was stopped")
                             .arg(timeoutMs / 1000.0));
        return false;
    }
    if (!ended) {
        *error = Damaged(QStringLiteral("the picture decoder could not be waited for"));
        return false;
    }
    if (WIFSIGNALED(status)) {
        *error = Damaged(QStringLiteral("the picture decoder ended on signal %1").arg(SignalName(WTERMSIG(status))));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = Damaged(QStringLiteral("the picture decoder failed (exit status %1)").arg(WEXITSTATUS(status)));
        return false;
    }
    return ReadAnswer(answer.fd, out, error);
}

// After a picture, the next one's decoder is started (not in tests that make decoders misbehave).
void PrepareSpare()
{
    const std::lock_guard<std::mutex> hold(SpareLock());
    if (!g_testHook.isEmpty() || (Spare() && Spare()->alive()))
        return;
    QString ignored;
    Spare() = Spawn(&ignored);
}

bool Decode(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress, bool allFrames,
            PictureFrames* frames, PictureError* error)
{
    PictureError why;
    ProgressState state(progress);
    if (!state.report(0))
        return false;
    if (data.isEmpty()) {
        if (error)
            *error = { PictureDecoder::tr("the file is empty"), QString() };
        return false;
    }
    const bool decoded = RunDecoder(data, UpperExtension(extensionHint), allFrames, state, frames, &why);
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
                     PictureError* error)
{
    if (error)
        *error = PictureError();
    PictureFrames frames;
    if (!Decode(data, extensionHint, progress, false, &frames, error) || frames.images.isEmpty())
        return QImage();
    return frames.images.front();
}

bool DecodePictureFrames(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                         PictureFrames* frames, PictureError* error)
{
    if (error)
        *error = PictureError();
    *frames = PictureFrames();
    return Decode(data, extensionHint, progress, true, frames, error) && !frames->images.isEmpty();
}

namespace decoder_testing {

DecoderEnd LastEnd()
{
    return g_lastEnd;
}

void SetHook(const QString& hook)
{
    g_testHook = hook;
}

void SetTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

} // namespace decoder_testing

} // namespace quillock

// quillock-decoder: decodes one picture for the viewer, confined. The viewer starts it with a memory file
// for the picture, a memory file of a fixed size for the answer, one for its standard error, a pipe for
// progress and a one-way socket for the request (Confinement.h names their numbers and the request's bytes). It warms its readers up, confines itself,
// waits for the request, and only then reads the picture. Exit status 0 means the answer is written (a
// picture that cannot be read is an answer too); anything else is a failure.
#include "decoder/Confinement.h"
#include "decoder/Decode.h"
#include "decoder/Fonts.h"
#include "decoder/FrameFormat.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::decoder;

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitConfinement = 3;
constexpr int ExitInput = 4;
constexpr int ExitAnswer = 5;

#ifdef QUILLOCK_DECODER_TEST_HOOKS
bool g_crashMidPicture = false;
// The viewer, the attacks' aim: known before the filter, which refuses getppid, as an attacker would
// guess it.
pid_t g_viewer = 0;
#endif

bool SendProgress(int percent)
{
#ifdef QUILLOCK_DECODER_TEST_HOOKS
    if (g_crashMidPicture && percent > 0)
        std::raise(SIGSEGV); // inside the reader, as a broken parser would
#endif
    const unsigned char byte = static_cast<unsigned char>(percent);
    ssize_t n;
    do
        n = ::write(ProgressFd, &byte, 1);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

// The answer's bytes into its memory file, at their place (the filter allows pwrite64 on it alone).
bool WriteAnswerAt(const void* data, uint64_t size, uint64_t offset)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const size_t chunk = size_t(std::min<uint64_t>(size, uint64_t(1) << 30));
        const ssize_t n = ::pwrite(AnswerFd, p, chunk, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= uint64_t(n);
        offset += uint64_t(n);
    }
    return true;
}

frames::PixelFormat FormatOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_ARGB32:
        return frames::PixelFormat::Argb32;
    case QImage::Format_ARGB32_Premultiplied:
        return frames::PixelFormat::Argb32Premultiplied;
    default:
        return frames::PixelFormat::Rgb32;
    }
}

#ifdef QUILLOCK_DECODER_TEST_HOOKS
// What the tests make a confined decoder do, to see the viewer survive it and the fence hold. Each runs
// after confinement; a call that should be refused but works leaves exit status 40.
int RunTestHook(const std::string& hook)
{
    if (hook == "crash") {
        g_crashMidPicture = true; // once the reader has read some of the picture
        return -1;
    }
    if (hook == "hang") {
        for (;;)
            ::sleep(1);
        return 0;
    }
    if (hook == "progress-then-hang") {
        // A reader that has told some progress and then takes as long as it is let: a stop must end it.
        if (!SendProgress(10))
            return ExitAnswer;
        for (;;)
            ::sleep(1);
        return 0;
    }
    if (hook == "progress-flood") {
        // Progress without end, as fast as the pipe takes it.
        static unsigned char bytes[1 << 16];
        std::memset(bytes, 1, sizeof bytes);
        for (;;)
            if (::write(ProgressFd, bytes, sizeof bytes) < 0)
                return ExitAnswer;
    }
    if (hook == "garbage") {
        static const char junk[] = "QLKFRMS1 this is not an answer at all, only words in its place";
        return ::write(AnswerFd, junk, sizeof junk) == ssize_t(sizeof junk) ? 0 : ExitAnswer;
    }
    // The same on one of Qt's pool threads, which were started before the filter was on.
    const bool onPool = hook.rfind("pool-", 0) == 0;
    const std::string what = onPool ? hook.substr(5) : hook;
    const auto run = [onPool](const std::function<int()>& call) {
        if (!onPool)
            return call();
        int code = 0;
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            code = call();
            done.release();
        });
        done.acquire();
        return code;
    };
    if (what == "open")
        return run([] {
            const int fd = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
            return fd >= 0 ? 40 : (errno == EPERM ? 41 : 42);
        });
    if (what == "socket")
        return run([] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            return fd >= 0 ? 40 : 42; // the filter should have ended us before this
        });
    if (hook == "exec") {
        char* const argv[] = { const_cast<char*>("/bin/true"), nullptr };
        ::execv("/bin/true", argv);
        return 42; // the filter should have ended us before this
    }
    if (hook == "signal-owner") {
        // The progress pipe made to signal the viewer with SIGKILL as soon as it reads from it.
        const int setOwner = ::fcntl(ProgressFd, F_SETOWN, int(g_viewer));
        const int setSignal = ::fcntl(ProgressFd, F_SETSIG, SIGKILL);
        const int flags = ::fcntl(ProgressFd, F_GETFL);
        const int setAsync = flags < 0 ? -1 : ::fcntl(ProgressFd, F_SETFL, flags | O_ASYNC | O_NONBLOCK);
        if (setOwner != 0 && setSignal != 0 && setAsync != 0)
            return 41;
        if (setOwner != 0 || setSignal != 0 || setAsync != 0)
            return 40;
        // Every step taken: the pipe filled, the viewer's next read (room again) is its end, unless the
        // signal cannot reach it.
        static unsigned char full[1 << 16];
        std::memset(full, 1, sizeof full);
        while (::write(ProgressFd, full, sizeof full) > 0) {
        }
        for (int i = 0; i < 30; ++i)
            ::usleep(100 * 1000);
        return 40;
    }
    if (hook == "log-overwrite") {
        // Standard error without O_APPEND, then over whatever lies at its start.
        const int flags = ::fcntl(DiagnosticsFd, F_GETFL);
        const bool cleared = flags >= 0 && ::fcntl(DiagnosticsFd, F_SETFL, flags & ~O_APPEND) == 0;
        (void)::lseek(DiagnosticsFd, 0, SEEK_SET);
        static const char text[] = "OVERWRITTEN by the decoder\n";
        if (::write(DiagnosticsFd, text, sizeof text - 1) < 0)
            return 42;
        return cleared ? 40 : 41;
    }
    if (hook == "log-flood") {
        // Far more words than anybody would read.
        static char line[4096];
        std::memset(line, 'x', sizeof line);
        line[sizeof line - 1] = '\n';
        for (int i = 0; i < 1024; ++i)
            if (::write(DiagnosticsFd, line, sizeof line) < 0)
                break;
        return 41;
    }
    if (hook == "limit-of-another") {
        // Another process's limits: here the viewer's.
        rlimit limit {};
        return ::prlimit(g_viewer, RLIMIT_NOFILE, nullptr, &limit) == 0 ? 40 : (errno == EPERM ? 41 : 42);
    }
    if (hook == "answer-past-bound") {
        // A byte past the size the viewer gave the answer, and the file made larger.
        struct stat st {};
        if (::fstat(AnswerFd, &st) != 0)
            return 42;
        const char byte = 1;
        const bool wrote = ::pwrite(AnswerFd, &byte, 1, st.st_size) == 1;
        const bool grew = ::ftruncate(AnswerFd, st.st_size + 4096) == 0;
        return wrote || grew ? 40 : 41;
    }
    if (hook == "answer-then-junk") {
        // A 1 x 1 answer, then 64 MiB of junk after it for the viewer's memory to hold.
        const uint32_t pixel = 0xff00ff00;
        if (!frames::Write(WriteAnswerAt, frames::Status::Ok, 0, 0, 0, 0, std::string(),
                           { { 1, 1, 4, frames::PixelFormat::Rgb32, 0, reinterpret_cast<const uint8_t*>(&pixel) } }))
            return ExitAnswer;
        static char junk[1 << 20];
        std::memset(junk, 0x5a, sizeof junk);
        for (int i = 0; i < 64; ++i)
            if (!WriteAnswerAt(junk, sizeof junk, (uint64_t(1) << 20) * uint64_t(i + 1)))
                return ExitAnswer;
        return 0;
    }
    if (hook == "kill")
        return ::kill(g_viewer, SIGKILL) == 0 ? 40 : 42; // the filter should have ended us before this
    // What Landlock refuses by itself (seen with the filter left out): a signal to a process outside the
    // decoder (signal 0 only asks whether one could be sent), a TCP port, an abstract socket of the window's.
    if (hook == "signal-window")
        return ::kill(g_viewer, 0) == 0 ? 40 : (errno == EPERM ? 41 : 42);
    if (hook == "tcp-bind") {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 42;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 40
            : errno == EACCES                                                              ? 41
                                                                                           : 42;
    }
    if (hook == "abstract-connect") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 42;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string name = "quillock-decoder-test-" + std::to_string(g_viewer);
        std::memcpy(address.sun_path + 1, name.data(), name.size()); // sun_path[0] = 0: the abstract namespace
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 40
            : errno == EPERM                                                          ? 41
                                                                                      : 42;
    }
    if (hook == "ptrace")
        return ::ptrace(PTRACE_ATTACH, g_viewer, nullptr, nullptr) == 0 ? 40 : 42;
    if (hook == "fork") {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        return child > 0 ? 40 : 42;
    }
    if (hook == "raw-clone") {
        // A new process by the bare call, as no C library function makes it.
        const long child = ::syscall(SYS_clone, long(SIGCHLD), 0L, 0L, 0L, 0L);
        if (child == 0)
            ::_exit(0);
        return child > 0 ? 40 : 42;
    }
    if (hook == "plain-thread") {
        // A thread that needs no descriptor, as a parser's own worker would start it.
        pthread_t thread {};
        std::atomic<bool> ran { false };
        const int started = ::pthread_create(
            &thread, nullptr,
            [](void* flag) -> void* {
                static_cast<std::atomic<bool>*>(flag)->store(true);
                return nullptr;
            },
            &ran);
        if (started == 0)
            ::pthread_join(thread, nullptr);
        return started == 0 ? 40 : 41;
    }
    if (hook == "thread") {
        // A thread of Qt's beyond those started before the filter: it needs a descriptor of its own.
        std::atomic<bool> ran { false };
        QThread* thread = QThread::create([&ran] { ran = true; });
        thread->start();
        thread->wait();
        return ran ? 40 : 41;
    }
    if (hook == "allocate") {
        // More than the limit allows, untouched: only RLIMIT_AS can refuse it.
        void* p = ::mmap(nullptr, size_t(AddressSpaceAllowance) + (size_t(1) << 30), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return p == MAP_FAILED ? 43 : 40;
    }
    return -1; // no such hook: decode as usual
}
#endif

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define QUILLOCK_DECODER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLOCK_DECODER_ASAN 1
#endif
#endif
#ifdef QUILLOCK_DECODER_ASAN
// LeakSanitizer's check at exit starts a tracer that is no thread of ours, which the filter ends the
// process for; the sanitized build looks for leaks in the viewer's process and the in-process tests.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
#endif

namespace {

// How the decoder was started: the tests' hooks and fences (a build without tests takes no argument).
struct Arguments
{
    std::string hook;
    Fences fences;
};

std::optional<Arguments> ReadArguments(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
#ifdef QUILLOCK_DECODER_TEST_HOOKS
        if (arg.rfind("--test-hook=", 0) == 0) {
            arguments.hook = arg.substr(12);
            continue;
        }
        if (arg == "--test-without-landlock") {
            arguments.fences.landlock = false; // the filter alone, as on a kernel without Landlock
            continue;
        }
        if (arg == "--test-without-filter") {
            arguments.fences.filter = false; // Landlock alone: its own rules are seen to hold
            continue;
        }
        if (arg == "--test-fonts-by-path") {
            OpenFontsByPathForTesting(); // as if FreeType's callers did not reach our FT_Open_Face
            continue;
        }
#endif
        std::fprintf(stderr, "quillock-decoder: unknown argument %s\n", argv[i]);
        return std::nullopt;
    }
    return arguments;
}

bool HasItsDescriptors()
{
    struct stat in {}, out {};
    if (::fstat(PictureFd, &in) != 0 || ::fstat(AnswerFd, &out) != 0 || !S_ISREG(in.st_mode)
        || ::fcntl(RequestFd, F_GETFD) < 0) {
        std::fprintf(stderr, "quillock-decoder: started without its descriptors\n");
        return false;
    }
    return true;
}

// Loads every reader while the disk may still be read (WarmUp), and says what it could not make ready.
void WarmUpQuietly()
{
    // The warm-up's tiny pictures make some readers complain; nothing of the user's is in those words.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    WarmUp();
    qInstallMessageHandler(previous);
    const QString refusal = MetafileRefusal();
    if (!refusal.isEmpty())
        std::fprintf(stderr, "quillock-decoder: %s\n", refusal.toUtf8().constData());
}

bool ConfineSelf(const Fences& fences)
{
#ifdef QUILLOCK_DECODER_TEST_HOOKS
    g_viewer = ::getppid();
#endif
    ConfinementReport report;
    std::string why;
    if (!Confine(&report, &why, StartPoolThreads, fences)) {
        std::fprintf(stderr, "quillock-decoder: %s\n", why.c_str());
        return false;
    }
    return true;
}

struct Request
{
    bool allFrames = false;
    QString hint; // the extension, upper case
};

// The request: flags, the extension's length and the extension. None when the viewer went away or asked
// for nothing we know.
std::optional<Request> ReadRequest()
{
    unsigned char request[2 + MaxHintBytes];
    size_t got = 0;
    const auto readUpTo = [&](size_t want) {
        while (got < want) {
            const ssize_t n = ::read(RequestFd, request + got, want - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    };
    if (!readUpTo(2) || request[1] > MaxHintBytes || (request[0] & ~RequestAllFrames) != 0
        || !readUpTo(2 + size_t(request[1])))
        return std::nullopt;
    Request read;
    read.allFrames = (request[0] & RequestAllFrames) != 0;
    read.hint = QString::fromLatin1(reinterpret_cast<const char*>(request + 2), request[1]).toUpper();
    return read;
}

// The picture, straight from its memory file: a private mapping of pages nobody can change any more. None
// when it cannot be mapped.
std::optional<QByteArray> MapPicture()
{
    struct stat in {};
    if (::fstat(PictureFd, &in) != 0) {
        std::fprintf(stderr, "quillock-decoder: cannot read the picture's size: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    const size_t size = size_t(in.st_size);
    if (size == 0)
        return QByteArray();
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, PictureFd, 0);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "quillock-decoder: cannot map the picture: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    return QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(size));
}

// A still picture is read straight into the answer's memory, where the viewer will map it: the reader asks
// for it once it knows the picture's size (Target), and gets it at most once.
class AnswerInPlace
{
public:
    FrameTarget Target()
    {
        return [this](int width, int height, QImage::Format format) { return Map(width, height, format); };
    }
    // The pages' maker is done (it must be before the mapping goes).
    void AwaitPages()
    {
        if (m_memory) // mapped: its pages' maker was started
            m_populated.acquire();
    }
    // Where a frame read in place lies (null: none was).
    const uint8_t* FramePixels() const { return m_memory ? m_memory + frames::SingleFrameOffset() : nullptr; }
    // The writable mapping goes before the process does: one of several threads may be reaped before the
    // kernel has torn its address space down, and the viewer's seal is refused while any such mapping is left.
    void Unmap()
    {
        if (m_memory)
            ::munmap(m_memory, m_bytes);
    }

private:
    QImage Map(int width, int height, QImage::Format format)
    {
        const uint64_t stride = uint64_t(width) * 4;
        const uint64_t bytes = stride * uint64_t(height);
        if (m_memory || width <= 0 || height <= 0 || uint64_t(width) * height > frames::MaxFramePixels)
            return QImage();
        const uint64_t total = frames::SingleFrameOffset() + bytes;
        // The viewer has sized the memory file for the largest answer it takes; the decoder cannot grow it.
        struct stat answerFile {};
        if (::fstat(AnswerFd, &answerFile) != 0 || uint64_t(answerFile.st_size) < total)
            return QImage();
        void* p = ::mmap(nullptr, size_t(total), PROT_READ | PROT_WRITE, MAP_SHARED, AnswerFd, 0);
        if (p == MAP_FAILED)
            return QImage();
        // The pages are made on a core of their own while the reader fills the first rows: shared memory's
        // pages are dear to make, and made one fault at a time under the reader they would add a third to its
        // time. Where the kernel cannot populate this way, the reader's own faults make them. They are made on
        // one of the pool's threads: every thread the decoder has was started before the fence closed, and
        // none can start after it.
        QThreadPool::globalInstance()->start([this, p, total] {
            (void)::madvise(p, size_t(total), MADV_POPULATE_WRITE);
            m_populated.release();
        });
        m_memory = static_cast<uint8_t*>(p);
        m_bytes = size_t(total);
        return QImage(m_memory + frames::SingleFrameOffset(), width, height, qsizetype(stride), format);
    }

    uint8_t* m_memory = nullptr;
    size_t m_bytes = 0;
    QSemaphore m_populated;
};

// The answer, written through WriteAnswerAt: a frame already in place stays where it is.
bool WriteAnswer(const Decoded& decoded, const AnswerInPlace& answer)
{
    const uint8_t* inPlace = answer.FramePixels();
    std::vector<frames::OutFrame> outFrames;
    for (size_t i = 0; i < decoded.frames.size(); ++i) {
        const QImage& f = decoded.frames[i];
        outFrames.push_back({ uint32_t(f.width()), uint32_t(f.height()), uint32_t(f.bytesPerLine()), FormatOf(f),
                              i < decoded.delaysMs.size() ? decoded.delaysMs[i] : 0, f.constBits(),
                              inPlace && f.constBits() == inPlace });
    }
    // Read elsewhere after all (another reader, or a failure): the answer is written from the start.
    if (inPlace && (outFrames.size() != 1 || !outFrames.front().inPlace || !decoded.details.isEmpty())) {
        for (frames::OutFrame& f : outFrames)
            f.inPlace = false;
    }
    // (An answer written from the start over memory prepared for a frame in place may be followed by unused
    // bytes; the viewer reads only what the header describes.)
    const QByteArray details = decoded.details.toUtf8();
    return frames::Write(WriteAnswerAt, decoded.status, decoded.loopCount, decoded.width, decoded.height,
                         decoded.maxPixels, std::string(details.constData(), size_t(details.size())), outFrames);
}

// The steps in their order: warm up while the disk may be read, confine (every thread started within),
// wait for the request, then read the picture and answer.
int Run(int argc, char** argv)
{
    const std::optional<Arguments> arguments = ReadArguments(argc, argv);
    if (!arguments || !HasItsDescriptors())
        return ExitUsage;
    // Never taken down: the process ends as soon as its answer is written (see main).
    new QCoreApplication(argc, argv);
    WarmUpQuietly();
    if (!ConfineSelf(arguments->fences))
        return ExitConfinement;
    const std::optional<Request> request = ReadRequest();
    if (!request)
        return ExitUsage;
#ifdef QUILLOCK_DECODER_TEST_HOOKS
    if (!arguments->hook.empty()) {
        const int code = RunTestHook(arguments->hook);
        if (code >= 0)
            return code;
    }
#endif
    const std::optional<QByteArray> picture = MapPicture();
    if (!picture)
        return ExitInput;
    AnswerInPlace answer;
    const Decoded decoded = DecodeBytes(*picture, request->hint, request->allFrames, SendProgress, answer.Target());
    answer.AwaitPages();
    if (decoded.stopped)
        return ExitAnswer; // the viewer stopped reading our progress: nobody wants the answer
    const bool written = WriteAnswer(decoded, answer);
    answer.Unmap();
    return written ? 0 : ExitAnswer;
}

} // namespace

// Ends without running destructors or exit handlers: nothing is left to clean up once the answer is
// written, and tearing the readers down is more of their code run for nothing.
int main(int argc, char** argv)
{
    const int code = Run(argc, argv);
    std::fflush(nullptr);
    std::_Exit(code);
}

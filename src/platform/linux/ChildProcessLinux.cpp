// Starting our own programs with posix_spawn, watching them through a process descriptor, and the streams
// between them and us.
#include "platform/ChildProcess.h"

#include "platform/linux/Native.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with the arguments, environment and descriptors it is handed, and follows it
// until its end is collected. Start turns each ChildDescriptor into a numbered descriptor of the
// child and returns a ChildProcess that owns the pid. Await then sleeps until output or the
// child's end but records nothing, so Running must be asked afterwards; Kill forces the end. m_end
// is the shared mark: once Reaped has filled it, no method signals or waits for that pid again,
// since the system may have given the number to another process.
extern char** environ;

namespace platform {

namespace {

// Without a process descriptor, the end of a child is seen by asking every few milliseconds.
constexpr int EndCheckMs = 20;

// A descriptor of our own, closed at the end of its scope.
struct Closing
{
    // -1 closes nothing. A copied Closing would close the same number twice, so a vector of them
    // has to get its full size at once.
    int fd = -1;
    ~Closing()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

StreamEnd::~StreamEnd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

StreamEnd::StreamEnd(StreamEnd&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_socket(other.m_socket)
{
}

StreamEnd& StreamEnd::operator=(StreamEnd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_socket = other.m_socket;
    }
    return *this;
}

// The first end reads and the second writes. O_CLOEXEC keeps both out of started programs; a child
// gets one only through a ChildDescriptor.
std::pair<StreamEnd, StreamEnd> StreamEnd::Pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw FileError("Cannot make a pipe", std::string(), errno);
    std::pair<StreamEnd, StreamEnd> ends;
    ends.first.m_fd = fds[0];
    ends.second.m_fd = fds[1];
    return ends;
}

std::pair<StreamEnd, StreamEnd> StreamEnd::OneWay()
{
    // A socket pair rather than a pipe: a send can refuse to raise SIGPIPE, a pipe's write cannot.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw FileError("Cannot make a socket pair", std::string(), errno);
    std::pair<StreamEnd, StreamEnd> ends;
    // After the shutdowns below, the first end can only send and the second only receive.
    ends.first.m_fd = fds[0];
    ends.first.m_socket = true;
    ends.second.m_fd = fds[1];
    ends.second.m_socket = true;
    ::shutdown(fds[0], SHUT_RD);
    ::shutdown(fds[1], SHUT_WR);
    return ends;
}

// May return fewer bytes than asked for; 0 means that the other side has closed (or count was 0),
// not a failure.
Result<std::size_t> StreamEnd::Read(void* buffer, std::size_t count)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, count);
        if (n >= 0)
            return std::size_t(n);
        if (errno != EINTR)
            return Result<std::size_t>::Failed(errno);
    }
}

Status StreamEnd::WriteAll(const void* buffer, std::size_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        // With MSG_NOSIGNAL a vanished reader shows up as EPIPE. One call may take only a part: of
        // 10 bytes with 4 taken, the loop goes on at p + 4 with 6 left.
        const ssize_t n = m_socket ? ::send(m_fd, p, count, MSG_NOSIGNAL) : ::write(m_fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A call that takes nothing counts as EIO, as the loop might otherwise never end.
        if (n <= 0)
            return Status::Failed(n < 0 ? errno : EIO);
        p += n;
        count -= std::size_t(n);
    }
    return Status();
}

void StreamEnd::Close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

// Takes no duplicate: the memory, like the stream below, must stay open until Start has made its
// copies.
ChildDescriptor::ChildDescriptor(int number, const SharedMemory& memory)
    : m_number(number)
    , m_source(NativeAccess::Fd(memory))
{
}

ChildDescriptor::ChildDescriptor(int number, const StreamEnd& stream)
    : m_number(number)
    , m_source(NativeAccess::Fd(stream))
{
}

ChildProcess::~ChildProcess()
{
    try {
        // Destroying a running child ends it and waits for it, so no zombie stays behind. A
        // FileError must not leave a destructor, as that would terminate the program.
        Kill();
    } catch (const FileError&) {
    }
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0))
    , m_pidFd(std::exchange(other.m_pidFd, -1))
    , m_end(std::exchange(other.m_end, std::nullopt))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // Takes over the child held so far, which is killed and reaped when dropped goes out of
        // scope, after the new one is in place.
        ChildProcess dropped(std::move(*this));
        m_pid = std::exchange(other.m_pid, 0);
        m_pidFd = std::exchange(other.m_pidFd, -1);
        m_end = std::exchange(other.m_end, std::nullopt);
    }
    return *this;
}

ChildProcess ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment,
                                 const std::vector<ChildDescriptor>& descriptors)
{
    if (program.empty() || program.front() != '/')
        throw FileError("Not an absolute path:", program, EINVAL, "a program is started by its full path only");
    int highest = 2;
    for (const ChildDescriptor& d : descriptors) {
        const int number = NativeAccess::Number(d);
        const bool twice = std::count_if(descriptors.begin(), descriptors.end(), [&](const ChildDescriptor& o) {
                               return NativeAccess::Number(o) == number;
                           }) > 1;
        // 0 and 1 are refused because the child gets /dev/null there; 2 may be given to replace
        // our standard error.
        if (number < 2 || number > 1000 || twice || NativeAccess::Source(d) < 0)
            throw FileError("Cannot start", program, EBADF, "a descriptor it is given is not one it can have");
        highest = std::max(highest, number);
    }
    // Copies above every number given, so that no dup2 overwrites another's source before it is copied.
    std::vector<Closing> copies(descriptors.size());
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        // With 5 as the highest number the copies start at 10, with 12 at 13. They close on exec,
        // while the dup2 in the child makes numbers that stay open.
        copies[i].fd = ::fcntl(NativeAccess::Source(descriptors[i]), F_DUPFD_CLOEXEC, std::max(10, highest + 1));
        if (copies[i].fd < 0)
            throw FileError("Cannot prepare the descriptors of", program, errno);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Given 3 and 5, the child keeps our 2, gets 3 and 5 from their copies, and has 4 closed.
    for (int number = 2; number <= highest; ++number) {
        const auto given = std::find_if(descriptors.begin(), descriptors.end(),
                                        [&](const ChildDescriptor& d) { return NativeAccess::Number(d) == number; });
        if (given == descriptors.end() && number == 2)
            continue; // our own standard error
        if (given == descriptors.end())
            posix_spawn_file_actions_addclose(&actions, number); // a gap: nothing of ours there
        else
            posix_spawn_file_actions_adddup2(&actions, copies[std::size_t(given - descriptors.begin())].fd, number);
    }
    // Without this, descriptors opened elsewhere in this process without O_CLOEXEC would reach the
    // child.
    posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);

    // argv and envp only point into the caller's strings, which outlive the spawn. The program's
    // path is argument 0, and both lists must end in a null pointer.
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Nothing is inherited unasked: an empty list gives the child an empty environment.
    // OwnEnvironment supplies ours where it is wanted.
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno.
    if (spawned != 0)
        throw FileError("Cannot start", program, spawned);
    ChildProcess child;
    child.m_pid = pid;
    // May come out as -1, for instance on a kernel without pidfd_open; Await then falls back to
    // short waits.
    child.m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    return child;
}

// Takes the raw waitpid status. An exit with code 3 gives exited, exitCode 3 and signal 0; a death
// by SIGKILL gives not exited, exitCode 0 and signal 9.
void ChildProcess::Reaped(int status)
{
    ChildEnd end;
    end.exited = WIFEXITED(status);
    end.exitCode = end.exited ? WEXITSTATUS(status) : 0;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    m_end = end;
}

// Collects the end without blocking: waitpid gives 0 while the child runs, and its pid once, when
// it has ended.
bool ChildProcess::Running()
{
    if (m_pid <= 0 || m_end)
        return false;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw FileError("Cannot wait for the process", std::to_string(m_pid), errno);
    if (got == 0)
        return true;
    Reaped(status);
    return false;
}

// True only when output has data or was hung up. False may mean the child's end, a signal, or time
// run out, possibly before the full timeout, so callers have to loop.
bool ChildProcess::Await(const StreamEnd* output, std::chrono::milliseconds timeout)
{
    const int outputFd = output ? NativeAccess::Fd(*output) : -1;
    // A process descriptor stays readable after the end, so watching it once m_end is set would
    // make each poll return at once. poll skips entries of -1.
    const bool watchEnd = m_pidFd >= 0 && m_pid > 0 && !m_end;
    pollfd fds[2] = { { outputFd, POLLIN, 0 }, { watchEnd ? m_pidFd : -1, POLLIN, 0 } };
    long long wait = std::max<long long>(0, timeout.count());
    // With no descriptor to wake it, a 500 ms timeout sleeps 20 ms at most, so that Running can be
    // asked in between.
    if (!watchEnd && m_pid > 0 && !m_end)
        wait = std::min<long long>(wait, EndCheckMs);
    const int n = ::poll(fds, 2, int(std::min<long long>(wait, INT32_MAX)));
    if (n < 0 && errno != EINTR)
        throw FileError("Cannot wait for the process", std::to_string(m_pid), errno);
    return n > 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
}

// Blocks until the child is reaped. An unreaped child keeps its pid, so the signal cannot hit a
// stranger; one that had already ended keeps its real exit status.
void ChildProcess::Kill()
{
    if (m_pid <= 0 || m_end)
        return;
    ::kill(pid_t(m_pid), SIGKILL);
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid_t(m_pid), &status, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw FileError("Cannot wait for the process", std::to_string(m_pid), errno);
    Reaped(status);
}

std::vector<std::string> OwnEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    return env;
}

std::string OwnProgramFolder()
{
    char self[4096];
    // readlink adds no terminating NUL, so the length comes from n.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    std::string folder(self, std::size_t(n));
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/app/bin/tool" becomes "/opt/app/bin"; for "/tool" the slash itself is kept, giving
    // "/".
    folder.erase(slash == 0 ? 1 : slash);
    return folder;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // The regular-file test matters because a folder that may be entered also passes X_OK.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace platform

// Preloaded into a program under test (LD_PRELOAD): it crashes the program with SIGSEGV at an exact moment of
// its file work, counted in calls on regular files, so that a proof needs no sleep to hit the middle of a file.
//   CRASH_SHIM_AFTER_READ=N    after the Nth read of a regular file that returned bytes
//   CRASH_SHIM_BEFORE_WRITE=N  before the Nth write to a regular file
//   CRASH_SHIM_ALLOW_DUMP=1    makes the program's own protection of its process (PR_SET_DUMPABLE 0, a core
//                              limit of 0) do nothing, to show what a core would hold without it
// Standard input, output and error are never counted, whatever they are.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

long Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::strtol(value, nullptr, 10) : 0;
}

const long g_afterRead = Setting("CRASH_SHIM_AFTER_READ");
const long g_beforeWrite = Setting("CRASH_SHIM_BEFORE_WRITE");
const bool g_allowDump = Setting("CRASH_SHIM_ALLOW_DUMP") == 1;
std::atomic<long> g_reads { 0 };
std::atomic<long> g_writes { 0 };

bool RegularFile(int fd)
{
    struct stat st;
    return fd > STDERR_FILENO && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void Crash()
{
    ::raise(SIGSEGV);
    ::_exit(99); // SIGSEGV was caught or ignored: the proof must not pass by a clean end
}

void CountRead(int fd, long got)
{
    if (g_afterRead > 0 && got > 0 && RegularFile(fd) && ++g_reads == g_afterRead)
        Crash();
}

void CountWrite(int fd)
{
    if (g_beforeWrite > 0 && RegularFile(fd) && ++g_writes == g_beforeWrite)
        Crash();
}

} // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count)
{
    const long got = ::syscall(SYS_read, fd, buffer, count);
    const int saved = errno;
    CountRead(fd, got);
    errno = saved;
    return got;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const long got = ::syscall(SYS_pread64, fd, buffer, count, offset);
    const int saved = errno;
    CountRead(fd, got);
    errno = saved;
    return got;
}
ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) __attribute__((alias("pread")));

ssize_t write(int fd, const void* buffer, size_t count)
{
    CountWrite(fd);
    return ::syscall(SYS_write, fd, buffer, count);
}

ssize_t writev(int fd, const struct iovec* parts, int count)
{
    CountWrite(fd);
    return ::syscall(SYS_writev, fd, parts, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    CountWrite(fd);
    return ::syscall(SYS_pwrite64, fd, buffer, count, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) __attribute__((alias("pwrite")));

// glibc declares these two noexcept.
int prctl(int option, ...) noexcept
{
    va_list args;
    va_start(args, option);
    const unsigned long a2 = va_arg(args, unsigned long);
    const unsigned long a3 = va_arg(args, unsigned long);
    const unsigned long a4 = va_arg(args, unsigned long);
    const unsigned long a5 = va_arg(args, unsigned long);
    va_end(args);
    if (g_allowDump && option == PR_SET_DUMPABLE)
        return 0;
    return int(::syscall(SYS_prctl, option, a2, a3, a4, a5));
}

int setrlimit(__rlimit_resource_t resource, const struct rlimit* limit) noexcept
{
    if (g_allowDump && resource == RLIMIT_CORE)
        return 0;
    return int(::syscall(SYS_prlimit64, 0, resource, limit, nullptr));
}

int setrlimit64(__rlimit_resource_t resource, const struct rlimit64* limit) noexcept
{
    if (g_allowDump && resource == RLIMIT_CORE)
        return 0;
    return int(::syscall(SYS_prlimit64, 0, resource, limit, nullptr));
}

} // extern "C"

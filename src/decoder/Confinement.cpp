#include "decoder/Confinement.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace quillock::decoder {

namespace {

bool Fail(std::string* why, const std::string& text)
{
    *why = text + ": " + std::strerror(errno);
    return false;
}

// Current address space, in bytes, from the process's statm (opened as its status is, below).
unsigned long long AddressSpaceIn(int statm)
{
    char text[256];
    const ssize_t n = pread(statm, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    return std::strtoull(text, nullptr, 10) * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

// Threads running now, from the process's status opened before Landlock closes the file system (each read
// from its start is made afresh). The steps below hold only for the thread that takes them and the threads it
// starts afterwards (no_new_privs, Landlock), so the decoder must be alone when it confines itself.
int ThreadsIn(int status)
{
    char text[8192];
    const ssize_t n = pread(status, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nThreads:");
    return line ? std::atoi(line + 9) : 0;
}

bool Limit(int resource, rlim_t value, const char* name, std::string* why)
{
    const rlimit limit { value, value };
    if (setrlimit(resource, &limit) != 0)
        return Fail(why, std::string("cannot limit ") + name);
    return true;
}

// Landlock's ruleset as the kernel reads it, and what later ABIs added to it: Debian 12's own headers stop at
// ABI 2, so the fields and bits are named here as the kernel defines them.
struct RulesetAttr
{
    uint64_t handledAccessFs;
    uint64_t handledAccessNet; // ABI 4
    uint64_t scoped; // ABI 6
};
constexpr uint64_t AccessFsRefer = 1ULL << 13; // ABI 2
constexpr uint64_t AccessFsTruncate = 1ULL << 14; // ABI 3
constexpr uint64_t AccessFsIoctlDev = 1ULL << 15; // ABI 5
constexpr uint64_t AccessNetBindTcp = 1ULL << 0; // ABI 4
constexpr uint64_t AccessNetConnectTcp = 1ULL << 1;
constexpr uint64_t ScopeAbstractUnixSocket = 1ULL << 0; // ABI 6
constexpr uint64_t ScopeSignal = 1ULL << 1;

// Landlock, where the kernel has it: a ruleset that handles every access it knows and allows none, so the
// file system, TCP (ABI 4), signals to any process outside the decoder, those a descriptor's owner would be
// sent included, and abstract sockets (ABI 6) are closed even to a call the filter below would let through.
// On an older kernel the filter alone holds (each of these is refused there too).
bool ApplyLandlock(ConfinementReport* report, std::string* why)
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return true; // no Landlock here (ENOSYS or EOPNOTSUPP): seccomp is the fence
    RulesetAttr attr {};
    attr.handledAccessFs = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE
        | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
        | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
        | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | LANDLOCK_ACCESS_FS_MAKE_SYM;
    // An older kernel refuses a longer structure whose extra fields are not zero: the size grows with the ABI.
    size_t size = offsetof(RulesetAttr, handledAccessNet);
    if (abi >= 2)
        attr.handledAccessFs |= AccessFsRefer;
    if (abi >= 3)
        attr.handledAccessFs |= AccessFsTruncate;
    if (abi >= 4) {
        attr.handledAccessNet = AccessNetBindTcp | AccessNetConnectTcp;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 5)
        attr.handledAccessFs |= AccessFsIoctlDev;
    if (abi >= 6) {
        attr.scoped = ScopeAbstractUnixSocket | ScopeSignal;
        size = sizeof attr;
    }
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0)
        return Fail(why, "cannot make the Landlock ruleset");
    const long done = syscall(SYS_landlock_restrict_self, ruleset, 0);
    close(ruleset);
    if (done != 0)
        return Fail(why, "cannot apply the Landlock ruleset");
    report->landlock = true;
    report->landlockAbi = int(abi);
    return true;
}

bool Rule(scmp_filter_ctx ctx, uint32_t action, int call, std::string* why)
{
    const int rc = seccomp_rule_add(ctx, action, call, 0);
    if (rc != 0 && rc != -EDOM) { // EDOM: not a call on this architecture
        errno = -rc;
        return Fail(why, "cannot add a seccomp rule");
    }
    return true;
}

template <typename... Cmp>
bool RuleIf(scmp_filter_ctx ctx, uint32_t action, int call, std::string* why, Cmp... cmp)
{
    const int rc = seccomp_rule_add(ctx, action, call, sizeof...(cmp), cmp...);
    if (rc != 0) {
        errno = -rc;
        return Fail(why, "cannot add a seccomp rule");
    }
    return true;
}

// Any call not named here fails with EPERM; the ones an attacker would want (a new program, a socket, a
// process, another's memory) end the decoder at once. Opening a file fails with EPERM so a reader that
// looks for an optional file simply does without it.
bool ApplySeccomp(std::string* why)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx)
        return Fail(why, "cannot start a seccomp filter");
    // On every thread, should there be any.
    bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto allow = [&](int call) { ok = ok && Rule(ctx, SCMP_ACT_ALLOW, call, why); };
    const auto kill = [&](int call) { ok = ok && Rule(ctx, SCMP_ACT_KILL_PROCESS, call, why); };

    // The picture is read from its descriptor only, the answer and progress written to theirs (and
    // messages to standard error, the decoder's own memory file).
    ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(read), why, SCMP_A0(SCMP_CMP_EQ, PictureFd));
    ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(read), why, SCMP_A0(SCMP_CMP_EQ, RequestFd));
    ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(pread64), why, SCMP_A0(SCMP_CMP_EQ, PictureFd));
    for (int fd : { DiagnosticsFd, AnswerFd, ProgressFd })
        ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(write), why, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(fd)));
    ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(writev), why, SCMP_A0(SCMP_CMP_EQ, DiagnosticsFd));
    ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(pwrite64), why, SCMP_A0(SCMP_CMP_EQ, AnswerFd));
    // The answer's size is the viewer's, fixed and sealed before the decoder starts: no ftruncate.
    for (int call : { SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(close),
                      SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
                      SCMP_SYS(madvise), SCMP_SYS(brk), SCMP_SYS(futex), SCMP_SYS(exit), SCMP_SYS(exit_group),
                      SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask),
                      SCMP_SYS(sigaltstack), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
                      SCMP_SYS(gettimeofday), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(getpid),
                      SCMP_SYS(gettid), SCMP_SYS(getrandom), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
                      SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(getrusage), SCMP_SYS(times),
                      SCMP_SYS(getrlimit), SCMP_SYS(membarrier) })
        allow(call);
    // Only the descriptor's flags are read (and its close-on-exec set): a descriptor's owner and signal
    // (F_SETOWN, F_SETSIG, O_ASYNC) would make the kernel signal any process of the user when the viewer
    // reads, and F_SETFL could clear O_APPEND on what the decoder writes to.
    for (int command : { F_GETFD, F_SETFD, F_GETFL })
        ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), why, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)));
    // No thread starts from here on, and a new process ends the decoder: every thread it needs is started
    // before (Confine, StartPoolThreads: Qt's pool, which never ends or adds one, and on which the answer's
    // pages are made), so a thread asked for now is no part of a reader's work. It is refused as a thread
    // that could not be had (EAGAIN), which a library survives. clone3, whose flags a filter cannot read,
    // answers "not here" so that the C library falls back to clone.
    ok = ok && RuleIf(ctx, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(clone), why, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    ok = ok && RuleIf(ctx, SCMP_ACT_KILL_PROCESS, SCMP_SYS(clone), why, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    ok = ok && Rule(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), why);
    // A thread names itself; an abort signals itself.
    ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prctl), why, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
    ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), why, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(getpid())));
    // Reading its own limits is harmless (another process's is refused, as is changing one).
    for (const scmp_datum_t self : { scmp_datum_t(0), scmp_datum_t(getpid()) })
        ok = ok && RuleIf(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), why, SCMP_A0(SCMP_CMP_EQ, self), SCMP_A2(SCMP_CMP_EQ, 0));

    for (int call : { SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace),
                      SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(socket),
                      SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept),
                      SCMP_SYS(accept4), SCMP_SYS(sendto), SCMP_SYS(sendmsg), SCMP_SYS(recvfrom),
                      SCMP_SYS(recvmsg), SCMP_SYS(mount), SCMP_SYS(bpf), SCMP_SYS(perf_event_open),
                      SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key), SCMP_SYS(io_uring_setup),
                      SCMP_SYS(userfaultfd), SCMP_SYS(open_by_handle_at), SCMP_SYS(pidfd_open),
                      SCMP_SYS(pidfd_getfd), SCMP_SYS(kill), SCMP_SYS(unshare), SCMP_SYS(setns) })
        kill(call);
    const int rc = ok ? seccomp_load(ctx) : 0;
    seccomp_release(ctx);
    if (!ok)
        return false;
    if (rc != 0) {
        errno = -rc;
        return Fail(why, "cannot load the seccomp filter");
    }
    return true;
}

} // namespace

bool Confine(ConfinementReport* report, std::string* why, const std::function<int()>& startThreads,
             Fences fences)
{
    *report = ConfinementReport();
    // Read again once Landlock has closed the file system: opened now.
    struct Proc
    {
        int status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        ~Proc() { drop(); }
        void drop()
        {
            for (int* fd : { &status, &statm })
                if (*fd >= 0)
                    close(std::exchange(*fd, -1));
        }
    } proc;
    if (proc.status < 0 || proc.statm < 0)
        return Fail(why, "cannot read the decoder's status");
    if (ThreadsIn(proc.status) != 1) {
        errno = EBUSY;
        return Fail(why, "the decoder runs more than one thread before it is confined");
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Fail(why, "cannot give up new privileges");
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return Fail(why, "cannot stop core dumps");
    if (fences.landlock && !ApplyLandlock(report, why))
        return false;
    // The threads are started here, by a thread already under no_new_privs and Landlock, which every thread
    // it starts inherits; each still makes the descriptor (an eventfd) a Qt thread needs, which from the next
    // step on nothing may. Every thread there is must be one of them.
    const int started = startThreads ? startThreads() : 0;
    if (ThreadsIn(proc.status) != 1 + started) {
        errno = EBUSY;
        return Fail(why, "the decoder runs threads it did not start while confined");
    }
    // The address space as it is with every thread's stack and heap in it.
    const unsigned long long addressSpace = AddressSpaceIn(proc.statm) + AddressSpaceAllowance;
    if (!Limit(RLIMIT_AS, rlim_t(addressSpace), "the address space", why) || !Limit(RLIMIT_CPU, CpuSeconds, "the CPU time", why)
        || !Limit(RLIMIT_CORE, 0, "core dumps", why))
        return false;
    // No new descriptor at all from here on (the threads' were the last): the ones handed over are all it
    // needs. The filter then holds on every thread (TSYNC).
    proc.drop();
    if (!fences.filter)
        return true;
    return Limit(RLIMIT_NOFILE, 0, "descriptors", why) && ApplySeccomp(why);
}

} // namespace quillock::decoder

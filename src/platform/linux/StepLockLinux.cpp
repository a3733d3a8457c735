// The lock around a step between processes: flock on a file of its own, waited for in short naps (flock itself
// cannot wait with a bound).
#include "platform/StepLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

StepLock::~StepLock()
{
    Release();
}

StepLock::StepLock(StepLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

StepLock& StepLock::operator=(StepLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void StepLock::Release()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the last descriptor of its open file
    m_fd = -1;
}

Result<StepLock> StepLock::Take(const std::string& path, int waitMs)
{
    // Non-blocking so that a FIFO planted at the name cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return Result<StepLock>::Failed(errno);
    StepLock lock;
    lock.m_fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Result<StepLock>::Failed(errno);
    if (!S_ISREG(st.st_mode))
        return Result<StepLock>::Failed(EINVAL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto nap = std::chrono::milliseconds(1);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Result<StepLock>::Failed(errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return Result<StepLock>::Failed(ETIMEDOUT);
        std::this_thread::sleep_for(nap);
        nap = std::min(nap * 2, std::chrono::milliseconds(20));
    }
    return lock;
}

} // namespace platform

// A lock between processes of this program around a step that two of them must not take at once (two starts of
// the window, each looking for a running one before listening itself).
#pragma once

#include "platform/Status.h"

#include <string>

namespace platform {

// An exclusive advisory lock (flock) on a file of its own, held until destroyed or the process ends. The file is
// left in place: removing it would let a third process lock a new file while a second still holds the old one.
// Move-only.
class StepLock
{
public:
    StepLock() = default;
    ~StepLock();
    StepLock(StepLock&& other) noexcept;
    StepLock& operator=(StepLock&& other) noexcept;
    StepLock(const StepLock&) = delete;
    StepLock& operator=(const StepLock&) = delete;

    // Opens the regular file at path, made (for this user alone) when missing and never through a symbolic link,
    // and waits at most waitMs for its lock. Fails with ETIMEDOUT when another process held it all that time,
    // EINVAL when the name holds something other than a regular file.
    static Result<StepLock> Take(const std::string& path, int waitMs);

    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};

} // namespace platform

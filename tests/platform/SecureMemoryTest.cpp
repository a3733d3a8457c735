#include "platform/SecureMemory.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The kernel's flags of the mapping that holds addr ("rd wr mr mw me dd lo ..."), from /proc/self/smaps.
std::string VmFlagsOf(const void* addr)
{
    const auto a = reinterpret_cast<std::uintptr_t>(addr);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-')
            inside = a >= start && a < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return "";
}

bool HasFlag(const std::string& flags, const char* flag)
{
    return flags.find(std::string(" ") + flag + " ") != std::string::npos;
}

// Takes CAP_IPC_LOCK out of the effective set (root ignores the locked-memory limit with it) and puts it
// back at the end; the permitted set keeps it, so that it can come back.
class WithoutLockCapability
{
public:
    WithoutLockCapability()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct lowered[2] = { m_saved[0], m_saved[1] };
        lowered[CAP_IPC_LOCK / 32].effective &= ~(1u << (CAP_IPC_LOCK % 32));
        m_ok = m_ok && ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutLockCapability() { ::syscall(SYS_capset, &m_header, m_saved); }
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_saved[2] {};
    bool m_ok = false;
};

std::vector<std::size_t> g_reported;

TEST(SecureBuffer, HasPagesOfItsOwnKeptOutOfCoreDumpsAndLocked)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    for (std::size_t size : { std::size_t(1), std::size_t(page), std::size_t(3 * page + 1), std::size_t(1) << 20 }) {
        SCOPED_TRACE(size);
        platform::SecureBuffer buffer(size);
        ASSERT_EQ(buffer.Size(), size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % std::uintptr_t(page), 0u);
        EXPECT_EQ(buffer.Data()[0], 0);
        EXPECT_EQ(buffer.Data()[size - 1], 0);
        const std::string flags = VmFlagsOf(buffer.Data() + size - 1); // the last page too
        EXPECT_TRUE(HasFlag(flags, "dd")) << "VmFlags:" << flags;
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer's mlock does nothing and says it worked
        EXPECT_EQ(HasFlag(flags, "lo"), buffer.Locked()) << "VmFlags:" << flags;
#endif
    }
    // Within the limit (root is not bound by it) the buffer is locked; a small one fits any limit.
    platform::SecureBuffer small(64);
    EXPECT_TRUE(small.Locked());
}

TEST(SecureBuffer, PastTheLockedMemoryLimitIsStillKeptOutOfDumpsAndSaysSoOnce)
{
    WithoutLockCapability noCapability;
    ASSERT_TRUE(noCapability.ok());
    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &saved), 0);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_MEMLOCK, &none), 0);

#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's mlock does nothing and says it worked: no limit can be met";
#endif
    g_reported.clear();
    platform::SetUnlockedMemoryReporter([](std::size_t bytes) { g_reported.push_back(bytes); });
    const std::size_t before = platform::UnlockedBufferCount();
    {
        platform::SecureBuffer first(100000);
        platform::SecureBuffer second(5000);
        for (const platform::SecureBuffer* b : { &first, &second }) {
            EXPECT_FALSE(b->Locked());
            const std::string flags = VmFlagsOf(b->Data());
            EXPECT_TRUE(HasFlag(flags, "dd")) << "VmFlags:" << flags;
            EXPECT_FALSE(HasFlag(flags, "lo")) << "VmFlags:" << flags;
        }
    }
    EXPECT_EQ(platform::UnlockedBufferCount(), before + 2);
    // Once a process: only when nothing went unlocked before.
    EXPECT_EQ(g_reported, before == 0 ? std::vector<std::size_t> { 100000 } : std::vector<std::size_t> {});
    platform::SetUnlockedMemoryReporter(nullptr);
    ::setrlimit(RLIMIT_MEMLOCK, &saved);
}

} // namespace

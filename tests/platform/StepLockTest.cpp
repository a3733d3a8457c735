/*
 * Checks that a lock taken on a path keeps a second taker out until it is released, and that a
 * folder, a pipe or a symbolic link in the lock file's place is refused with its own errno value.
 */
#include "platform/StepLock.h"

#include "support/TempDir.h"
#include "support/Waits.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::StepLock;
using quillock::test::TempDir;

TEST(StepLock, OneHolderAtATimeAndTheNextOnceItGoes)
{
    TempDir dir;
    const std::string path = dir / "step.lock";
    platform::Result<StepLock> first = StepLock::Take(path, 0);
    ASSERT_TRUE(first) << first.Error();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the lock file is the user's alone";

    // flock's locks belong to an open file: a second open, even in this process, is another holder.
    const platform::Result<StepLock> meanwhile = StepLock::Take(path, 100);
    EXPECT_FALSE(meanwhile);
    EXPECT_EQ(meanwhile.Error(), ETIMEDOUT);

    // No ASSERT may stand between here and the join: its early return would destroy a joinable
    // thread, which ends the process.
    std::thread release([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // so that the next one is waiting
        first->Release();
    });
    const platform::Result<StepLock> next = StepLock::Take(path, quillock::test::EventWaitMs);
    release.join();
    EXPECT_TRUE(next) << next.Error();
    // EXPECT_TRUE goes on after a failure, so next is tested again before it is dereferenced.
    EXPECT_TRUE(next && next->Held());
}

TEST(StepLock, NothingButARegularFileIsOpenedOrChanged)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The target is relative to the temporary folder and does not exist, so an open that followed
    // the link and created the file would leave "elsewhere" for the lstat below to find.
    ASSERT_EQ(::symlink("elsewhere", (dir / "link").c_str()), 0);
    const std::pair<const char*, int> cases[] = { { "folder", EISDIR }, { "pipe", EINVAL }, { "link", ELOOP } };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        const platform::Result<StepLock> lock = StepLock::Take(dir / name, 0);
        EXPECT_FALSE(lock);
        EXPECT_EQ(lock.Error(), error);
    }
    struct stat st;
    EXPECT_EQ(::lstat((dir / "elsewhere").c_str(), &st), -1) << "the link was followed";
}

} // namespace

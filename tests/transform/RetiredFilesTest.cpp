// The closers of deleted files: every descriptor handed over is closed by the end, however the batch is split
// among the threads.
#include "transform/RetiredFiles.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quillock {
namespace {

// How many descriptors of this process are open on files of folder (their names deleted or not).
int OpenIn(const std::string& folder)
{
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent* entry = ::readdir(fds)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, std::size_t(n)).rfind(folder, 0) == 0)
            ++count;
    }
    ::closedir(fds);
    return count;
}

struct Batch
{
    std::size_t files;
    std::size_t closers;
};

class RetiredFilesTest : public ::testing::TestWithParam<Batch>
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quillock-retired.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // count files made, opened and their names deleted, as a committed group leaves its sources.
    std::vector<platform::File> DeletedFiles(std::size_t count, const std::string& stem)
    {
        const platform::Folder folder = platform::Folder::Open(m_dir + "/");
        std::vector<platform::File> files;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = stem + std::to_string(i);
            std::FILE* made = std::fopen((m_dir + "/" + name).c_str(), "w");
            EXPECT_NE(made, nullptr);
            std::fputs("some bytes", made);
            std::fclose(made);
            files.push_back(platform::File::OpenAt(folder, name, platform::Access::ReadWrite, platform::Lock::Exclusive));
            EXPECT_EQ(::unlink((m_dir + "/" + name).c_str()), 0);
        }
        return files;
    }

    std::string m_dir;
};

TEST_P(RetiredFilesTest, EveryFileGivenIsClosedByTheEnd)
{
    const Batch batch = GetParam();
    RetiredFiles retired(batch.closers);
    std::vector<platform::File> first = DeletedFiles(batch.files, "a");
    std::vector<platform::File> second = DeletedFiles(batch.files / 2 + 1, "b");
    ASSERT_EQ(OpenIn(m_dir), int(first.size() + second.size()));

    retired.Retire(std::move(first));
    // A second batch is taken only once the first is closed.
    retired.Retire(std::move(second));
    EXPECT_LE(OpenIn(m_dir), int(batch.files / 2 + 1));
    retired.Finish();
    EXPECT_EQ(OpenIn(m_dir), 0);

    // The closers start again after a finish.
    retired.Retire(DeletedFiles(batch.files, "c"));
    retired.Finish();
    EXPECT_EQ(OpenIn(m_dir), 0);
}

INSTANTIATE_TEST_SUITE_P(Batches, RetiredFilesTest,
                         ::testing::Values(Batch{ 1, 8 }, Batch{ 17, 8 }, Batch{ 300, 8 }, Batch{ 301, 3 },
                                           Batch{ 40, 0 }),
                         [](const ::testing::TestParamInfo<Batch>& info) {
                             return std::to_string(info.param.files) + "_files_" + std::to_string(info.param.closers)
                                 + "_closers";
                         });

} // namespace
} // namespace quillock

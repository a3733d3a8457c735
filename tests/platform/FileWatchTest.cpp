#include "platform/FileWatch.h"

#include "support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

using platform::FileWatch;
using quillock::test::TempDir;
using quillock::test::WriteFile;

bool Readable(const FileWatch& watch)
{
    pollfd p { watch.Descriptor(), POLLIN, 0 };
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

struct Seen
{
    unsigned changes;
    std::string name;
    bool operator==(const Seen& o) const { return changes == o.changes && name == o.name; }
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{" << s.changes << ", \"" << s.name << "\"}";
}

std::vector<Seen> Take(FileWatch& watch, int wd)
{
    std::vector<Seen> seen;
    for (const FileWatch::Event& e : watch.Read()) {
        EXPECT_EQ(e.watch, wd) << e.name;
        seen.push_back({ e.changes, e.name });
    }
    return seen;
}

// Each change to a watched folder's names comes once, in order, with the name it concerns; the descriptor is
// readable exactly while events wait, which is what an event loop waits on.
TEST(FileWatch, TellsNamesCreatedMovedInClosedAfterWriteMovedOutAndDeleted)
{
    TempDir dir;
    TempDir elsewhere;
    WriteFile(elsewhere / "incoming", "x");
    FileWatch watch;
    const unsigned all = FileWatch::Created | FileWatch::MovedIn | FileWatch::MovedOut | FileWatch::Deleted
        | FileWatch::ClosedAfterWrite;
    const platform::Result<int> wd = watch.Add(dir.path(), all);
    ASSERT_TRUE(wd) << wd.Error();
    EXPECT_FALSE(Readable(watch));
    EXPECT_TRUE(watch.Read().empty());

    WriteFile(dir / "new.txt", "hello"); // created, then closed after its write
    ASSERT_TRUE(Readable(watch));
    EXPECT_EQ(Take(watch, *wd),
              (std::vector<Seen> { { FileWatch::Created, "new.txt" }, { FileWatch::ClosedAfterWrite, "new.txt" } }));
    EXPECT_FALSE(Readable(watch));

    ASSERT_EQ(std::rename((elsewhere / "incoming").c_str(), (dir / "moved.txt").c_str()), 0);
    ASSERT_EQ(std::rename((dir / "new.txt").c_str(), (elsewhere / "out").c_str()), 0);
    ASSERT_EQ(::unlink((dir / "moved.txt").c_str()), 0);
    EXPECT_EQ(Take(watch, *wd), (std::vector<Seen> { { FileWatch::MovedIn, "moved.txt" },
                                                     { FileWatch::MovedOut, "new.txt" },
                                                     { FileWatch::Deleted, "moved.txt" } }));
}

// Only the changes asked for come: a watch for closes after a write says nothing of a file only read, nor of
// names that come and go, and a watch on a file itself names nothing.
TEST(FileWatch, TellsOnlyTheChangesAskedFor)
{
    TempDir dir;
    WriteFile(dir / "plain.txt", "a");
    FileWatch watch;
    const platform::Result<int> wd = watch.Add(dir / "plain.txt", FileWatch::ClosedAfterWrite);
    ASSERT_TRUE(wd);
    const int readOnly = ::open((dir / "plain.txt").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    ::close(readOnly);
    WriteFile(dir / "other.txt", "b");
    EXPECT_TRUE(Take(watch, *wd).empty());
    WriteFile(dir / "plain.txt", "changed");
    EXPECT_EQ(Take(watch, *wd), (std::vector<Seen> { { FileWatch::ClosedAfterWrite, "" } }));
}

// A file written in place, or given a modification time, is told by the folder it is in (under its name) and
// by a watch on the file itself (without a name): what tells a plain copy changed without reading it.
TEST(FileWatch, TellsAFileWrittenOrGivenATimeInAWatchedFolderAndOnItself)
{
    TempDir dir;
    WriteFile(dir / "plain.txt", "a");
    WriteFile(dir / "other.txt", "b");
    FileWatch watch;
    const unsigned changes = FileWatch::Modified | FileWatch::AttributesChanged;
    const platform::Result<int> folder = watch.Add(dir.path(), changes);
    ASSERT_TRUE(folder);
    const platform::Result<int> file = watch.Add(dir / "plain.txt", changes);
    ASSERT_TRUE(file);
    ASSERT_NE(*folder, *file);

    const int fd = ::open((dir / "plain.txt").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "xy", 2), 2); // still open: the write itself is told, not only its close
    ASSERT_TRUE(Readable(watch));
    std::set<std::tuple<int, unsigned, std::string>> seen; // the two watches' order is the kernel's
    for (const FileWatch::Event& e : watch.Read())
        EXPECT_TRUE(seen.insert({ e.watch, e.changes, e.name }).second) << e.name;
    EXPECT_EQ(seen,
              (std::set<std::tuple<int, unsigned, std::string>> { { *file, FileWatch::Modified, "" },
                                                                  { *folder, FileWatch::Modified, "plain.txt" } }));
    ::close(fd);

    // Both times set (as a copy keeping its time does): the system tells an attribute change, not a write.
    const timespec times[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "other.txt").c_str(), times, 0), 0);
    EXPECT_EQ(Take(watch, *folder), (std::vector<Seen> { { FileWatch::AttributesChanged, "other.txt" } }));
}

// A watched folder that goes away says so, and its watch ends; a folder that is not there cannot be watched;
// a watch removed ends and tells nothing more.
TEST(FileWatch, AFolderThatGoesAwayEndsItsWatch)
{
    TempDir dir;
    const std::string sub = dir / "sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    FileWatch watch;
    const platform::Result<int> wd = watch.Add(sub, FileWatch::Created | FileWatch::Deleted);
    ASSERT_TRUE(wd);
    ASSERT_EQ(::rmdir(sub.c_str()), 0);
    EXPECT_EQ(Take(watch, *wd), (std::vector<Seen> { { FileWatch::Gone, "" }, { FileWatch::Ended, "" } }));

    const platform::Result<int> missing = watch.Add(sub, FileWatch::Created);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Error(), ENOENT);

    const platform::Result<int> again = watch.Add(dir.path(), FileWatch::Created);
    ASSERT_TRUE(again);
    watch.Remove(*again);
    WriteFile(dir / "after.txt", "x");
    EXPECT_EQ(Take(watch, *again), (std::vector<Seen> { { FileWatch::Ended, "" } }));
}

} // namespace

/*
 * Runs platform::Folder and the path functions beside it on real entries in a temporary folder,
 * and checks kinds, contents and error numbers. Each test builds its own folder, so no state
 * passes between them and their order does not matter. Failures a caller can expect are read as
 * errno values from the returned result; Folder::Open on an absent path is the case here that must
 * throw instead.
 */
#include "platform/Folder.h"

#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::EntryKind;
using platform::Folder;
using quillock::test::Exists;
using quillock::test::TempDir;
using quillock::test::WriteFile;

// A folder with one entry of each kind a walk meets.
struct Mixed
{
    TempDir dir;
    // A constructor cannot use the ASSERT forms, which return from the function, so a step that
    // fails here is reported and the test carries on with an incomplete folder.
    Mixed()
    {
        WriteFile(dir / "file", "x");
        EXPECT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
        // The target is relative and resolves from the link's own place, so it reaches the sibling
        // made just above.
        EXPECT_EQ(::symlink("folder", (dir / "link").c_str()), 0);
        EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    }
};

TEST(Folder, ListsEveryEntryWithItsKindAndTellsTheKindOfOne)
{
    Mixed m;
    const Folder folder = Folder::Open(m.dir.path());
    const platform::FolderListing listing = folder.List();
    EXPECT_TRUE(listing.status.Done());
    std::vector<std::pair<std::string, EntryKind>> seen;
    for (const platform::FolderEntry& e : listing.entries)
        seen.emplace_back(e.name, e.kind);
    // A directory gives its entries in no set order; sorting by name matches the order of the
    // expected list.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::string, EntryKind>> expected { { "file", EntryKind::File },
                                                                    { "folder", EntryKind::Folder },
                                                                    { "link", EntryKind::Link },
                                                                    { "pipe", EntryKind::Pipe } };
    EXPECT_EQ(seen, expected) << "\".\" and \"..\" are left out";
    for (const auto& [name, kind] : expected)
        EXPECT_EQ(folder.KindOf(name), kind) << name;
    EXPECT_EQ(folder.KindOf("absent"), EntryKind::Unknown);
}

// A child is opened only when it is a real folder; a link to one is refused, whatever it points at.
TEST(Folder, OpensAChildNeverThroughALink)
{
    Mixed m;
    const Folder folder = Folder::Open(m.dir.path());
    const platform::Result<Folder> child = folder.OpenChild("folder");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Path(), m.dir / "folder/");
    WriteFile(m.dir / "folder/inside", "y");
    EXPECT_TRUE(child->Exists("inside"));

    struct Case
    {
        const char* name;
        int error;
    };
    for (const Case c : { Case { "link", ELOOP }, Case { "file", ENOTDIR }, Case { "absent", ENOENT } }) {
        const platform::Result<Folder> refused = folder.OpenChild(c.name);
        EXPECT_FALSE(refused) << c.name;
        // A refused link may answer ELOOP or ENOTDIR, as Linux gives the latter when O_NOFOLLOW is
        // joined with O_DIRECTORY; the other two cases must match exactly.
        EXPECT_TRUE(refused.Error() == c.error || (c.error == ELOOP && refused.Error() == ENOTDIR))
            << c.name << ": " << refused.Error();
    }
    EXPECT_FALSE(Folder::TryOpen(m.dir / "absent"));
    EXPECT_EQ(Folder::TryOpen(m.dir / "absent").Error(), ENOENT);
    EXPECT_THROW(Folder::Open(m.dir / "absent"), platform::FileError);
}

// The answers a caller expects come back as values: a taken name, a name already gone.
TEST(Folder, ATakenOrGoneNameIsAnAnswerNotAnError)
{
    TempDir dir;
    WriteFile(dir / "a", "first");
    WriteFile(dir / "b", "second");
    const Folder folder = Folder::Open(dir.path());

    const platform::Status taken = folder.RenameNoReplace("a", "b");
    EXPECT_FALSE(taken);
    EXPECT_EQ(taken.Error(), EEXIST);
    EXPECT_EQ(quillock::test::ReadFile(dir / "b"), "second");
    // This also shows that the refused rename left "a" in place, since it can still be moved.
    EXPECT_TRUE(folder.RenameNoReplace("a", "c").Done());
    EXPECT_FALSE(Exists(dir / "a"));

    EXPECT_TRUE(folder.RenameReplacing("c", "b").Done());
    // "first" has gone from "a" to "c" to "b", taking the place of "second".
    EXPECT_EQ(quillock::test::ReadFile(dir / "b"), "first");

    EXPECT_TRUE(folder.Remove("b").Done());
    EXPECT_EQ(folder.Remove("b").Error(), ENOENT);
    EXPECT_EQ(folder.Stat("b").Error(), ENOENT);
    EXPECT_EQ(platform::RemovePath(dir / "b").Error(), ENOENT);
}

// A path is examined as it is, a final link followed only when asked.
TEST(Folder, InspectFollowsAFinalLinkOnlyWhenAsked)
{
    Mixed m;
    EXPECT_EQ(platform::Inspect(m.dir / "link")->kind, EntryKind::Link);
    EXPECT_EQ(platform::Inspect(m.dir / "link", platform::Links::Followed)->kind, EntryKind::Folder);
    // The target never exists, so the link alone can be examined: following it gives ENOENT, while
    // PathExists still counts the name as present.
    ASSERT_EQ(::symlink("nowhere", (m.dir / "dangling").c_str()), 0);
    EXPECT_TRUE(platform::Inspect(m.dir / "dangling"));
    EXPECT_EQ(platform::Inspect(m.dir / "dangling", platform::Links::Followed).Error(), ENOENT);
    EXPECT_TRUE(platform::PathExists(m.dir / "dangling"));
    const platform::Result<platform::FileState> file = platform::Inspect(m.dir / "file");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, EntryKind::File);
    // Mixed wrote the single byte "x".
    EXPECT_EQ(file->size, 1);
}

} // namespace

#include "worklist/FolderWalk.h"

#include "support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quillock;
using quillock::test::TempDir;
using quillock::test::WriteFile;

namespace {

TEST(AcceptWalkedFile, ModesFiltersAndExtensions)
{
    const char* allFiles = "All Files (*.*)";
    const char* allPictures = "All Picture Files";
    const char* jpeg = "JPEG (*.jpg)";
    const char* windows = "Windows (*.bmp)";
    const char* gif = "GIF (*.gif)";
    const char* pcx = "PCX (*.pcx)";
    const char* tiff = "TIFF (*.tif)";
    const char* png = "PNG (*.png)";
    const auto E = WorkMode::Encrypt;
    const auto D = WorkMode::Decrypt;
    const auto W = WorkMode::Wipe;
    const struct
    {
        WorkMode mode;
        const char* filter;
        const char* path;
        bool accepted;
    } cases[] = {
        // Encrypt: enciphered kinds never, whatever the filter.
        { E, allFiles, "/d/a.QLP", false },
        { E, allFiles, "/d/a.qld", false },
        { E, "Anything", "/d/a.QlP", false },
        { E, allFiles, "/d/notes", true },
        { E, allFiles, "/d/.hidden", true },
        { E, allFiles, "/d/a.QLP.txt", true },
        { E, allPictures, "/d/a.jpg", true },
        { E, allPictures, "/d/a.GIF", true },
        { E, allPictures, "/d/a.bmp", true },
        { E, allPictures, "/d/a.pcx", true },
        { E, allPictures, "/d/a.tif", true },
        { E, allPictures, "/d/a.png", true },
        { E, allPictures, "/d/a.ico", false },
        { E, allPictures, "/d/a.wmf", false },
        { E, allPictures, "/d/a.jpeg", false },
        { E, allPictures, "/d/a.tiff", false },
        { E, jpeg, "/d/a.JPG", true },
        { E, jpeg, "/d/a.jpeg", false },
        { E, jpeg, "/d/a.gif", false },
        { E, windows, "/d/a.Bmp", true },
        { E, windows, "/d/a.png", false },
        { E, gif, "/d/a.gif", true },
        { E, gif, "/d/a.jpg", false },
        { E, pcx, "/d/a.PCX", true },
        { E, pcx, "/d/a.tif", false },
        { E, tiff, "/d/a.tif", true },
        { E, tiff, "/d/a.TIF", true },
        { E, tiff, "/d/a.tiff", false },
        { E, tiff, "/d/a.png", false },
        { E, png, "/d/a.png", true },
        { E, png, "/d/a.bmp", false },
        // The filter text is matched in upper case; keys are tried in a fixed order, not by where they stand.
        { E, "all pictures", "/d/a.png", true },
        { E, "all pictures", "/d/a.txt", false },
        { E, "PNG or JPEG", "/d/a.png", false },
        { E, "PNG or JPEG", "/d/a.jpg", true },
        { E, "TIF or ALL FILES", "/d/a.txt", true },
        // No key: Encrypt takes everything that is not enciphered.
        { E, "", "/d/a.txt", true },
        { E, "Text (*.txt)", "/d/a.doc", true },
        // The extension is that of the file name, not of a folder.
        { E, jpeg, "/d.jpg/a", false },
        { E, allFiles, "/d.qlp/a", true },
        // Decrypt: only enciphered kinds; the filter is not looked at.
        { D, allFiles, "/d/a.QLP", true },
        { D, jpeg, "/d/a.qld", true },
        { D, allFiles, "/d/a.txt", false },
        { D, jpeg, "/d/a.jpg", false },
        { D, "", "/d/a.qlp", true },
        { D, "", "/d/qlp", false },
        // Wipe: the filter decides alone, nothing without a key.
        { W, allFiles, "/d/a.QLP", true },
        { W, allFiles, "/d/a.txt", true },
        { W, allPictures, "/d/a.qld", false },
        { W, allPictures, "/d/a.jpg", true },
        { W, tiff, "/d/a.tif", true },
        { W, tiff, "/d/a.jpg", false },
        { W, "", "/d/a.txt", false },
        { W, "Text (*.txt)", "/d/a.txt", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.path + " mode " + std::to_string(int(c.mode)));
        EXPECT_EQ(FileIterator1AddFileQuery(c.mode, c.filter, c.path), c.accepted);
    }
}

// root/
//   a.txt  .hidden.txt  skip.dat  fifo
//   sub/b.txt  sub/deeper/c.txt  sub/up -> ..
//   .dotdir/d.txt
//   linkdir -> sub     linkfile -> a.txt
class FolderWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = dir.path() + "root";
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/sub/deeper").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/.dotdir").c_str(), 0700), 0);
        for (const char* name :
             { "/a.txt", "/.hidden.txt", "/skip.dat", "/sub/b.txt", "/sub/deeper/c.txt", "/.dotdir/d.txt" })
            WriteFile(root + name, "x");
        ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(symlink("..", (root + "/sub/up").c_str()), 0);
        ASSERT_EQ(symlink("sub", (root + "/linkdir").c_str()), 0);
        ASSERT_EQ(symlink("a.txt", (root + "/linkfile").c_str()), 0);
    }

    std::vector<std::string> Walk(const std::string& from, bool recurse)
    {
        std::vector<std::string> added;
        WalkFolder(
            from, recurse, [](const std::string&) { return true; },
            [&added](const std::string& path) { added.push_back(path); });
        return added;
    }

    std::set<std::string> Under(std::initializer_list<const char*> names) const
    {
        std::set<std::string> paths;
        for (const char* name : names)
            paths.insert(root + name);
        return paths;
    }

    TempDir dir;
    std::string root;
};

TEST_F(FolderWalkTest, CurrentFolderOnly)
{
    const auto added = Walk(root, false);
    EXPECT_EQ(std::set<std::string>(added.begin(), added.end()), Under({ "/a.txt", "/.hidden.txt", "/skip.dat" }));
    EXPECT_EQ(added.size(), 3u);
}

TEST_F(FolderWalkTest, SubFoldersDepthFirstWithoutDotFoldersOrLinks)
{
    const auto added = Walk(root, true);
    EXPECT_EQ(std::set<std::string>(added.begin(), added.end()),
              Under({ "/a.txt", "/.hidden.txt", "/skip.dat", "/sub/b.txt", "/sub/deeper/c.txt" }));
    EXPECT_EQ(added.size(), 5u) << "a file was offered twice, so a link was followed";

    // The sub-folder is walked where it is met: its files come together, not after the whole root.
    const auto first
        = std::find_if(added.begin(), added.end(), [&](const auto& p) { return p.rfind(root + "/sub/", 0) == 0; });
    ASSERT_NE(first, added.end());
    ASSERT_LE(first + 2, added.end());
    EXPECT_EQ(std::set<std::string>(first, first + 2), Under({ "/sub/b.txt", "/sub/deeper/c.txt" }));
}

TEST_F(FolderWalkTest, RootTextGivesThePathPrefix)
{
    const struct
    {
        std::string from;
        std::string prefix;
    } cases[] = {
        { root, root + "/" },
        { root + "/", root + "/" },
        { root + "//", root + "//" }, // only one trailing "/" is removed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const auto added = Walk(c.from, false);
        ASSERT_EQ(added.size(), 3u);
        for (const auto& path : added)
            EXPECT_EQ(path.rfind(c.prefix, 0), 0u) << path;
        EXPECT_EQ(std::count(added.begin(), added.end(), c.prefix + "a.txt"), 1);
    }
}

TEST_F(FolderWalkTest, QueryDecidesBeforeEachAdd)
{
    std::vector<std::string> events;
    WalkFolder(
        root, true,
        [&events](const std::string& path) {
            events.push_back("? " + path);
            return path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
        },
        [&events](const std::string& path) { events.push_back("+ " + path); });

    std::set<std::string> asked;
    std::set<std::string> added;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string path = events[i].substr(2);
        if (events[i][0] == '?') {
            asked.insert(path);
        } else {
            added.insert(path);
            ASSERT_GT(i, 0u);
            EXPECT_EQ(events[i - 1], "? " + path) << "added without being asked just before";
        }
    }
    EXPECT_EQ(asked, Under({ "/a.txt", "/.hidden.txt", "/skip.dat", "/sub/b.txt", "/sub/deeper/c.txt" }));
    EXPECT_EQ(added, Under({ "/a.txt", "/.hidden.txt", "/sub/b.txt", "/sub/deeper/c.txt" }));
}

TEST_F(FolderWalkTest, MissingFolderYieldsNothing)
{
    EXPECT_TRUE(Walk(root + "/absent", true).empty());
    EXPECT_TRUE(Walk(root + "/a.txt", true).empty());
    EXPECT_TRUE(Walk("", true).empty());
}

TEST(DuplicateIndex, ExactTextAndOneRowAtATime)
{
    DuplicateIndex index;
    index.Add("/d/Sea.jpg");
    EXPECT_TRUE(index.Contains("/d/Sea.jpg"));
    for (const char* other : { "/d/sea.jpg", "/d/Sea.JPG", "/d//Sea.jpg", "/d/./Sea.jpg", "/d/Sea.jpg ", "Sea.jpg" })
        EXPECT_FALSE(index.Contains(other)) << other;

    index.Add("/d/Sea.jpg");
    index.Add("/d/Sky.jpg");
    index.Remove("/d/Sea.jpg");
    EXPECT_TRUE(index.Contains("/d/Sea.jpg")) << "one removal must leave the second row's path";
    EXPECT_EQ(index.Size(), 2u);
    index.Remove("/d/Sea.jpg");
    EXPECT_FALSE(index.Contains("/d/Sea.jpg"));
    index.Remove("/d/absent");
    EXPECT_EQ(index.Size(), 1u);
    index.Clear();
    EXPECT_FALSE(index.Contains("/d/Sky.jpg"));
    EXPECT_EQ(index.Size(), 0u);
}

} // namespace

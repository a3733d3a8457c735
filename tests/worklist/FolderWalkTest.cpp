#include "worklist/FolderWalk.h"

#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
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

    // The files offered; what was left out goes to skipped, in the order reported.
    std::vector<std::string> Walk(const std::string& from, bool recurse)
    {
        std::vector<std::string> added;
        skipped.clear();
        WalkFolder(
            from, recurse, [](const std::string&) { return true; },
            [&added](const std::string& path) { added.push_back(path); },
            [this](const SkippedEntry& entry) { skipped.emplace_back(entry.path, entry.reason); });
        return added;
    }
    std::map<std::string, std::string> SkippedOnce() const
    {
        std::map<std::string, std::string> once(skipped.begin(), skipped.end());
        EXPECT_EQ(once.size(), skipped.size()) << "an entry was reported twice";
        return once;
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
    std::vector<std::pair<std::string, std::string>> skipped;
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

TEST_F(FolderWalkTest, NamesInOrderFilesBeforeSubFolders)
{
    // Names made in an order far from the sorted one, many enough that the file system's own order (a hash on
    // ext4, creation order on tmpfs) is not the sorted order by chance.
    const std::string ordered = dir.path() + "ordered";
    ASSERT_EQ(mkdir(ordered.c_str(), 0700), 0);
    std::vector<std::string> names;
    for (int i = 40; i-- > 0;)
        names.push_back("p" + std::to_string(10 + (i * 17) % 40) + ".jpg");
    for (const auto& name : names)
        WriteFile(ordered + "/" + name, "x");
    for (const char* folder : { "/Zeta", "/alpha", "/alpha/inner" })
        ASSERT_EQ(mkdir((ordered + folder).c_str(), 0700), 0);
    for (const char* name : { "/B.txt", "/b.txt", "/a.txt", "/alpha/y.txt", "/alpha/inner/x.txt", "/alpha/x.txt",
                              "/Zeta/z.txt" })
        WriteFile(ordered + name, "x");

    std::vector<std::string> expected;
    std::sort(names.begin(), names.end());
    for (const char* name : { "/a.txt", "/B.txt", "/b.txt" })
        expected.push_back(ordered + name);
    for (const auto& name : names)
        expected.push_back(ordered + "/" + name);
    for (const char* name : { "/alpha/x.txt", "/alpha/y.txt", "/alpha/inner/x.txt", "/Zeta/z.txt" })
        expected.push_back(ordered + name);
    EXPECT_EQ(Walk(ordered, true), expected);
}

TEST(NameOrder, LetterCaseIgnoredThenCapitalsFirst)
{
    struct Case
    {
        const char* less;
        const char* more;
    };
    const Case cases[] = {
        { "a.jpg", "B.jpg" }, // case ignored: not byte order, where "B" < "a"
        { "B.jpg", "b.jpg" }, // the same but for case: capitals first
        { "p1.jpg", "p10.jpg" }, // a shorter name that begins the longer one comes first
        { "p10.jpg", "p2.jpg" }, // characters, not numbers
        { "\xc3\xa9t\xc3\xa9.txt", "\xc3\x89T\xc3\x89S.txt" }, // accented capitals are lowered too
        { "z.txt", "\xc3\x89T\xc3\x89.txt" }, // a letter outside ASCII sorts by its code point, after z
        { "z.txt", "\xff.txt" }, // a byte that is not UTF-8 comes after every character
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(NameOrderLess(c.less, c.more)) << c.less << " < " << c.more;
        EXPECT_FALSE(NameOrderLess(c.more, c.less)) << c.more << " > " << c.less;
    }
    EXPECT_FALSE(NameOrderLess("same", "same"));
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
        // The part the user named is the root's text and the "/" after it.
        EXPECT_EQ(WalkTrustedLength(c.from), c.prefix.size());
    }
    EXPECT_EQ(WalkTrustedLength("/"), 1u);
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
        [&events](const std::string& path) { events.push_back("+ " + path); }, [](const SkippedEntry&) {});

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
    const struct
    {
        std::string from;
        std::map<std::string, std::string> skipped;
    } cases[] = {
        { root + "/absent", { { root + "/absent", "cannot read the folder: No such file or directory" } } },
        { root + "/absent/", { { root + "/absent", "cannot read the folder: No such file or directory" } } },
        { root + "/a.txt", { { root + "/a.txt", "cannot read the folder: Not a directory" } } },
        { root + "/fifo", { { root + "/fifo", "cannot read the folder: Not a directory" } } },
        { "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_TRUE(Walk(c.from, true).empty());
        EXPECT_EQ(SkippedOnce(), c.skipped);
    }
}

// Links, pipes, sockets and devices are named with the reason; dot folders, sub-folders when not recursing and
// files the query refuses are left without a word.
TEST_F(FolderWalkTest, EveryEntryNotOfferedIsReportedOnceWithItsReason)
{
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = root + "/sub/socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    // A device node needs the right to make one (root, as the tests run here); without it that row is left out.
    const bool device = mknod((root + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    std::map<std::string, std::string> top = {
        { root + "/fifo", "not a regular file (named pipe)" },
        { root + "/linkdir", "symbolic link, not followed" },
        { root + "/linkfile", "symbolic link, not followed" },
    };
    if (device)
        top[root + "/null"] = "not a regular file (device)";
    std::map<std::string, std::string> all = top;
    all[root + "/sub/up"] = "symbolic link, not followed";
    all[socketPath] = "not a regular file (socket)";

    const struct
    {
        bool recurse;
        std::map<std::string, std::string> skipped;
    } cases[] = { { false, top }, { true, all } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recurse ? "recursive" : "this folder");
        skipped.clear();
        std::set<std::string> asked;
        WalkFolder(
            root, c.recurse,
            [&asked](const std::string& path) {
                asked.insert(path);
                return path.find("skip") == std::string::npos;
            },
            [](const std::string&) {},
            [this](const SkippedEntry& entry) { skipped.emplace_back(entry.path, entry.reason); });
        EXPECT_EQ(SkippedOnce(), c.skipped);
        for (const auto& entry : skipped)
            EXPECT_EQ(asked.count(entry.first), 0u) << "offered and reported: " << entry.first;
    }
    close(sock);
}

// root/one/f.txt and root/two/f.txt; whichever file comes first swaps the other folder for a link to a folder
// outside the tree. The walk must report the link and never offer what lies behind it.
TEST_F(FolderWalkTest, SubFolderSwappedForALinkDuringTheWalkIsNotEntered)
{
    const std::string tree = dir / "tree";
    const std::string outside = dir / "outside";
    for (const std::string& folder : { tree, tree + "/one", tree + "/two", outside })
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& file : { tree + "/one/f.txt", tree + "/two/f.txt", outside + "/secret.txt" })
        WriteFile(file, "x");

    std::vector<std::string> added;
    std::string swapped;
    skipped.clear();
    WalkFolder(
        tree, true,
        [&](const std::string& path) {
            if (swapped.empty()) {
                swapped = tree + (path == tree + "/one/f.txt" ? "/two" : "/one");
                EXPECT_EQ(rename(swapped.c_str(), (dir / "moved").c_str()), 0);
                EXPECT_EQ(symlink(outside.c_str(), swapped.c_str()), 0);
            }
            return true;
        },
        [&added](const std::string& path) { added.push_back(path); },
        [this](const SkippedEntry& entry) { skipped.emplace_back(entry.path, entry.reason); });

    ASSERT_FALSE(swapped.empty());
    ASSERT_EQ(added.size(), 1u) << "a file behind the swapped-in link was offered: " << added.back();
    EXPECT_NE(added[0].rfind(swapped, 0), 0u);
    EXPECT_EQ(SkippedOnce(), (std::map<std::string, std::string> { { swapped, "symbolic link, not followed" } }));
}

// Removes a tree through descriptors: its paths may be too long for the text-based calls.
void RemoveTreeAt(int parent, const char* name)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    std::vector<std::string> names;
    if (DIR* d = fdopendir(dup(fd))) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    for (const std::string& child : names)
        RemoveTreeAt(fd, child.c_str());
    close(fd);
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Folders nested until the next name brings a path to PATH_MAX bytes (one more than a name may hold with its
// terminating zero): the longest nameable file is offered, a file or folder one byte longer is reported and
// the folder is not entered.
TEST_F(FolderWalkTest, PathsTooLongToNameAreReportedAndNotEntered)
{
    const std::string tree = dir / "long";
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    const std::string level(100, 'd');
    const std::size_t levels = (PATH_MAX - 1 - tree.size() - 150) / (level.size() + 1);
    int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string deepest = tree;
    for (std::size_t i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, level.c_str(), 0700), 0);
        const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deepest += "/" + level;
    }
    const std::size_t room = PATH_MAX - deepest.size() - 1; // name bytes that make a path of PATH_MAX
    const std::string fits(room - 1, 'f');
    const std::string tooLong(room, 'g');
    const std::string tooLongFolder(room, 'h');
    auto makeFileAt = [](int folder, const std::string& name) {
        const int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0) << name.size() << " " << std::strerror(errno);
        close(file);
    };
    makeFileAt(fd, fits);
    makeFileAt(fd, tooLong);
    ASSERT_EQ(mkdirat(fd, tooLongFolder.c_str(), 0700), 0);
    const int inner = openat(fd, tooLongFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(inner, 0);
    makeFileAt(inner, "inside");
    close(inner);

    const auto added = Walk(tree, true);
    const auto reported = SkippedOnce();
    RemoveTreeAt(fd, tooLongFolder.c_str());
    close(fd);

    EXPECT_EQ(added, std::vector<std::string> { deepest + "/" + fits });
    EXPECT_EQ(reported,
              (std::map<std::string, std::string> { { deepest + "/" + tooLong, "path too long" },
                                                    { deepest + "/" + tooLongFolder, "path too long" } }));
}

// One walk as an ordinary user (root reads any folder whatever its mode bits), in a child process so that the
// test process keeps its rights: the files offered as "+PATH" lines and what was skipped as "-PATH\tREASON".
std::set<std::string> WalkAsOrdinaryUser(const std::string& from)
{
    int out[2];
    if (pipe(out) != 0)
        return { "pipe failed" };
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setegid(65534) != 0 || seteuid(65534) != 0))
            _exit(3);
        std::string text;
        WalkFolder(
            from, true, [](const std::string&) { return true; },
            [&text](const std::string& path) { text += "+" + path + "\n"; },
            [&text](const SkippedEntry& entry) { text += "-" + entry.path + "\t" + entry.reason + "\n"; });
        const bool written = write(out[1], text.data(), text.size()) == ssize_t(text.size());
        _exit(written ? 0 : 4);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return { "the child failed" };
    std::set<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(text.substr(start, end - start));
    return lines;
}

TEST_F(FolderWalkTest, UnreadableFoldersAreReportedAndTheRestIsWalked)
{
    // The ordinary user must reach the tree; "locked" alone is closed to it.
    const std::string tree = dir / "perm";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const std::string& folder : { tree, tree + "/open", tree + "/locked" })
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const std::string& file : { tree + "/open/ok.txt", tree + "/locked/unseen.txt" }) {
        WriteFile(file, "x");
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    }
    ASSERT_EQ(chmod((tree + "/locked").c_str(), 0), 0);

    const std::string locked = "-" + tree + "/locked\tcannot read the folder: Permission denied";
    const struct
    {
        std::string from;
        std::set<std::string> expected;
    } cases[] = {
        { tree, { "+" + tree + "/open/ok.txt", locked } },
        { tree + "/locked", { locked } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(WalkAsOrdinaryUser(c.from), c.expected);
    }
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

// Symbolic links, files that cannot be read or written and folders that cannot be written: each transform
// meets its failure handling, never writes through a link, never loops and never loses a file.

#include "transform/CipherSubsystem.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "worklist/FolderWalk.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::test;

namespace {

// The fixture gives this password to the key store, and the tests that start whole runs also give
// it to the scripted user interface.
const char* const Password = "s3cret pass";

// Everything below a folder, links included but not followed: relative path -> "link:TARGET", "folder" or the
// file's bytes.
std::map<std::string, std::string> Tree(const std::string& root, const std::string& prefix = "")
{
    // Keys are paths relative to root, which must end in a slash because it is joined to them as
    // it stands. At the top level prefix is empty; inside "sub" it is "sub/", so a link there gets
    // the key "sub/up".
    std::map<std::string, std::string> tree;
    DIR* d = opendir((root + prefix).c_str());
    // A folder that cannot be opened gives an empty map, just as an empty folder does.
    if (!d)
        return tree;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string rel = prefix + name;
        struct stat st
        {
        };
        // lstat describes the link itself, where stat would describe its target. A dangling link
        // therefore still shows up, and a link to a folder is recorded and not entered, so a link
        // such as "self" to "." cannot make the recursion endless.
        lstat((root + rel).c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink adds no terminating null, so the string is built from the length it
            // returns. If it fails, the entry is a bare "link:".
            const ssize_t n = readlink((root + rel).c_str(), target, sizeof target);
            tree[rel] = "link:" + std::string(target, n > 0 ? std::size_t(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            // The folder gets an entry of its own, so an empty one is still seen when two trees
            // are compared.
            tree[rel] = "folder";
            for (auto& entry : Tree(root, rel + "/"))
                tree.insert(entry);
        } else {
            tree[rel] = ReadFile(root + rel);
        }
    }
    closedir(d);
    return tree;
}

// Sets or clears the immutable attribute; false when the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on)
{
    // Read access is enough for the attribute calls and also works on folders and on files that
    // are already immutable, which clearing needs. O_NOFOLLOW keeps the attribute off a link's
    // target, and O_NONBLOCK keeps the open from waiting on a pipe.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The set call replaces the whole flags word, so the present flags are read first and only the
    // immutable bit is changed.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

// Root is not held back by mode bits; for as long as this lives, files are opened as an ordinary user.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
        : m_switched(geteuid() == 0)
    {
        // The group goes first: once the user id has been given up, the process no longer has the
        // right to change its group. Only the effective ids change, which leaves the way back to
        // root open.
        if (m_switched && (setegid(65534) != 0 || seteuid(65534) != 0))
            throw std::runtime_error("cannot become an ordinary user");
    }
    ~AsOrdinaryUser()
    {
        // The reverse order of the constructor: the user id is regained first, since changing the
        // group back needs root's rights.
        if (m_switched && (seteuid(0) != 0 || setegid(0) != 0))
            std::abort(); // every later test would run with the wrong rights
    }
    // A copy would hand the root rights back when it is destroyed, while the first object is still
    // in use.
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    // Remembered from the start, because geteuid no longer tells after the switch. When the tests
    // are not run as root it is false, and both constructor and destructor leave the ids alone.
    bool m_switched;
};

// The tests work in box, while outside holds what their links point at. Comparing a Tree of
// outside before and after shows whether anything was written through a link.
class LinksAndPermissions : public ::testing::Test
{
protected:
    LinksAndPermissions()
        : core(ui)
        , outside(dir / "outside/")
        , box(dir / "box/")
    {
        core.keys.SetPassword(Password);
        mkdir(outside.c_str(), 0755);
        mkdir(box.c_str(), 0755);
        mkdir((outside + "folder").c_str(), 0755);
        WriteFile(outside + "target.txt", "the link's target");
        WriteFile(outside + "target.jpg", "a picture the link points at");
        WriteFile(outside + "folder/inner.txt", "inside the linked folder");
    }
    // This body runs before the members are destroyed, so the paths still exist here. The
    // attribute has to go first, since not even root can delete an immutable file or empty an
    // immutable folder.
    ~LinksAndPermissions() override
    {
        for (const auto& path : m_immutable)
            SetImmutable(path, false);
    }

    bool Encipher(const std::string& path)
    {
        // The whole result stays in last, so a test can check the returned bool and then read,
        // say, outputPath. The source is removed on success, which frees its name.
        last = core.transform.Encipher(path, { SourceAfter::Removed });
        return last.ok();
    }
    bool Decipher(const std::string& path, bool keep = false, NamingContext context = NamingContext::Default)
    {
        // With keep set the enciphered source stays after a success; otherwise it is removed, as
        // in Encipher.
        last = core.transform.Decipher(path, { keep ? SourceAfter::Kept : SourceAfter::Removed, context });
        return last.ok();
    }
    void Link(const std::string& target, const std::string& path)
    {
        // The target is stored as written and resolved from the folder the link is in, so
        // "../outside/target.txt" in box leads to outside. A failed assertion leaves only this
        // helper and marks the test as failed.
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    // An enciphered file of plain made under the test's password, with the original's name in its header.
    std::string MakeEnciphered(const std::string& path, const std::string& plain)
    {
        WriteFile(path, plain);
        // Enciphering removes the plain file, so on return its name is free for a link or another
        // file. The caller gets the path as its own string, because the next Encipher or Decipher
        // overwrites last.
        EXPECT_TRUE(Encipher(path));
        return last.outputPath;
    }
    bool MakeImmutable(const std::string& path)
    {
        if (!SetImmutable(path, true))
            return false;
        // Noted only once the attribute is set, so the destructor clears just what was changed
        // here.
        m_immutable.push_back(path);
        return true;
    }
    // The tests expect this same wording when deciphering fails, so one helper serves both
    // directions.
    std::string ErrorFor(const std::string& path) { return "Error during encryption of " + path; }

    // The order of the members matters: outside and box are built from dir, and core is built on
    // ui. Destruction runs the other way, so core goes before the ui it reports to.
    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;
    TransformResult last; // the latest Encipher's or Decipher's
    // Both end in a slash, so a file name can be appended directly and Tree can take them as its
    // root.
    const std::string outside, box;

private:
    std::vector<std::string> m_immutable;
};

TEST_F(LinksAndPermissions, LinksGivenDirectlyAreRefusedAndNothingIsWrittenThroughThem)
{
    // The link to real.QLD leads to a properly enciphered file under the right password, so only
    // the link itself can be the reason for the refusal.
    MakeEnciphered(outside + "real.txt", "enciphered elsewhere");
    Link("../outside/target.txt", box + "file-link.txt");
    Link("../outside/folder", box + "folder-link");
    Link("../outside/real.QLD", box + "enc-link.QLD");
    Link("../outside/missing.txt", box + "dangling.txt");
    const auto before = Tree(dir.path());

    for (const char* name : { "file-link.txt", "folder-link", "dangling.txt" }) {
        // Emptied for each name, so the comparison below demands exactly one error for this link
        // and none left over from the one before.
        ui.errors.clear();
        EXPECT_FALSE(Encipher(box + name)) << name;
        EXPECT_EQ(ui.errors, std::vector<std::string> { ErrorFor(box + name) }) << name;
        EXPECT_THROW(core.wipe.WipeFile(box + name), platform::FileError) << name;
    }
    ui.errors.clear();
    EXPECT_FALSE(Decipher(box + "enc-link.QLD"));
    EXPECT_EQ(ui.errors, std::vector<std::string> { ErrorFor(box + "enc-link.QLD") });
    EXPECT_EQ(core.transform.DecipherToMemory(box + "enc-link.QLD").result.outcome, TransformResult::Outcome::Failed);

    EXPECT_EQ(Tree(dir.path()), before);
}

TEST_F(LinksAndPermissions, LinksInTheWorkListMeetEachRunsFailureHandling)
{
    WriteFile(box + "a.txt", "first");
    Link("../outside/target.txt", box + "link.txt");
    WriteFile(box + "b.txt", "third");
    const auto outsideBefore = Tree(outside);

    // The encrypt run stops at the link; the row after it is not touched.
    ui.password = Password;
    RunOutcome run = core.runs.EncryptAll({ box + "a.txt", box + "link.txt", box + "b.txt" });
    // Of the three rows, a.txt succeeds, the link fails and b.txt counts as not processed.
    EXPECT_EQ(run.succeeded, 1);
    EXPECT_EQ(run.notProcessed, 1);
    EXPECT_EQ(ui.errors, std::vector<std::string> { ErrorFor(box + "link.txt") });
    // The expected bytes of a.QLD are read from the file itself, so for that entry the check is
    // that it exists and that a.txt is gone.
    EXPECT_EQ(Tree(box),
              (std::map<std::string, std::string> { { "a.QLD", ReadFile(box + "a.QLD") },
                                                    { "link.txt", "link:../outside/target.txt" },
                                                    { "b.txt", "third" } }));

    // The decrypt run reports the link and goes on.
    Link("../outside/target.txt", box + "link.QLD");
    ui.errors.clear();
    // The link comes first, so the success of a.QLD shows that the run went on. It also brings
    // back a.txt, which the wipe below needs.
    run = core.runs.DecryptAll({ box + "link.QLD", box + "a.QLD" });
    EXPECT_EQ(run.succeeded, 1);
    EXPECT_EQ(ui.errors, std::vector<std::string> { ErrorFor(box + "link.QLD") });
    EXPECT_EQ(ReadFile(box + "a.txt"), "first");

    // The wipe run reports the link and wipes the other rows.
    ui.answers = { AnswerYes };
    ui.problems.clear();
    // The link stands between two plain files, so b.txt being wiped shows that the failure did not
    // end the run.
    run = core.runs.WipeAll({ box + "a.txt", box + "link.txt", box + "b.txt" });
    EXPECT_EQ(run.succeeded, 2);
    EXPECT_EQ(run.failed, 1);
    ASSERT_EQ(ui.problems.size(), 1u);
    EXPECT_EQ(ui.problems[0].path, box + "link.txt");
    EXPECT_EQ(ui.problems[0].reason, "it is a symbolic link, which is never followed");
    EXPECT_EQ(Tree(box),
              (std::map<std::string, std::string> { { "link.txt", "link:../outside/target.txt" },
                                                    { "link.QLD", "link:../outside/target.txt" } }));
    EXPECT_EQ(Tree(outside), outsideBefore);
}

TEST_F(LinksAndPermissions, WalkedFoldersSkipLinksAndNeverLoop)
{
    const std::string root = box + "walk";
    mkdir(root.c_str(), 0755);
    mkdir((root + "/sub").c_str(), 0755);
    WriteFile(root + "/a.txt", "top");
    WriteFile(root + "/sub/b.jpg", "below");
    Link("../../outside/target.txt", root + "/file-link.txt");
    Link("../../outside/folder", root + "/folder-link");
    // This link leads back to the walked folder and "self" leads to the folder it is in; a walk
    // that followed either would meet the same files again and again.
    Link("..", root + "/sub/up");
    Link(".", root + "/self");
    const auto outsideBefore = Tree(outside);
    ui.password = Password;
    ui.answers = { AnswerYes };

    // Gives the rows a recursive walk offers for one mode. They are sorted because a folder is
    // listed in no fixed order, and the skipped entries are ignored, since only the accepted ones
    // are compared.
    auto walk = [&](WorkMode mode) {
        std::vector<std::string> rows;
        WalkFolder(
            root, true, [&](const std::string& f) { return FileIterator1AddFileQuery(mode, "All Files (*.*)", f); },
            [&](const std::string& f) { rows.push_back(f); }, [](const SkippedEntry&) {});
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    auto rows = walk(WorkMode::Encrypt);
    ASSERT_EQ(rows, (std::vector<std::string> { root + "/a.txt", root + "/sub/b.jpg" }));
    EXPECT_EQ(core.runs.EncryptAll(ToWorkItems(rows)).succeeded, 2);
    rows = walk(WorkMode::Decrypt);
    // The enciphered extension depends on the source: a.txt became a.QLD and b.jpg became b.QLP.
    // Each later walk works on what the run before it left behind.
    ASSERT_EQ(rows, (std::vector<std::string> { root + "/a.QLD", root + "/sub/b.QLP" }));
    EXPECT_EQ(core.runs.DecryptAll(ToWorkItems(rows)).succeeded, 2);
    EXPECT_EQ(ReadFile(root + "/a.txt"), "top");
    EXPECT_EQ(ReadFile(root + "/sub/b.jpg"), "below");
    rows = walk(WorkMode::Wipe);
    ASSERT_EQ(rows, (std::vector<std::string> { root + "/a.txt", root + "/sub/b.jpg" }));
    EXPECT_EQ(core.runs.WipeAll(ToWorkItems(rows)).succeeded, 2);

    EXPECT_TRUE(ui.errors.empty());
    // root has no slash at its end here, so one is added for Tree. The wiped files are gone, while
    // the links and the folder "sub" remain.
    EXPECT_EQ(Tree(root + "/"),
              (std::map<std::string, std::string> { { "file-link.txt", "link:../../outside/target.txt" },
                                                    { "folder-link", "link:../../outside/folder" },
                                                    { "self", "link:." },
                                                    { "sub", "folder" },
                                                    { "sub/up", "link:.." } }));
    EXPECT_EQ(Tree(outside), outsideBefore);
}

// One answer to the question whether to replace, and whether the plain file is then expected back
// under its name.
struct TakenByLinkCase
{
    int answer;
    bool restored;
};

class RestoredNameTakenByLink : public LinksAndPermissions, public ::testing::WithParamInterface<TakenByLinkCase>
{
};

TEST_P(RestoredNameTakenByLink, TheLinkIsReplacedOrKeptButNeverWrittenThrough)
{
    const auto c = GetParam();
    // Sea.jpg is gone once it has been enciphered, so the link on the next line can take the name
    // stored in the header.
    const std::string enc = MakeEnciphered(box + "Sea.jpg", "the sea");
    Link("../outside/target.jpg", box + "Sea.jpg");
    const auto outsideBefore = Tree(outside);
    ui.answers = { c.answer };

    EXPECT_EQ(Decipher(enc), c.restored);
    EXPECT_EQ(ui.questions, std::vector<std::string> { "Sea.jpg exists. Replace?" });
    EXPECT_EQ(Tree(outside), outsideBefore);
    // After a Yes, Sea.jpg holds the bytes themselves and no longer a "link:" entry, so the link
    // was replaced and not written through. After No or Cancel, the link and the enciphered file
    // both stay.
    if (c.restored)
        EXPECT_EQ(Tree(box), (std::map<std::string, std::string> { { "Sea.jpg", "the sea" } }));
    else
        EXPECT_EQ(Tree(box),
                  (std::map<std::string, std::string> { { "Sea.jpg", "link:../outside/target.jpg" },
                                                        { "Sea.QLP", ReadFile(enc) } }));
}

INSTANTIATE_TEST_SUITE_P(Answers, RestoredNameTakenByLink,
                         ::testing::Values(TakenByLinkCase { AnswerYes, true }, TakenByLinkCase { AnswerNo, false },
                                           TakenByLinkCase { AnswerCancel, false }));

TEST_F(LinksAndPermissions, ViewerCopyNameTakenByLinkIsAFileErrorAndTheTargetStays)
{
    const std::string enc = MakeEnciphered(box + "Holiday.jpg", "holiday");
    // This is the name the copy for the viewer page gets, so the link stands exactly where
    // deciphering has to put its output.
    Link("../outside/target.jpg", box + "ar~te.jpg");
    const auto before = Tree(dir.path());
    // The stale copy must be wiped first; a link cannot be, and that file error is reported.
    EXPECT_FALSE(Decipher(enc, true, NamingContext::ViewerPage));
    EXPECT_EQ(ui.errors, std::vector<std::string> { ErrorFor(enc) });
    EXPECT_EQ(Tree(dir.path()), before);
}

TEST_F(LinksAndPermissions, EncipheredNameTakenByDanglingLinkIsNotWrittenThrough)
{
    Link("../outside/nowhere.QLP", box + "Sea.QLP");
    WriteFile(box + "Sea.jpg", "the sea");
    ASSERT_TRUE(Encipher(box + "Sea.jpg"));
    // The dangling link counts as a taken name, although a check that follows links would find
    // nothing there. The output moves on to "Sea~1.QLP", and nowhere.QLP is not created outside.
    EXPECT_EQ(last.outputPath, box + "Sea~1.QLP");
    EXPECT_FALSE(Exists(outside + "nowhere.QLP"));
    EXPECT_EQ(Tree(box).at("Sea.QLP"), "link:../outside/nowhere.QLP");
    ASSERT_TRUE(Decipher(box + "Sea~1.QLP"));
    EXPECT_EQ(ReadFile(box + "Sea.jpg"), "the sea");
}

// A file the transforms may not open for reading and writing: the error box (or, for a wipe, a file error),
// and nothing is touched.
TEST_F(LinksAndPermissions, ImmutableFilesAreLeftAsTheyAre)
{
    const std::string enc = MakeEnciphered(box + "kept.txt", "enciphered and locked");
    WriteFile(box + "plain.txt", "plain and locked");
    // Both files are made before they are locked. If only the first can be locked, the test is
    // skipped and the destructor still unlocks it.
    if (!MakeImmutable(box + "plain.txt") || !MakeImmutable(enc))
        GTEST_SKIP() << "the immutable attribute cannot be set here (needs root and a file system that has it)";
    const auto before = Tree(dir.path());

    EXPECT_FALSE(Encipher(box + "plain.txt"));
    EXPECT_FALSE(Decipher(enc));
    EXPECT_EQ(ui.errors, (std::vector<std::string> { ErrorFor(box + "plain.txt"), ErrorFor(enc) }));
    EXPECT_THROW(core.wipe.WipeFile(box + "plain.txt"), platform::FileError);
    EXPECT_THROW(core.wipe.WipeFile(enc), platform::FileError);
    EXPECT_EQ(Tree(dir.path()), before);
}

class FileModes : public LinksAndPermissions, public ::testing::WithParamInterface<mode_t>
{
};

TEST_P(FileModes, FilesWithoutReadOrWritePermissionAreLeftAsTheyAre)
{
    const std::string enc = MakeEnciphered(box + "doc.txt", "enciphered");
    WriteFile(box + "plain.txt", "plain");
    chmod(dir.path().c_str(), 0755);
    // The ordinary user can enter the temporary folder and create or delete names in box, so a
    // refusal comes from the mode of the file itself.
    chmod(box.c_str(), 0777);
    chmod((box + "plain.txt").c_str(), GetParam());
    chmod(enc.c_str(), GetParam());
    // Both snapshots are taken outside the block below, with the rights the test started with,
    // since an ordinary user could not read a file of mode 0000 or 0222.
    const auto before = Tree(dir.path());
    {
        AsOrdinaryUser user;
        EXPECT_FALSE(Encipher(box + "plain.txt"));
        EXPECT_FALSE(Decipher(enc));
        EXPECT_THROW(core.wipe.WipeFile(box + "plain.txt"), platform::FileError);
        EXPECT_THROW(core.wipe.WipeFile(enc), platform::FileError);
    }
    EXPECT_EQ(ui.errors, (std::vector<std::string> { ErrorFor(box + "plain.txt"), ErrorFor(enc) }));
    EXPECT_EQ(Tree(dir.path()), before);
}

// No access, reading only and writing only: each lacks at least one of the two rights the
// transforms need.
INSTANTIATE_TEST_SUITE_P(Modes, FileModes, ::testing::Values(mode_t(0000), mode_t(0444), mode_t(0222)),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             // Each octal digit is taken out on its own: for 0444, shifting by 6,
                             // 3 and 0 and masking with 7 gives "mode_444".
                             return "mode_" + std::to_string((info.param >> 6) & 7)
                                 + std::to_string((info.param >> 3) & 7) + std::to_string(info.param & 7);
                         });

// A run asks once a group whether a folder lets its names be removed. A folder locked once a group was
// committed is found by the next group's first file, before anything is written; one locked while its group
// waits keeps every original the commit cannot finish, and reports it.
TEST_F(LinksAndPermissions, AFolderLockedDuringARunKeepsTheFilesItCannotFinish)
{
    const std::string shared = box + "shared/";
    mkdir(shared.c_str(), 0777);
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    chmod(dir.path().c_str(), 0755);
    for (const char* name : { "a.txt", "b.txt", "c.txt", "d.txt" }) {
        WriteFile(shared + name, std::string("content of ") + name);
        chmod((shared + name).c_str(), 0666);
    }
    AsOrdinaryUser user;
    core.transform.BeginRun();
    core.transform.Groups().SetGrouping(true);
    EXPECT_EQ(core.transform.Encipher(shared + "a.txt", { SourceAfter::Removed }).outcome,
              TransformResult::Outcome::Held);
    std::vector<TransformResult> results = core.transform.Groups().CommitGroup();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TransformResult::Outcome::Done) << results[0].reason;

    // Between groups.
    chmod(shared.c_str(), 0555);
    const auto before = Tree(shared);
    const TransformResult refused = core.transform.Encipher(shared + "b.txt", { SourceAfter::Removed });
    EXPECT_EQ(refused.outcome, TransformResult::Outcome::Failed);
    EXPECT_NE(refused.reason.find("could not be removed afterwards"), std::string::npos) << refused.reason;
    EXPECT_EQ(Tree(shared), before);

    // While a group waits: c was held with the folder open again; d, in the locked folder, gets no output.
    chmod(shared.c_str(), 0777);
    EXPECT_EQ(core.transform.Encipher(shared + "c.txt", { SourceAfter::Removed }).outcome,
              TransformResult::Outcome::Held);
    chmod(shared.c_str(), 0555);
    const TransformResult notMade = core.transform.Encipher(shared + "d.txt", { SourceAfter::Removed });
    EXPECT_EQ(notMade.outcome, TransformResult::Outcome::Failed);
    EXPECT_FALSE(notMade.reason.empty());
    results = core.transform.Groups().CommitGroup();
    EXPECT_EQ(results.size(), 1u);
    for (const TransformResult& r : results) {
        EXPECT_EQ(r.outcome, TransformResult::Outcome::Failed) << r.sourcePath;
        EXPECT_FALSE(r.reason.empty()) << r.sourcePath;
    }
    EXPECT_EQ(ReadFile(shared + "c.txt"), "content of c.txt");
    EXPECT_EQ(ReadFile(shared + "d.txt"), "content of d.txt");
    core.transform.Groups().SetGrouping(false);
    core.transform.EndRun();
    chmod(shared.c_str(), 0777);
    EXPECT_EQ(Names(shared), (std::set<std::string> { "a.QLD", "b.txt", "c.txt", "d.txt" }));
}

// A folder where nothing can be created, renamed or deleted: no output can be made, so enciphering and
// deciphering give the error box and touch nothing. A wipe is refused before it writes anything, since the
// file could not be renamed or deleted afterwards.
enum class Locking { Immutable, NoWritePermission };

class LockedFolder : public LinksAndPermissions, public ::testing::WithParamInterface<Locking>
{
};

TEST_P(LockedFolder, NothingIsMadeThereAndAWipeIsRefusedUntouched)
{
    const std::string locked = box + "locked/";
    mkdir(locked.c_str(), 0755);
    const std::string enc = MakeEnciphered(locked + "doc.txt", "enciphered");
    // The known content makes a wipe that had begun to overwrite visible when the trees are
    // compared.
    WriteFile(locked + "plain.txt", std::string(5000, 'p'));
    chmod(dir.path().c_str(), 0755);
    // Both files can be written by anyone, so only the folder can be the reason for a failure.
    chmod((locked + "plain.txt").c_str(), 0666);
    chmod(enc.c_str(), 0666);
    if (GetParam() == Locking::Immutable) {
        // An immutable folder stops names from being added, renamed or removed, though the files
        // in it can still be written. That is why a wipe has to look at the folder and not just at
        // the file.
        if (!MakeImmutable(locked))
            GTEST_SKIP() << "the immutable attribute cannot be set here (needs root and a file system that has it)";
    } else {
        chmod(locked.c_str(), 0555);
    }
    const auto before = Tree(dir.path());
    {
        // A pointer lets the switch of user depend on the case and still last to the end of the
        // block. The immutable attribute binds root too, so that case needs no switch.
        std::unique_ptr<AsOrdinaryUser> user;
        if (GetParam() == Locking::NoWritePermission)
            user = std::make_unique<AsOrdinaryUser>();
        EXPECT_FALSE(Encipher(locked + "plain.txt"));
        EXPECT_FALSE(Decipher(enc));
        EXPECT_EQ(ui.errors, (std::vector<std::string> { ErrorFor(locked + "plain.txt"), ErrorFor(enc) }));
        EXPECT_EQ(Tree(dir.path()), before);

        // The name could not be removed afterwards: the wipe finds that out before it writes anything.
        try {
            // Caught by hand, because the reason is checked as well as the type of the error; the
            // line after this call is reached only if nothing was thrown.
            core.wipe.WipeFile(locked + "plain.txt");
            ADD_FAILURE() << "the wipe did not refuse";
        } catch (const platform::FileError& error) {
            EXPECT_NE(error.Reason().find("could not be removed"), std::string::npos) << error.Reason();
        }
    }
    // Compared again after the wipe attempt, which the comparison inside the block came too early
    // to cover.
    EXPECT_EQ(Tree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, LockedFolder, ::testing::Values(Locking::Immutable, Locking::NoWritePermission),
                         [](const ::testing::TestParamInfo<Locking>& info) {
                             return info.param == Locking::Immutable ? "immutable" : "no_write_permission";
                         });

} // namespace

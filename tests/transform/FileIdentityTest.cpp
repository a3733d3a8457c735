// A run acts on the file it read and on nothing else: files swapped, grown or linked under it, folders
// swapped for links, other runs holding a file, names that could not come back, and faults at the exact
// step where they hurt. The platform layer's fault hook makes each change happen at that very moment. The
// cases where the enciphered file's format matters run for the legacy and the strong format.
#include "transform/CipherSubsystem.h"
#include "format/Naming.h"
#include "format/StrongFormat.h"
#include "platform/Files.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::test;

namespace {

constexpr const char* Password = "s3cret pass";
const format::StrongCost LowCost { 1, 8 }; // the lowest cost keeps the tests quick
// Three batches of the strong format's chunks: its background writer has a batch in hand while the file is
// still read, and a fault in one of those writes must surface like any other.
const std::size_t BigSize = 3 * 64 * format::strong::ChunkBytes;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names and contents of a folder, sub-folders included ("sub/x"), links as "link:TARGET".
std::map<std::string, std::string> Tree(const std::string& root, const std::string& prefix = "")
{
    std::map<std::string, std::string> out;
    for (const std::string& name : Names(root)) {
        const std::string path = root + name;
        struct stat st
        {
        };
        lstat(path.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            out[prefix + name] = "link:" + std::string(target, std::size_t(std::max<ssize_t>(n, 0)));
        } else if (S_ISDIR(st.st_mode)) {
            for (auto& entry : Tree(path + "/", prefix + name + "/"))
                out.insert(entry);
        } else {
            out[prefix + name] = ReadFile(path);
        }
    }
    return out;
}

class FileIdentity : public ::testing::Test
{
protected:
    FileIdentity()
        : core(ui)
    {
        ui.password = Password;
    }
    ~FileIdentity() override
    {
        platform::SetFaultHook(nullptr);
        platform::PendingFile::SimulateNoProcForTests(false);
    }

    // The hooks may be called from the strong encoder's writer thread as well as from this one.
    // Runs once, the first time point is reached for a path ending in suffix.
    void AtFirst(platform::FaultPoint point, const std::string& suffix, std::function<void()> action)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& path) {
            if (p == point && EndsWith(path, suffix) && !done->exchange(true))
                action();
            return 0;
        });
    }
    // Fails the steps at point for a path ending in suffix with error: the fromNth such step and those after
    // it up to the toNth (0: all of them).
    void FailAt(platform::FaultPoint point, const std::string& suffix, int error, int fromNth = 1, int toNth = 0)
    {
        auto seen = std::make_shared<std::atomic<int>>(0);
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& path) {
            if (p != point || !EndsWith(path, suffix))
                return 0;
            const int nth = ++*seen;
            return nth >= fromNth && (toNth == 0 || nth <= toNth) ? error : 0;
        });
    }
    std::string OnlyReason() const
    {
        EXPECT_EQ(ui.problems.size(), 1u);
        return ui.problems.empty() ? std::string() : ui.problems.front().reason;
    }
    bool Encipher(const std::string& path, bool keep = false)
    {
        core.keys.SetPassword(Password);
        return core.transform.Encipher(path, { keep ? SourceAfter::Kept : SourceAfter::Removed, kind, LowCost }).ok();
    }
    bool Decipher(const std::string& path, bool keep = false, NamingContext context = NamingContext::Default)
    {
        core.keys.SetPassword(Password);
        return core.transform.Decipher(path, { keep ? SourceAfter::Kept : SourceAfter::Removed, context }).ok();
    }

    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;
    format::Kind kind = format::Kind::Legacy; // the format Encipher writes
};

// The cases where the enciphered file's format matters, run for each format.
class FileIdentityInEachFormat : public FileIdentity, public ::testing::WithParamInterface<format::Kind>
{
protected:
    FileIdentityInEachFormat() { kind = GetParam(); }
};

std::string FormatName(const ::testing::TestParamInfo<format::Kind>& info)
{
    return info.param == format::Kind::Strong ? "Strong" : "Legacy";
}

INSTANTIATE_TEST_SUITE_P(Formats, FileIdentityInEachFormat,
                         ::testing::Values(format::Kind::Legacy, format::Kind::Strong), FormatName);

// ---- the file under the name changes while it is read -----------------------------------------------------

TEST_P(FileIdentityInEachFormat, AFileReplacedWhileItIsReadIsNeitherWipedNorIsItsSuccessor)
{
    WriteFile(dir / "photo.jpg", PatternBytes(BigSize));
    WriteFile(dir / "newer", "new version, moved over the old one");
    AtFirst(platform::FaultPoint::ReadEnd, "photo.jpg",
            [&] { ASSERT_EQ(rename((dir / "newer").c_str(), (dir / "photo.jpg").c_str()), 0); });
    EXPECT_FALSE(Encipher(dir / "photo.jpg"));
    EXPECT_EQ(ReadFile(dir / "photo.jpg"), "new version, moved over the old one");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "photo.jpg" })) << "no half-made output, nothing wiped";
    EXPECT_NE(OnlyReason().find("changed while it was read"), std::string::npos);
}

TEST_P(FileIdentityInEachFormat, BytesAppendedDuringTheRunKeepTheOriginal)
{
    const std::string before = PatternBytes(BigSize);
    WriteFile(dir / "log.txt", before);
    AtFirst(platform::FaultPoint::ReadEnd, "log.txt", [&] {
        const int fd = open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "late line\n", 10), 10);
        close(fd);
    });
    EXPECT_FALSE(Encipher(dir / "log.txt"));
    EXPECT_TRUE(ReadFile(dir / "log.txt") == before + "late line\n");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "log.txt" }));
    EXPECT_NE(OnlyReason().find("changed while it was read"), std::string::npos);
}

TEST_P(FileIdentityInEachFormat, AFileReplacedAfterItsTwinIsDurableIsNotWiped)
{
    // The enciphered twin is complete and named; the swap comes just before the wipe would start.
    WriteFile(dir / "photo.jpg", "old version");
    WriteFile(dir / "newer", "new version");
    AtFirst(platform::FaultPoint::SyncFolder, "",
            [&] { ASSERT_EQ(rename((dir / "newer").c_str(), (dir / "photo.jpg").c_str()), 0); });
    EXPECT_FALSE(Encipher(dir / "photo.jpg"));
    EXPECT_EQ(ReadFile(dir / "photo.jpg"), "new version");
    ASSERT_TRUE(Exists(dir / "photo.QLP"));
    EXPECT_NE(OnlyReason().find("not wiped"), std::string::npos) << OnlyReason();
    // The twin holds the version that was read.
    platform::SetFaultHook(nullptr);
    ASSERT_EQ(rename((dir / "photo.jpg").c_str(), (dir / "keep.jpg").c_str()), 0);
    EXPECT_TRUE(Decipher(dir / "photo.QLP"));
    EXPECT_EQ(ReadFile(dir / "photo.jpg"), "old version");
}

TEST_P(FileIdentityInEachFormat, AnEncipheredFileReplacedDuringItsDecipherIsNotDeleted)
{
    WriteFile(dir / "doc.txt", "plain");
    ASSERT_TRUE(Encipher(dir / "doc.txt"));
    WriteFile(dir / "other", "someone else's file");
    AtFirst(platform::FaultPoint::SyncFolder, "",
            [&] { ASSERT_EQ(rename((dir / "other").c_str(), (dir / "doc.QLD").c_str()), 0); });
    EXPECT_TRUE(Decipher(dir / "doc.QLD"));
    EXPECT_EQ(ReadFile(dir / "doc.txt"), "plain");
    EXPECT_EQ(ReadFile(dir / "doc.QLD"), "someone else's file");
    EXPECT_NE(OnlyReason().find("not deleted"), std::string::npos);
}

// ---- folders swapped for links after the walk ----------------------------------------------------------------

TEST_F(FileIdentity, AFolderSwappedForALinkLeadsNoRunOutsideTheTree)
{
    const std::string tree = dir / "tree/";
    const std::string outside = dir / "outside/";
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "sub").c_str(), 0755);
    mkdir(outside.c_str(), 0755);
    WriteFile(tree + "sub/a.txt", "inside");
    WriteFile(outside + "a.txt", "outside the tree");
    WriteFile(outside + "a.QLD", "not ours either");
    // Listed by a walk from tree/, then the sub-folder becomes a link to the outside.
    const std::vector<WorkItem> items { WorkItem(tree + "sub/a.txt", tree.size()) };
    const std::vector<WorkItem> enciphered { WorkItem(tree + "sub/a.QLD", tree.size()) };
    ASSERT_EQ(rename((tree + "sub").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (tree + "sub").c_str()), 0);
    const auto before = Tree(outside);

    EXPECT_EQ(core.runs.EncryptAll(items).failed, 1);
    ui.answers = { AnswerYes };
    EXPECT_EQ(core.runs.WipeAll(items).failed, 1);
    EXPECT_EQ(core.runs.DecryptAll(enciphered).failed, 1);
    EXPECT_EQ(Tree(outside), before);
    ASSERT_EQ(ui.problems.size(), 3u);
    for (const auto& problem : ui.problems)
        EXPECT_NE(problem.reason.find("replaced by a symbolic link"), std::string::npos) << problem.reason;

    // The folder the user named may itself be reached through a link: that is the user's choice.
    const std::vector<WorkItem> named { WorkItem(tree + "sub/a.txt", (tree + "sub/").size()) };
    ui.problems.clear();
    EXPECT_EQ(core.runs.EncryptAll(named).succeeded, 1);
}

// ---- hard links ------------------------------------------------------------------------------------------------

TEST_P(FileIdentityInEachFormat, AFileWithSeveralNamesIsNeverWipedButCanBeEncipheredWhenKept)
{
    WriteFile(dir / "a.txt", "shared content");
    ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);

    ui.answers = { AnswerYes };
    RunOutcome wipe = core.runs.WipeAll({ dir / "a.txt" });
    EXPECT_EQ(wipe.succeeded, 0);
    EXPECT_EQ(ui.infos.back(), "0 files wiped.");
    EXPECT_FALSE(Encipher(dir / "b.txt"));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "a.txt", "b.txt" }));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "shared content");
    ASSERT_EQ(ui.problems.size(), 2u);
    for (const auto& problem : ui.problems)
        EXPECT_NE(problem.reason.find("2 names (hard links)"), std::string::npos) << problem.reason;

    EXPECT_TRUE(Encipher(dir / "a.txt", true));
    EXPECT_EQ(ReadFile(dir / "b.txt"), "shared content");
    ASSERT_EQ(rename((dir / "a.txt").c_str(), (dir / "a.bak").c_str()), 0);
    EXPECT_TRUE(Decipher(dir / "a.QLD"));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "shared content");
}

// ---- other runs ------------------------------------------------------------------------------------------------

TEST_F(FileIdentity, AFileHeldByAnotherRunIsSkippedAndReported)
{
    WriteFile(dir / "photo.jpg", "held");
    WriteFile(dir / "free.jpg", "free");
    // Another run reading photo.jpg to wipe it holds it exclusively.
    const int other = open((dir / "photo.jpg").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    ui.answers = { AnswerYes };
    RunOutcome wipe = core.runs.WipeAll({ dir / "photo.jpg", dir / "free.jpg" });
    EXPECT_EQ(wipe.succeeded, 1);
    EXPECT_EQ(wipe.failed, 1);
    EXPECT_FALSE(Encipher(dir / "photo.jpg", true)) << "even a run that only reads waits for no one";
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "photo.jpg" }));
    EXPECT_EQ(ReadFile(dir / "photo.jpg"), "held");
    ASSERT_EQ(ui.problems.size(), 2u);
    for (const auto& problem : ui.problems)
        EXPECT_EQ(problem.reason, "another run of the program is using it");
    close(other);
}

TEST_F(FileIdentity, TwoRunsThatOnlyReadShareTheFile)
{
    WriteFile(dir / "photo.jpg", "read by two");
    const int other = open((dir / "photo.jpg").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
    EXPECT_TRUE(Encipher(dir / "photo.jpg", true));
    EXPECT_FALSE(Encipher(dir / "photo.jpg", false)) << "wiping needs the file to itself";
    EXPECT_EQ(ReadFile(dir / "photo.jpg"), "read by two");
    close(other);
}

// ---- restoring over files -------------------------------------------------------------------------------------

TEST_P(FileIdentityInEachFormat, ARunNeverReplacesAFileItRestoredItself)
{
    WriteFile(dir / "Name.jpg", "first");
    ASSERT_TRUE(Encipher(dir / "Name.jpg"));
    WriteFile(dir / "Name.jpg", "second");
    ASSERT_TRUE(Encipher(dir / "Name.jpg"));
    ASSERT_TRUE(Exists(dir / "Name~1.QLP"));

    ui.answers = { AnswerYes, AnswerYes };
    RunOutcome run = core.runs.DecryptAll({ dir / "Name.QLP", dir / "Name~1.QLP" });
    EXPECT_EQ(run.succeeded, 2);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(Tree(dir.path()),
              (std::map<std::string, std::string> { { "Name.jpg", "first" }, { "Name~1.jpg", "second" } }));

    // A file that was there before the run is still the user's to replace, in one rename.
    WriteFile(dir / "x.txt", "x");
    ASSERT_TRUE(Encipher(dir / "x.txt"));
    WriteFile(dir / "x.txt", "older x");
    std::vector<std::string> removed;
    platform::SetFaultHook([&](platform::FaultPoint p, const std::string& path) {
        if (p == platform::FaultPoint::Remove)
            removed.push_back(FileNameOf(path));
        if (p == platform::FaultPoint::Rename)
            EXPECT_EQ(ReadFile(dir / "x.txt"), "older x") << "the old file stays until the rename replaces it";
        return 0;
    });
    ui.answers = { AnswerYes };
    EXPECT_EQ(core.runs.DecryptAll({ dir / "x.QLD" }).succeeded, 1);
    EXPECT_EQ(ReadFile(dir / "x.txt"), "x");
    EXPECT_EQ(removed, std::vector<std::string> { "x.QLD" }) << "the replaced file is never unlinked first";
}

TEST_P(FileIdentityInEachFormat, TheLauncherNeverPlacesItsCopyOverTheEncipheredFile)
{
    // An enciphered file that carries its own name: a file named doc.txt.QLD enciphered (to doc.txt~1.QLD),
    // then renamed to that name.
    WriteFile(dir / "doc.txt.QLD", "plain");
    ASSERT_TRUE(Encipher(dir / "doc.txt.QLD"));
    ASSERT_EQ(rename((dir / "doc.txt~1.QLD").c_str(), (dir / "doc.txt.QLD").c_str()), 0);
    const auto before = Tree(dir.path());

    ui.answers = { AnswerYes };
    EXPECT_FALSE(Decipher(dir / "doc.txt.QLD", true, NamingContext::Launcher));
    EXPECT_EQ(ui.infos, std::vector<std::string> { "I can't rename doc.txt.QLD" });
    EXPECT_EQ(Tree(dir.path()), before);
}

// ---- names that could not come back (the legacy header holds UTF-8 only) -------------------------------------

TEST_F(FileIdentity, ANameTheHeaderCannotGiveBackIsRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        { "Latin-1 bytes, 140 of them", std::string(140, '\xE9') },
        { "one Latin-1 byte", "caf\xE9.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.problems.clear();
        WriteFile(dir / c.name, "content");
        EXPECT_FALSE(Encipher(dir / c.name));
        EXPECT_EQ(Tree(dir.path()), (std::map<std::string, std::string> { { c.name, "content" } }));
        EXPECT_NE(OnlyReason().find("not valid UTF-8"), std::string::npos);
        unlink((dir / c.name).c_str());
    }
}

// ---- faults at the commit and in the wipe ----------------------------------------------------------------------

TEST_P(FileIdentityInEachFormat, WriteAndSyncFailuresAreFileErrorsThatKeepWhatWasToGo)
{
    struct Case
    {
        const char* what;
        platform::FaultPoint point;
        const char* suffix; // of the path the step acts on: the output's is its temporary name
        int fromNth, toNth; // the steps that fail (0: every later one too)
        int error;
        enum { Enciphering, Deciphering } mode;
        bool onlySourceLeft; // false: the output may be named already, complete
    };
    // The first and second output writes of a strong file go from its background writer; a write that fails
    // alone, the later ones going through, must fail the file as surely as a disk that stays full.
    const Case cases[] = {
        { "encipher, the first write alone", platform::FaultPoint::Write, ".~TX", 1, 1, EIO, Case::Enciphering, true },
        { "encipher, the second write alone", platform::FaultPoint::Write, ".~TX", 2, 2, EIO, Case::Enciphering, true },
        { "encipher, full disk half-way", platform::FaultPoint::Write, ".~TX", 2, 0, ENOSPC, Case::Enciphering, true },
        { "encipher, output sync", platform::FaultPoint::Sync, "", 1, 0, EIO, Case::Enciphering, true },
        { "encipher, folder sync", platform::FaultPoint::SyncFolder, "", 1, 0, EIO, Case::Enciphering, false },
        { "decipher, the first write alone", platform::FaultPoint::Write, ".~TX", 1, 1, EIO, Case::Deciphering, true },
        { "decipher, full disk half-way", platform::FaultPoint::Write, ".~TX", 2, 0, ENOSPC, Case::Deciphering, true },
        { "decipher, output sync", platform::FaultPoint::Sync, "", 1, 0, EIO, Case::Deciphering, true },
        { "decipher, folder sync", platform::FaultPoint::SyncFolder, "", 1, 0, EIO, Case::Deciphering, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir box;
        WriteFile(box / "doc.txt", PatternBytes(BigSize));
        if (c.mode == Case::Deciphering) {
            ASSERT_TRUE(Encipher(box / "doc.txt"));
        }
        ui.problems.clear();
        FailAt(c.point, c.suffix, c.error, c.fromNth, c.toNth);
        const std::string name = c.mode == Case::Enciphering ? "doc.txt" : "doc.QLD";
        const std::string before = ReadFile(box / name);
        EXPECT_FALSE(c.mode == Case::Enciphering ? Encipher(box / name) : Decipher(box / name));
        platform::SetFaultHook(nullptr);
        EXPECT_TRUE(ReadFile(box / name) == before) << "what was to be wiped or deleted is kept";
        if (c.onlySourceLeft) {
            EXPECT_EQ(Names(box.path()), (std::set<std::string> { name })) << "nothing half-made is left";
        }
        EXPECT_NE(OnlyReason().find(std::strerror(c.error)), std::string::npos) << OnlyReason();
        ASSERT_FALSE(ui.problems.empty());
        EXPECT_EQ(ui.problems[0].operation,
                  c.mode == Case::Enciphering ? Operation::Encryption : Operation::Decryption);
    }
}

TEST_F(FileIdentity, AWipeThatCannotFinishSaysWhyAndLeavesNothingUnderATemporaryName)
{
    struct Case
    {
        const char* what;
        platform::FaultPoint point;
        int error;
        const char* reason;
        bool contentKept;
    };
    const Case cases[] = {
        { "write fails at once", platform::FaultPoint::Write, EIO, "Input/output error", true },
        { "sync fails", platform::FaultPoint::Sync, EIO, "Input/output error", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir box;
        const std::string content = PatternBytes(100000);
        WriteFile(box / "secret.txt", content);
        ui.problems.clear();
        FailAt(c.point, "secret.txt", c.error);
        ui.answers = { AnswerYes };
        RunOutcome run = core.runs.WipeAll({ box / "secret.txt" });
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(run.succeeded, 0);
        EXPECT_EQ(ui.infos.back(), "0 files wiped.");
        EXPECT_EQ(Names(box.path()), (std::set<std::string> { "secret.txt" }));
        if (c.contentKept) {
            EXPECT_EQ(ReadFile(box / "secret.txt"), content);
        }
        EXPECT_NE(OnlyReason().find(c.reason), std::string::npos) << OnlyReason();
    }
}

TEST_F(FileIdentity, AWipeWhoseNameCannotBeRemovedIsReported)
{
    WriteFile(dir / "secret.txt", "secret");
    FailAt(platform::FaultPoint::Remove, ".~Z~", EPERM);
    ui.answers = { AnswerYes };
    RunOutcome run = core.runs.WipeAll({ dir / "secret.txt" });
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(run.succeeded, 0);
    EXPECT_NE(OnlyReason().find("could not be deleted"), std::string::npos) << OnlyReason();
    const auto names = Names(dir.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string left = ReadFile(dir / *names.begin());
    EXPECT_EQ(left.find("secret"), std::string::npos) << "only overwritten bytes under the wipe name";
}

// ---- the viewer ------------------------------------------------------------------------------------------------

TEST_F(FileIdentity, TheViewerRefusesABodyTooLargeForMemoryAndReadsReadOnlyFiles)
{
    WriteFile(dir / "Big.jpg", "picture");
    ASSERT_TRUE(Encipher(dir / "Big.jpg"));
    ASSERT_EQ(truncate((dir / "Big.QLP").c_str(), off_t(1) << 40), 0) << "a sparse 1 TiB file";
    PlainInMemory memory = core.transform.DecipherToMemory(dir / "Big.QLP");
    EXPECT_EQ(memory.result.outcome, TransformResult::Outcome::Failed);
    EXPECT_NE(OnlyReason().find("too large"), std::string::npos);
    EXPECT_EQ(memory.plain.Size(), 0u);

    ui.problems.clear();
    WriteFile(dir / "Small.jpg", "picture");
    ASSERT_TRUE(Encipher(dir / "Small.jpg"));
    chmod((dir / "Small.QLP").c_str(), 0444);
    memory = core.transform.DecipherToMemory(dir / "Small.QLP");
    EXPECT_TRUE(memory.result.ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size), "picture");
}

// ---- without /proc ---------------------------------------------------------------------------------------------

TEST_P(FileIdentityInEachFormat, WithoutProcNoPlainTemporaryFileIsLeftBehind)
{
    platform::PendingFile::SimulateNoProcForTests(true);
    WriteFile(dir / "doc.txt", "plain text");
    ASSERT_TRUE(Encipher(dir / "doc.txt"));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "doc.QLD" }));

    // Restored, declined, wrong key, and a full disk half-way: the folder never keeps a temporary name.
    ASSERT_TRUE(Decipher(dir / "doc.QLD", true));
    EXPECT_EQ(ReadFile(dir / "doc.txt"), "plain text");
    ui.answers = { AnswerNo };
    EXPECT_FALSE(Decipher(dir / "doc.QLD", true));
    core.keys.SetPassword("wrong password");
    EXPECT_TRUE(core.transform.Decipher(dir / "doc.QLD", { SourceAfter::Kept }).wrongKey());
    FailAt(platform::FaultPoint::Sync, ".~TX", ENOSPC);
    unlink((dir / "doc.txt").c_str());
    EXPECT_FALSE(Decipher(dir / "doc.QLD", true));
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "doc.QLD" }));
}

} // namespace

// An encipher run commits small files in groups. Faults at the group's own steps (its syncs, a full disk in
// the middle of it, a file changed or replaced while it waits) leave every file whole as its original or as
// a durable twin that deciphers to it, and every file that failed is reported and kept. Each case runs for
// both formats, and with the file system's sync and with one sync a file (kernels whose file-system sync
// does not report failed write-backs, and file systems it does not reach: FUSE ones).
#include "transform/CipherSubsystem.h"
#include "format/Naming.h"
#include "format/StrongFormat.h"
#include "platform/Files.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <tuple>

using namespace quillock;
using namespace quillock::test;

namespace {

constexpr const char* Password = "group pass";
const format::StrongCost LowCost { 1, 8 };
constexpr int FileCount = 5;

void AppendFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class GroupCommit : public ::testing::TestWithParam<std::tuple<format::Kind, bool>>
{
protected:
    GroupCommit()
        : core(ui)
    {
        ui.password = Password;
        core.runs.SetDefaultFormat(std::get<0>(GetParam()), LowCost);
        platform::SetFileSystemSyncForTests(std::get<1>(GetParam()) ? platform::FileSystemSyncForTests::Always
                                                                    : platform::FileSystemSyncForTests::Never);
        for (int i = 0; i < FileCount; ++i)
            WriteFile(Path(i, ".txt"), Content(i));
    }
    ~GroupCommit() override
    {
        platform::SetFaultHook(nullptr);
        platform::SetFileSystemSyncForTests(platform::FileSystemSyncForTests::AsTheSystemSays);
    }
    std::string Path(int i, const char* extension) const { return dir / ("f" + std::to_string(i) + extension); }
    static std::string Content(int i) { return "the content of file " + std::to_string(i) + std::string(i * 300, 'x'); }
    RunOutcome EncryptAll()
    {
        std::vector<WorkItem> items;
        for (int i = 0; i < FileCount; ++i)
            items.emplace_back(Path(i, ".txt"));
        return core.runs.EncryptAll(items);
    }
    // The twin of file i deciphers (into memory only) to the original's content.
    void ExpectDurableTwin(int i)
    {
        SCOPED_TRACE("twin of f" + std::to_string(i));
        core.keys.SetPassword(Password);
        const PlainInMemory memory = core.transform.DecipherToMemory(Path(i, ".QLD"));
        ASSERT_TRUE(memory.result.ok());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size), Content(i));
    }
    void ExpectOriginal(int i, const std::string& content)
    {
        EXPECT_FALSE(Exists(Path(i, ".QLD"))) << i;
        EXPECT_EQ(ReadFile(Path(i, ".txt")), content) << i;
    }
    void EmptyFolder()
    {
        for (const std::string& name : Names(dir.path()))
            std::remove((dir / name).c_str());
    }
    // The folder emptied and the originals written anew, for the next case of a table.
    void FreshOriginals()
    {
        EmptyFolder();
        for (int i = 0; i < FileCount; ++i)
            WriteFile(Path(i, ".txt"), Content(i));
    }
    // run, with groups of eight (the fewest a group holds): the process may open only a few files meanwhile.
    static RunOutcome InGroupsOfEight(const std::function<RunOutcome()>& run)
    {
        struct rlimit saved;
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        struct rlimit low = saved;
        low.rlim_cur = 168;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        const RunOutcome outcome = run();
        setrlimit(RLIMIT_NOFILE, &saved);
        return outcome;
    }
    // The files reported, by number, in the order reported: the originals, or the files of another extension.
    std::vector<int> Reported(const char* extension = ".txt") const
    {
        std::vector<int> out;
        for (const FileProblem& p : ui.problems)
            for (int i = 0; i < FileCount; ++i)
                if (p.path == Path(i, extension))
                    out.push_back(i);
        return out;
    }
    void FailAt(platform::FaultPoint point, const std::string& suffix, int error, int nth = 1)
    {
        auto seen = std::make_shared<std::atomic<int>>(0);
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& path) {
            return p == point && EndsWith(path, suffix) && ++*seen == nth ? error : 0;
        });
    }
    // The group's sync of its outputs (nth 1) or of its overwrites (nth 2): one call for the file system, or
    // the sync of each file.
    void FailGroupSync(int nth)
    {
        if (std::get<1>(GetParam())) {
            FailAt(platform::FaultPoint::SyncFileSystem, "", EIO, nth);
            return;
        }
        auto seen = std::make_shared<std::atomic<int>>(0);
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& path) {
            if (p != platform::FaultPoint::Sync)
                return 0;
            const bool output = EndsWith(path, ".~TX");
            return (nth == 1 ? output : !output && EndsWith(path, ".txt")) ? EIO : 0;
        });
    }
    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;
};

// The instances' names: the format, and whether a group is made durable by one sync of its file system.
std::string FormatAndSyncName(const ::testing::TestParamInfo<std::tuple<format::Kind, bool>>& info)
{
    return std::string(std::get<0>(info.param) == format::Kind::Strong ? "Strong" : "Legacy")
        + (std::get<1>(info.param) ? "FileSystemSync" : "SyncEachFile");
}

INSTANTIATE_TEST_SUITE_P(FormatsAndSyncs, GroupCommit,
                         ::testing::Combine(::testing::Values(format::Kind::Legacy, format::Kind::Strong),
                                            ::testing::Bool()),
                         FormatAndSyncName);

TEST_P(GroupCommit, ARunOfSmallFilesLeavesDurableTwinsAndNothingElse)
{
    const RunOutcome run = EncryptAll();
    EXPECT_EQ(run.succeeded, FileCount);
    EXPECT_EQ(run.failed + run.notProcessed, 0);
    std::set<std::string> twins;
    for (int i = 0; i < FileCount; ++i) {
        ExpectDurableTwin(i);
        twins.insert("f" + std::to_string(i) + ".QLD");
    }
    EXPECT_EQ(Names(dir.path()), twins) << "no original, wipe name or pending output left";
    EXPECT_TRUE(ui.problems.empty());
}

TEST_P(GroupCommit, AFailedSyncOfTheOutputsKeepsEveryOriginalAndReportsEachFile)
{
    FailGroupSync(1);
    const RunOutcome run = EncryptAll();
    EXPECT_EQ(run.succeeded, 0);
    EXPECT_EQ(run.failed, FileCount);
    for (int i = 0; i < FileCount; ++i)
        ExpectOriginal(i, Content(i));
    EXPECT_EQ(Reported(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    for (const FileProblem& p : ui.problems)
        EXPECT_TRUE(EndsWith(p.reason, "; the original was kept")) << p.reason;
    EXPECT_EQ(Names(dir.path()).size(), std::size_t(FileCount)) << "no output was named";
}

TEST_P(GroupCommit, AFailedSyncOfTheOverwritesKeepsEachNameBesideItsDurableTwin)
{
    FailGroupSync(2);
    const RunOutcome run = EncryptAll();
    EXPECT_EQ(run.failed, FileCount);
    for (int i = 0; i < FileCount; ++i) {
        ExpectDurableTwin(i);
        EXPECT_TRUE(Exists(Path(i, ".txt"))) << "not durably overwritten, so its name was not given up";
    }
    EXPECT_EQ(Reported(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    for (const FileProblem& p : ui.problems)
        EXPECT_NE(p.reason.find("but the original was not wiped"), std::string::npos) << p.reason;
}

TEST_P(GroupCommit, AFullDiskInTheMiddleOfAGroup)
{
    struct Case
    {
        const char* what;
        const char* suffix; // the path whose first write meets the full disk
        // Each file afterwards: T its twin only, O its original only, B both (the original whole).
        const char* files;
        int succeeded, failed, notProcessed;
    };
    const Case cases[] = {
        // Enciphering the third file: the two before it are finished, the run ends there as at any failure.
        { "output", "f2.~TX", "TTOOO", 2, 1, 2 },
        // Overwriting the third original: it is kept beside its twin, the others of its group go on.
        { "wipe", "f2.txt", "TTBTT", 4, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshOriginals();
        ui.problems.clear();
        FailAt(platform::FaultPoint::Write, c.suffix, ENOSPC);
        const RunOutcome run = EncryptAll();
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(run.succeeded, c.succeeded);
        EXPECT_EQ(run.failed, c.failed);
        EXPECT_EQ(run.notProcessed, c.notProcessed);
        EXPECT_EQ(Reported(), std::vector<int> { 2 });
        for (int i = 0; i < FileCount; ++i) {
            SCOPED_TRACE(i);
            const char state = c.files[i];
            if (state != 'O')
                ExpectDurableTwin(i);
            else
                EXPECT_FALSE(Exists(Path(i, ".QLD")));
            if (state != 'T')
                EXPECT_EQ(ReadFile(Path(i, ".txt")), Content(i));
            else
                EXPECT_FALSE(Exists(Path(i, ".txt")));
        }
        EXPECT_EQ(Names(dir.path()).size(), std::string(c.files).size() + std::count(c.files, c.files + 5, 'B'))
            << "no wipe name or pending output left";
    }
}

TEST_P(GroupCommit, AFileChangedOrReplacedWhileItsGroupWaitsIsKeptAndReported)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string& path)> change; // applied to f1.txt while f3 is read
        const char* reason;
        bool movedAway; // the file read now has another name
    };
    const Case cases[] = {
        { "appended", [](const std::string& p) { AppendFile(p, " and more"); },
          "it changed while it was read, so it was kept and nothing was written", false },
        { "replaced",
          [](const std::string& p) {
              std::rename(p.c_str(), (p + ".moved").c_str());
              WriteFile(p, "another file");
          },
          "its name now holds another file, so it was kept and nothing was written", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshOriginals();
        ui.problems.clear();
        auto done = std::make_shared<std::atomic<bool>>(false);
        const std::string target = Path(1, ".txt");
        const auto change = c.change;
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& path) {
            if (p == platform::FaultPoint::ReadEnd && EndsWith(path, "f3.txt") && !done->exchange(true))
                change(target);
            return 0;
        });
        const RunOutcome run = EncryptAll();
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(run.succeeded, FileCount - 1);
        EXPECT_EQ(run.failed, 1);
        ASSERT_EQ(ui.problems.size(), 1u);
        EXPECT_EQ(ui.problems[0].path, target);
        EXPECT_EQ(ui.problems[0].reason, c.reason);
        EXPECT_FALSE(Exists(Path(1, ".QLD")));
        if (c.movedAway) {
            EXPECT_EQ(ReadFile(target), "another file");
            EXPECT_EQ(ReadFile(target + ".moved"), Content(1));
        } else {
            EXPECT_EQ(ReadFile(target), Content(1) + " and more");
        }
        for (int i : { 0, 2, 3, 4 }) {
            ExpectDurableTwin(i);
            EXPECT_FALSE(Exists(Path(i, ".txt"))) << i;
        }
    }
}

} // namespace

namespace {

TEST_P(GroupCommit, AFailedFolderSyncKeepsEveryOriginalBesideItsNamedTwin)
{
    FailAt(platform::FaultPoint::SyncFolder, "", EIO);
    const RunOutcome run = EncryptAll();
    EXPECT_EQ(run.succeeded, 0);
    EXPECT_EQ(run.failed, FileCount);
    for (int i = 0; i < FileCount; ++i) {
        // Named, but its name not known to be durable: the original stays as it was.
        EXPECT_EQ(ReadFile(Path(i, ".txt")), Content(i)) << i;
        ExpectDurableTwin(i);
    }
    EXPECT_EQ(Reported(), (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST_P(GroupCommit, AStopInTheMiddleOfAGroupFinishesTheFilesHeldAndLeavesTheRest)
{
    // The stop arrives while the third file is read: it and the two before it are finished together.
    platform::SetFaultHook([this](platform::FaultPoint p, const std::string& path) {
        if (p == platform::FaultPoint::ReadEnd && EndsWith(path, "f2.txt"))
            ui.stopAfterEvents = 0;
        return 0;
    });
    const RunOutcome run = EncryptAll();
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.succeeded, 3);
    EXPECT_EQ(run.notProcessed, 2);
    for (int i = 0; i < 3; ++i) {
        ExpectDurableTwin(i);
        EXPECT_FALSE(Exists(Path(i, ".txt"))) << i;
    }
    for (int i = 3; i < FileCount; ++i)
        ExpectOriginal(i, Content(i));
    EXPECT_TRUE(ui.problems.empty());
}

// The group's checks, names, overwrites and removals run on several threads at once: what each file meets is
// still its own, and told in the group's order.
TEST_P(GroupCommit, FaultsAtEveryStepOfALargeGroupStayWithTheirFilesAndAreToldInOrder)
{
    constexpr int Many = 40;
    const auto name = [](int i, const char* extension) {
        return std::string(i < 10 ? "m0" : "m") + std::to_string(i) + extension;
    };
    const auto content = [](int i) { return "many " + std::to_string(i) + std::string(std::size_t(i) * 97, 'y'); };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EmptyFolder();
        std::vector<WorkItem> items;
        for (int i = 0; i < Many; ++i) {
            WriteFile(dir / name(i, ".txt"), content(i));
            items.emplace_back(dir / name(i, ".txt"));
        }
        ui.problems.clear();
        ui.infos.clear();
        auto appended = std::make_shared<std::atomic<bool>>(false);
        const std::string changed = dir / name(27, ".txt");
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& path) {
            if (p == platform::FaultPoint::Link && EndsWith(path, "/m05.QLD"))
                return EIO; // every attempt: it cannot be named
            if (p == platform::FaultPoint::Write && EndsWith(path, "/m12.txt"))
                return ENOSPC; // its wipe
            if (p == platform::FaultPoint::Rename && EndsWith(path, "/m20.txt"))
                return EPERM; // its wipe name
            if (p == platform::FaultPoint::ReadEnd && EndsWith(path, "/m35.txt") && !appended->exchange(true))
                AppendFile(changed, " and more");
            return 0;
        });
        const RunOutcome run = core.runs.EncryptAll(items);
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(run.succeeded, Many - 3);
        EXPECT_EQ(run.failed, 3);
        std::vector<std::string> reported;
        for (const FileProblem& problem : ui.problems)
            reported.push_back(FileNameOf(problem.path));
        EXPECT_EQ(reported, (std::vector<std::string> { "m05.txt", "m27.txt", "m12.txt" }))
            << "named in order, then wiped in order";
        ASSERT_EQ(ui.infos.size(), 1u);
        EXPECT_EQ(ui.infos[0].rfind("m20.txt could not be renamed", 0), 0u) << ui.infos[0];

        std::set<std::string> expected;
        for (int i = 0; i < Many; ++i) {
            SCOPED_TRACE(name(i, ""));
            const bool kept = i == 5 || i == 12 || i == 27;
            const bool twin = i != 5 && i != 27;
            if (kept) {
                EXPECT_EQ(ReadFile(dir / name(i, ".txt")), content(i) + (i == 27 ? " and more" : ""));
                expected.insert(name(i, ".txt"));
            }
            if (twin) {
                core.keys.SetPassword(Password);
                const PlainInMemory memory = core.transform.DecipherToMemory(dir / name(i, ".QLD"));
                ASSERT_TRUE(memory.result.ok());
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size), content(i));
                expected.insert(name(i, ".QLD"));
            }
        }
        EXPECT_EQ(Names(dir.path()), expected) << "no wipe name or pending output left";
    }
}

// Groups of eight (the fewest a group holds, where the process may open few files): each committed behind the
// run's back while the next is read. A failure in one group ends the run after it, as it did when groups were
// committed in turn: the group read meanwhile is left as it was, with the rest of the list.
TEST_P(GroupCommit, AGroupCommittedBehindTheNextOneEndsTheRunAfterItWhenAFileFails)
{
    constexpr int Many = 40;
    const auto path = [this](int i, const char* extension) { return dir / ("g" + std::to_string(i) + extension); };
    const auto content = [](int i) { return "grouped " + std::to_string(i); };
    struct Case
    {
        const char* what;
        int failing; // whose wipe meets a full disk (-1: none)
        int stopAt; // a stop once it is read (-1: none)
        int succeeded, failed, notProcessed;
    };
    const Case cases[] = {
        // The third group (16-23) was read while the second (8-15) was committed behind: it stays as it was.
        { "failure", 10, -1, 15, 1, 24 },
        // The files held and the group behind are finished; the rest stays.
        { "stop", -1, 20, 21, 0, 19 },
        { "neither", -1, -1, Many, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder();
        std::vector<WorkItem> items;
        for (int i = 0; i < Many; ++i) {
            WriteFile(path(i, ".txt"), content(i));
            items.emplace_back(path(i, ".txt"));
        }
        ui.problems.clear();
        ui.stopAfterEvents = -1;
        const std::string failing = "/g" + std::to_string(c.failing) + ".txt";
        const std::string stopAt = "/g" + std::to_string(c.stopAt) + ".txt";
        platform::SetFaultHook([&, c](platform::FaultPoint p, const std::string& name) {
            if (p == platform::FaultPoint::Write && c.failing >= 0 && EndsWith(name, failing))
                return ENOSPC;
            if (p == platform::FaultPoint::ReadEnd && c.stopAt >= 0 && EndsWith(name, stopAt))
                ui.stopAfterEvents = 0;
            return 0;
        });
        const RunOutcome run = InGroupsOfEight([&] { return core.runs.EncryptAll(items); });
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(run.succeeded, c.succeeded);
        EXPECT_EQ(run.failed, c.failed);
        EXPECT_EQ(run.notProcessed, c.notProcessed);
        EXPECT_EQ(run.stopped, c.stopAt >= 0);
        ASSERT_EQ(ui.problems.size(), c.failing >= 0 ? 1u : 0u);
        for (int i = 0; i < Many; ++i) {
            SCOPED_TRACE(i);
            const bool done = i < c.succeeded + c.failed;
            if (done) {
                core.keys.SetPassword(Password);
                const PlainInMemory memory = core.transform.DecipherToMemory(path(i, ".QLD"));
                ASSERT_TRUE(memory.result.ok());
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size), content(i));
            } else {
                EXPECT_FALSE(Exists(path(i, ".QLD")));
            }
            if (!done || i == c.failing)
                EXPECT_EQ(ReadFile(path(i, ".txt")), content(i));
            else
                EXPECT_FALSE(Exists(path(i, ".txt")));
        }
        EXPECT_EQ(Names(dir.path()).size(), std::size_t(Many + (c.failing >= 0 ? 1 : 0)))
            << "no wipe name or pending output left";
    }
}

// A decrypt run's groups of eight, each committed behind the run while the next is read: a taken name still asks
// (on the run's thread, once the next group is read), a stop then leaves the rest of its group and the group read
// meanwhile, and a group whose restored files could not be made durable keeps its enciphered files, with no
// restored byte left.
TEST_P(GroupCommit, ADecryptRunsGroupsBehindItAsksAboutATakenNameAndKeepsWhatFailed)
{
    constexpr int Many = 40;
    const auto path = [this](int i, const char* extension) { return dir / ("d" + std::to_string(i) + extension); };
    const auto content = [](int i) { return "restored " + std::to_string(i); };
    struct Case
    {
        const char* what;
        int taken; // the file whose restored name another file took (-1: none)
        bool stop; // the user, asked, declines and stops the run
        bool syncFails; // the second group's restored files cannot be made durable
        int succeeded, failed, notProcessed;
        std::function<char(int)> state; // R restored, E enciphered only, X the taken name kept beside its twin
    };
    const Case cases[] = {
        { "declined", 12, false, false, Many - 1, 1, 0, [](int i) { return i == 12 ? 'X' : 'R'; } },
        { "declined and stopped", 12, true, false, 12, 1, 27,
          [](int i) { return i < 12 ? 'R' : i == 12 ? 'X' : 'E'; } },
        { "sync failed", -1, false, true, Many - 8, 8, 0, [](int i) { return i >= 8 && i < 16 ? 'E' : 'R'; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder();
        std::vector<WorkItem> plain, enciphered;
        for (int i = 0; i < Many; ++i) {
            WriteFile(path(i, ".txt"), content(i));
            plain.emplace_back(path(i, ".txt"));
            enciphered.emplace_back(path(i, ".QLD"));
        }
        ASSERT_EQ(core.runs.EncryptAll(plain).succeeded, Many);
        if (c.taken >= 0)
            WriteFile(path(c.taken, ".txt"), "a file that took the name");
        ui.problems.clear();
        ui.questions.clear();
        ui.infos.clear();
        ui.answers = { AnswerNo };
        ui.stopWhenAsked = c.stop;
        auto syncs = std::make_shared<std::atomic<int>>(0);
        const bool oneSync = std::get<1>(GetParam());
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& name) {
            if (!c.syncFails)
                return 0;
            if (oneSync)
                return p == platform::FaultPoint::SyncFileSystem && ++*syncs == 2 ? EIO : 0;
            if (p != platform::FaultPoint::Sync || EndsWith(name, ".QLD") || EndsWith(name, ".txt"))
                return 0;
            const int n = ++*syncs; // the restored outputs, in the groups' order
            return n > 8 && n <= 16 ? EIO : 0;
        });
        const RunOutcome run = InGroupsOfEight([&] { return core.runs.DecryptAll(enciphered); });
        platform::SetFaultHook(nullptr);
        ui.stopWhenAsked = false;
        ui.stopAfterEvents = -1;
        EXPECT_EQ(ui.questions.size(), c.taken >= 0 ? 1u : 0u);
        EXPECT_EQ(run.succeeded, c.succeeded);
        EXPECT_EQ(run.failed, c.failed);
        EXPECT_EQ(run.notProcessed, c.notProcessed);
        EXPECT_EQ(run.stopped, c.stop);
        std::size_t names = 0;
        for (int i = 0; i < Many; ++i) {
            SCOPED_TRACE(i);
            switch (c.state(i)) {
            case 'R':
                EXPECT_EQ(ReadFile(path(i, ".txt")), content(i));
                EXPECT_FALSE(Exists(path(i, ".QLD")));
                names += 1;
                break;
            case 'X':
                EXPECT_EQ(ReadFile(path(i, ".txt")), "a file that took the name");
                EXPECT_TRUE(Exists(path(i, ".QLD")));
                names += 2;
                break;
            default:
                EXPECT_FALSE(Exists(path(i, ".txt")));
                EXPECT_TRUE(Exists(path(i, ".QLD")));
                names += 1;
            }
        }
        EXPECT_EQ(Names(dir.path()).size(), names) << "no restored output left unnamed";
    }
}

// Files whose twins chose one name when they were read take it, and the next free ones, in the list's order.
TEST_P(GroupCommit, FilesThatChoseOneNameTakeItAndTheNextInTheirOrder)
{
    const std::vector<std::string> sources = { "a.txt", "a.doc", "b.txt", "a.csv" };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EmptyFolder();
        WriteFile(dir / "b.QLD", "the user's own");
        std::vector<WorkItem> items;
        for (const std::string& source : sources) {
            WriteFile(dir / source, "from " + source);
            items.emplace_back(dir / source);
        }
        ASSERT_EQ(core.runs.EncryptAll(items).succeeded, int(sources.size()));
        EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "a.QLD", "a~1.QLD", "a~2.QLD", "b.QLD", "b~1.QLD" }));
        EXPECT_EQ(ReadFile(dir / "b.QLD"), "the user's own");
        const std::pair<const char*, const char*> twins[] = {
            { "a.QLD", "a.txt" }, { "a~1.QLD", "a.doc" }, { "a~2.QLD", "a.csv" }, { "b~1.QLD", "b.txt" }
        };
        for (const auto& [twin, source] : twins) {
            core.keys.SetPassword(Password);
            const PlainInMemory memory = core.transform.DecipherToMemory(dir / twin);
            ASSERT_TRUE(memory.result.ok()) << twin;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size),
                      std::string("from ") + source)
                << twin;
        }
    }
}

} // namespace

namespace {

// The same batch enciphered, for the decipher runs (kept in the fixture's folder, originals gone).
class GroupDecipher : public GroupCommit
{
protected:
    GroupDecipher()
    {
        EXPECT_EQ(EncryptAll().succeeded, FileCount);
        ui.problems.clear();
        ui.events.clear();
    }
    RunOutcome DecryptAll()
    {
        std::vector<WorkItem> items;
        for (int i = 0; i < FileCount; ++i)
            items.emplace_back(Path(i, ".QLD"));
        return core.runs.DecryptAll(items);
    }
    std::vector<int> ReportedEnciphered() const { return Reported(".QLD"); }
};

INSTANTIATE_TEST_SUITE_P(FormatsAndSyncs, GroupDecipher,
                         ::testing::Combine(::testing::Values(format::Kind::Legacy, format::Kind::Strong),
                                            ::testing::Bool()),
                         FormatAndSyncName);

TEST_P(GroupDecipher, AFailedSyncOfTheRestoredFilesKeepsEveryEncipheredFile)
{
    FailGroupSync(1);
    const std::string before = ReadFile(Path(3, ".QLD"));
    const RunOutcome run = DecryptAll();
    EXPECT_EQ(run.succeeded, 0);
    EXPECT_EQ(run.failed, FileCount);
    EXPECT_EQ(ReportedEnciphered(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    for (const FileProblem& p : ui.problems)
        EXPECT_TRUE(EndsWith(p.reason, "; the enciphered file was kept")) << p.reason;
    for (int i = 0; i < FileCount; ++i) {
        ExpectDurableTwin(i);
        EXPECT_FALSE(Exists(Path(i, ".txt"))) << "nothing restored: " << i;
    }
    EXPECT_EQ(ReadFile(Path(3, ".QLD")), before);
    EXPECT_EQ(Names(dir.path()).size(), std::size_t(FileCount)) << "no pending output left";
}

TEST_P(GroupDecipher, ATakenNameAsksForThatFileAndAStopThenLeavesTheRestOfTheGroup)
{
    struct Case
    {
        const char* what;
        bool stop; // the user stops the run when asked
        const char* files; // after the run: R restored (enciphered file gone), E enciphered only, X the taken name kept
        int succeeded, failed, notProcessed;
    };
    const Case cases[] = {
        { "declined", false, "RRXRR", 4, 1, 0 },
        { "declined and stopped", true, "RRXEE", 2, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshOriginals();
        ASSERT_EQ(EncryptAll().succeeded, FileCount);
        WriteFile(Path(2, ".txt"), "a file that took the name");
        ui.problems.clear();
        ui.questions.clear();
        ui.answers = { AnswerNo };
        ui.stopWhenAsked = c.stop;
        const RunOutcome run = DecryptAll();
        ui.stopWhenAsked = false;
        ui.stopAfterEvents = -1;
        EXPECT_EQ(ui.questions, std::vector<std::string> { "f2.txt exists. Replace?" });
        EXPECT_EQ(run.succeeded, c.succeeded);
        EXPECT_EQ(run.failed, c.failed);
        EXPECT_EQ(run.notProcessed, c.notProcessed);
        EXPECT_EQ(run.stopped, c.stop);
        for (int i = 0; i < FileCount; ++i) {
            SCOPED_TRACE(i);
            switch (c.files[i]) {
            case 'R':
                EXPECT_EQ(ReadFile(Path(i, ".txt")), Content(i));
                EXPECT_FALSE(Exists(Path(i, ".QLD")));
                break;
            case 'X':
                EXPECT_EQ(ReadFile(Path(i, ".txt")), "a file that took the name");
                ExpectDurableTwin(i);
                break;
            default:
                EXPECT_FALSE(Exists(Path(i, ".txt")));
                ExpectDurableTwin(i);
            }
        }
        EXPECT_EQ(Names(dir.path()).size(), std::size_t(FileCount + 1)) << "no pending output left";
    }
}

} // namespace

namespace {

// A group holds two descriptors a file: where the process may hold few, a run makes its groups smaller rather
// than fail the files that find no descriptor left.
TEST(GroupSize, ARunUnderALowLimitOfOpenFilesFinishesEveryFile)
{
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The limit, and enough files for the groups to meet it: one committed behind while the next is read, and
    // the removed sources of the one before still closing.
    const std::pair<rlim_t, int> cases[] = { { 256, 300 }, { 1024, 1600 } };
    for (const auto& [limit, files] : cases) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        TempDir dir;
        std::vector<WorkItem> items;
        for (int i = 0; i < files; ++i) {
            WriteFile(dir / ("f" + std::to_string(i) + ".txt"), "small file " + std::to_string(i));
            items.emplace_back(dir / ("f" + std::to_string(i) + ".txt"));
        }
        ScriptedUi ui;
        ui.password = Password;
        CipherSubsystem core(ui);
        struct rlimit low = saved;
        low.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        const RunOutcome encrypted = core.runs.EncryptAll(items);
        for (WorkItem& item : items)
            item = WorkItem(item.path.substr(0, item.path.size() - 4) + ".QLD");
        const RunOutcome decrypted = core.runs.DecryptAll(items);
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_EQ(encrypted.succeeded, files);
        EXPECT_EQ(decrypted.succeeded, files);
        int told = 0;
        for (const FileProblem& p : ui.problems)
            if (++told <= 3)
                ADD_FAILURE() << p.path << ": " << p.reason;
        EXPECT_EQ(told, 0);
        EXPECT_EQ(ReadFile(dir / ("f" + std::to_string(files - 1) + ".txt")),
                  "small file " + std::to_string(files - 1));
        EXPECT_EQ(Names(dir.path()).size(), std::size_t(files));
    }
}

} // namespace

// The names a run removes (a wiped original's, an enciphered file's once restored, a wiped file's) are made
// durable by a sync of their folder before the run counts the files done: a removal left unsynced may come back
// after a power cut. Each kind of run (small files in groups, a large file by itself, a wipe) is watched through
// the fault hook, which sees every rename, delete and sync in order; and a folder sync that fails after the
// removals is reported for each file it concerned.
#include "transform/CipherSubsystem.h"
#include "platform/Files.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace quillock;
using namespace quillock::test;

namespace {

constexpr const char* Password = "durable pass";
constexpr int FileCount = 4;

enum class Run { EncryptSmall, EncryptLarge, DecryptSmall, DecryptLarge, Wipe };

struct Case
{
    Run run;
    const char* name;
    std::size_t size; // of each file
};

const Case Cases[] = {
    { Run::EncryptSmall, "an encrypt run of small files (one group)", 3000 },
    { Run::EncryptLarge, "an encrypt run of large files (one by one)", (std::size_t(3) << 19) },
    { Run::DecryptSmall, "a decrypt run of small files (one group)", 3000 },
    { Run::DecryptLarge, "a decrypt run of large files (one by one)", (std::size_t(3) << 19) },
    { Run::Wipe, "a wipe run", 3000 },
};

class DurableRemovals : public ::testing::Test
{
protected:
    DurableRemovals()
        : core(ui)
    {
        ui.password = Password;
    }
    ~DurableRemovals() override { platform::SetFaultHook(nullptr); }

    std::string Plain(int i) const { return dir / ("f" + std::to_string(i) + ".txt"); }
    std::string Twin(int i) const { return dir / ("f" + std::to_string(i) + ".QLD"); }

    // The files the case starts from: plain ones, or (for a decrypt) enciphered ones made by an unwatched run.
    void Prepare(const Case& c)
    {
        for (int i = 0; i < FileCount; ++i)
            WriteFile(Plain(i), PatternBytes(c.size, std::uint32_t(i + 1)));
        if (c.run == Run::DecryptSmall || c.run == Run::DecryptLarge) {
            ASSERT_EQ(core.runs.EncryptAll(Items(&DurableRemovals::Plain)).succeeded, FileCount);
            ui.problems.clear();
        }
    }
    std::vector<WorkItem> Items(std::string (DurableRemovals::*path)(int) const) const
    {
        std::vector<WorkItem> items;
        for (int i = 0; i < FileCount; ++i)
            items.emplace_back((this->*path)(i));
        return items;
    }
    RunOutcome Start(const Case& c)
    {
        switch (c.run) {
        case Run::EncryptSmall:
        case Run::EncryptLarge:
            return core.runs.EncryptAll(Items(&DurableRemovals::Plain));
        case Run::DecryptSmall:
        case Run::DecryptLarge:
            return core.runs.DecryptAll(Items(&DurableRemovals::Twin));
        case Run::Wipe:
            break;
        }
        ui.answers.push_back(AnswerYes);
        return core.runs.WipeAll(Items(&DurableRemovals::Plain));
    }

    // Every step on the test's folder, in order (the group's removals run on several threads).
    struct Step
    {
        platform::FaultPoint point;
        std::string path;
    };
    void Watch(std::function<int(const Step&, const std::vector<Step>&)> answer = nullptr)
    {
        m_steps.clear();
        platform::SetFaultHook([this, answer](platform::FaultPoint point, const std::string& path) {
            if (path.compare(0, dir.path().size(), dir.path()) != 0)
                return 0;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_steps.push_back({ point, path });
            return answer ? answer(m_steps.back(), m_steps) : 0;
        });
    }
    void Empty()
    {
        for (const std::string& name : Names(dir.path()))
            std::remove((dir / name).c_str());
        ui.problems.clear();
        ui.answers.clear();
    }
    std::vector<Step> Steps()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_steps;
    }

    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;

private:
    std::mutex m_mutex;
    std::vector<Step> m_steps;
};

bool ChangesNames(platform::FaultPoint point)
{
    return point == platform::FaultPoint::Rename || point == platform::FaultPoint::Remove
        || point == platform::FaultPoint::Link;
}

TEST_F(DurableRemovals, EveryRunSyncsTheFolderAfterItsLastRemoval)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        Prepare(c);
        Watch();
        const RunOutcome outcome = Start(c);
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(outcome.succeeded, FileCount);
        EXPECT_TRUE(ui.problems.empty());
        const std::vector<Step> steps = Steps();
        const auto lastChange = std::find_if(steps.rbegin(), steps.rend(),
                                             [](const Step& s) { return ChangesNames(s.point); });
        ASSERT_NE(lastChange, steps.rend());
        EXPECT_EQ(lastChange->point, platform::FaultPoint::Remove) << lastChange->path;
        const bool synced = std::any_of(steps.rbegin(), lastChange, [&](const Step& s) {
            return s.point == platform::FaultPoint::SyncFolder && s.path == dir.path();
        });
        EXPECT_TRUE(synced) << "no sync of the folder after the removal of " << lastChange->path;
        Empty();
    }
}

TEST_F(DurableRemovals, AFolderThatCannotBeSyncedAfterTheRemovalsIsReportedForEachFile)
{
    struct Expected
    {
        int succeeded, failed, reported;
    };
    // A group's files share the folder's sync; a large file is synced by itself (and an encrypt run ends at
    // its first failure); a wipe run syncs its folders once, at its end. A restored file stays restored.
    const Expected expected[] = { { 0, FileCount, FileCount }, { 0, 1, 1 }, { FileCount, 0, FileCount },
                                  { FileCount, 0, 1 }, { 0, FileCount, FileCount } };
    for (std::size_t k = 0; k < std::size(Cases); ++k) {
        const Case& c = Cases[k];
        SCOPED_TRACE(c.name);
        Prepare(c);
        bool failed = false;
        Watch([&failed](const Step& step, const std::vector<Step>& steps) {
            const bool removed = std::any_of(steps.begin(), steps.end(),
                                             [](const Step& s) { return s.point == platform::FaultPoint::Remove; });
            if (failed || !removed || step.point != platform::FaultPoint::SyncFolder)
                return 0;
            failed = true;
            return EIO;
        });
        const RunOutcome outcome = Start(c);
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(outcome.succeeded, expected[k].succeeded);
        EXPECT_EQ(outcome.failed, expected[k].failed);
        ASSERT_EQ(int(ui.problems.size()), expected[k].reported);
        for (const FileProblem& problem : ui.problems)
            EXPECT_NE(problem.reason.find("could not be made durable, so its name may come back"), std::string::npos)
                << problem.reason;
        // Nothing is undone: each twin, or restored file, is in place.
        for (int i = 0; i < expected[k].reported; ++i) {
            if (c.run == Run::EncryptSmall || c.run == Run::EncryptLarge)
                EXPECT_TRUE(Exists(Twin(i))) << i;
            else if (c.run != Run::Wipe)
                EXPECT_EQ(ReadFile(Plain(i)), PatternBytes(c.size, std::uint32_t(i + 1))) << i;
        }
        Empty();
    }
}

} // namespace

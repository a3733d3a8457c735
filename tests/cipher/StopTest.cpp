// A run stopped by the user: between files the file in hand is finished and the rest left untouched; within
// a file an encipher or decipher rolls back (no output under any name, the source as it was), while a wipe
// that has begun to overwrite still finishes.
#include "cipher/CipherSubsystem.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace quillock;
using namespace quillock::test;

namespace {

class StopTest : public ::testing::Test
{
protected:
    StopTest()
        : core(ui)
    {
        ui.password = "s3cret pass";
    }
    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;
};

TEST_F(StopTest, AStopBetweenFilesFinishesTheFileInHandAndLeavesTheRest)
{
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "b.txt", "b");
    WriteFile(dir / "c.txt", "c");
    ui.stopAfterEvents = 4; // password, busy, status texts: the request arrives during the first file
    RunOutcome run = core.runs.EncryptAll({ dir / "a.txt", dir / "b.txt", dir / "c.txt" });
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.succeeded, 1);
    EXPECT_EQ(run.notProcessed, 2);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "a.QLD", "b.txt", "c.txt" }));
}

TEST_F(StopTest, AFileGivenUpHalfWayRollsBackInEveryDirection)
{
    const std::string content = PatternBytes(4 << 20); // 64 blocks: the gauge advances many times
    struct Case
    {
        const char* what;
        RunKind kind;
        const char* source;
    };
    const Case cases[] = {
        { "encrypt", RunKind::Encrypt, "big.bin" },
        { "decrypt", RunKind::Decrypt, "big.QLD" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir box;
        WriteFile(box / "big.bin", content);
        WriteFile(box / "other.bin", "other");
        if (c.kind == RunKind::Decrypt) {
            ASSERT_TRUE(core.runs.EncryptAll({ box / "big.bin" }).succeeded == 1);
        }
        const std::string before = ReadFile(box / c.source);
        ui.events.clear();
        ui.abandonAfterAdvances = 3; // Stop pressed once the first file is under way
        RunOutcome run = core.runs.Run(c.kind, { box / c.source, box / "other.bin" });
        ui.abandonAfterAdvances = -1;
        // The file's own work: from its start to its end or to the wipe of its discarded output.
        int advancesBeforeTheEnd = 0, starts = 0;
        for (const auto& e : ui.events) {
            starts += e.kind == "started";
            if (e.kind == "finished" || starts > 1)
                break;
            advancesBeforeTheEnd += e.kind == "advance";
        }
        EXPECT_EQ(advancesBeforeTheEnd, 3) << "the file was under way, and given up at once";
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.succeeded, 0);
        EXPECT_EQ(run.notProcessed, 2);
        EXPECT_EQ(Names(box.path()), (std::set<std::string> { c.source, "other.bin" }));
        EXPECT_EQ(ReadFile(box / c.source), before);
        EXPECT_TRUE(ui.problems.empty()) << "a stop is no error";
    }
}

TEST_F(StopTest, AStopBeforeTheFirstFileTouchesNothing)
{
    WriteFile(dir / "a.txt", "a");
    ui.stopAfterEvents = 0;
    RunOutcome run = core.runs.EncryptAll({ dir / "a.txt" });
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.notProcessed, 1);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "a.txt" }));
}

TEST_F(StopTest, ADecipherGivenUpOnceItsHeaderIsReadKeepsNothing)
{
    // The request may come while the key is derived, before any block: an empty file, or a picture into
    // memory, then gives nothing either.
    for (const format::Kind kind : { format::Kind::Legacy, format::Kind::Strong }) {
        SCOPED_TRACE(kind == format::Kind::Strong ? "strong" : "legacy");
        TempDir box;
        WriteFile(box / "empty.txt", "");
        WriteFile(box / "Photo.jpg", PatternBytes(200000));
        core.cipher.SetPassword(ui.password);
        core.transform.SetEncipherFormat(kind, { 1, 8 });
        ASSERT_TRUE(core.transform.CipherFile(box / "empty.txt", ModeEncipher, false));
        ASSERT_TRUE(core.transform.CipherFile(box / "Photo.jpg", ModeEncipher, false));
        ui.abandonAfterAdvances = 0;
        EXPECT_EQ(core.transform.Transform(WorkItem(box / "empty.QLD"), ModeDecipher, false).outcome,
                  TransformResult::Outcome::Abandoned);
        platform::SecureBuffer plain;
        std::size_t plainSize = 1;
        EXPECT_FALSE(core.transform.DecipherToMemory(box / "Photo.QLP", plain, plainSize));
        EXPECT_EQ(core.transform.LastResult().outcome, TransformResult::Outcome::Abandoned);
        EXPECT_EQ(plainSize, 0u);
        ui.abandonAfterAdvances = -1;
        EXPECT_EQ(Names(box.path()), (std::set<std::string> { "Photo.QLP", "empty.QLD" }));
        EXPECT_TRUE(ui.problems.empty()) << "giving up is no error";
    }
}

TEST_F(StopTest, AWipeThatHasBegunFinishes)
{
    WriteFile(dir / "big.bin", PatternBytes(4 << 20));
    WriteFile(dir / "next.bin", "next");
    ui.answers = { AnswerYes };
    ui.abandonAfterAdvances = 1; // Stop pressed while the first file is being overwritten
    RunOutcome run = core.runs.WipeAll({ dir / "big.bin", dir / "next.bin" });
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.succeeded, 1);
    EXPECT_EQ(run.notProcessed, 1);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "next.bin" })) << "no half-wiped file";
    // The user is told once why the stop waits, and for which file.
    std::vector<std::string> finishing;
    for (const auto& e : ui.events) {
        if (e.kind == "finishing")
            finishing.push_back(e.text);
    }
    EXPECT_EQ(finishing, std::vector<std::string> { "big.bin" });
}

} // namespace

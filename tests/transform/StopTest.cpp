// A run stopped by the user: between files the file in hand is finished and the rest left untouched; within
// a file an encipher or decipher rolls back (no output under any name, the source as it was), also during the
// strong format's key derivation, while a wipe that has begun to overwrite still finishes. The enciphering cases
// run for each format.
#include "transform/CipherSubsystem.h"
#include "format/StrongFormat.h"
#include "platform/Files.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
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

class StopInEachFormat : public StopTest, public ::testing::WithParamInterface<format::Kind>
{
protected:
    StopInEachFormat() { core.runs.SetDefaultFormat(GetParam(), { 1, 8 }); } // the lowest cost: quick
    ~StopInEachFormat() override { platform::SetFaultHook(nullptr); }
};

INSTANTIATE_TEST_SUITE_P(Formats, StopInEachFormat, ::testing::Values(format::Kind::Legacy, format::Kind::Strong),
                         [](const ::testing::TestParamInfo<format::Kind>& info) {
                             return info.param == format::Kind::Strong ? "Strong" : "Legacy";
                         });

TEST_P(StopInEachFormat, AStopBetweenFilesFinishesTheFileInHandAndLeavesTheRest)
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

TEST_P(StopInEachFormat, AFileGivenUpHalfWayRollsBackInEveryDirection)
{
    // Four batches of the strong format's chunks, given up after the gauge's sixth advance: by then the first
    // batch has gone to the encoder's background writer and the second is not sealed yet, so the writer has
    // a batch in hand (or just done) when the file is given up. 16 MiB for either format.
    const std::size_t size = 4 * 64 * format::strong::ChunkBytes;
    const int advances = 6;
    const std::string content = PatternBytes(size);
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
        // Writes to the output, from whichever thread.
        auto outputWrites = std::make_shared<std::atomic<int>>(0);
        platform::SetFaultHook([=](platform::FaultPoint p, const std::string& path) {
            if (p == platform::FaultPoint::Write && path.size() > 4 && path.compare(path.size() - 4, 4, ".~TX") == 0)
                ++*outputWrites;
            return 0;
        });
        ui.abandonAfterAdvances = advances; // Stop pressed once the first file is under way
        RunOutcome run = core.runs.Run(c.kind, { box / c.source, box / "other.bin" });
        ui.abandonAfterAdvances = -1;
        platform::SetFaultHook(nullptr);
        if (GetParam() == format::Kind::Strong && c.kind == RunKind::Encrypt) {
            // The header and the first batch, written in pieces of 64 KiB (a short rest stays for the next).
            const int firstBatchWrites = int((format::strong::HeaderBytes
                                              + 64 * (format::strong::ChunkBytes + format::strong::TagBytes))
                                             / 65536);
            EXPECT_EQ(*outputWrites, firstBatchWrites) << "given up with one batch handed to the writer, the next not yet";
        }
        // The file's own work: from its start to its end or to the wipe of its discarded output.
        int advancesBeforeTheEnd = 0, starts = 0;
        for (const auto& e : ui.events) {
            starts += e.kind == "started";
            if (e.kind == "finished" || starts > 1)
                break;
            advancesBeforeTheEnd += e.kind == "advance";
        }
        EXPECT_EQ(advancesBeforeTheEnd, advances) << "the file was under way, and given up at once";
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.succeeded, 0);
        EXPECT_EQ(run.notProcessed, 2);
        EXPECT_EQ(Names(box.path()), (std::set<std::string> { c.source, "other.bin" }));
        EXPECT_TRUE(ReadFile(box / c.source) == before) << "the source as it was";
        EXPECT_TRUE(ui.problems.empty()) << "a stop is no error";
        EXPECT_EQ(ui.Count("wipe-finishing"), 0) << "the discarded output's wipe is not a wipe the user asked for";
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
        core.keys.SetPassword(ui.password);
        ASSERT_TRUE(core.transform.Encipher(box / "empty.txt", { SourceAfter::Removed, kind, { 1, 8 } }).ok());
        ASSERT_TRUE(core.transform.Encipher(box / "Photo.jpg", { SourceAfter::Removed, kind, { 1, 8 } }).ok());
        ui.abandonAfterAdvances = 0;
        EXPECT_EQ(core.transform.Decipher(box / "empty.QLD", { SourceAfter::Removed }).outcome,
                  TransformResult::Outcome::Abandoned);
        const PlainInMemory memory = core.transform.DecipherToMemory(box / "Photo.QLP");
        EXPECT_EQ(memory.result.outcome, TransformResult::Outcome::Abandoned);
        EXPECT_EQ(memory.size, 0u);
        EXPECT_EQ(memory.plain.Size(), 0u);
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
    ASSERT_EQ(ui.Count("wipe-finishing"), 1) << "the user is told why the file was not given up";
    for (const auto& e : ui.events)
        if (e.kind == "wipe-finishing")
            EXPECT_EQ(e.text, "big.bin");
}

// A key derivation that holds until the test lets it go, in place of seconds of Argon2id.
class HeldDerivation
{
public:
    HeldDerivation()
    {
        format::strong_testing::SetKeyDerivation([this](std::uint8_t* key, std::size_t keyBytes) {
            std::unique_lock<std::mutex> hold(m_lock);
            m_started = true;
            m_changed.notify_all();
            // Bounded, so that a run that waits for its derivation fails instead of hanging.
            m_changed.wait_for(hold, std::chrono::seconds(30), [this] { return m_released; });
            std::memset(key, 0x5A, keyBytes);
            m_ended = true;
            return 0;
        });
    }
    ~HeldDerivation()
    {
        Release();
        AwaitNoneLive();
        format::strong_testing::SetKeyDerivation(nullptr);
    }
    bool Started()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_started;
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_ended;
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    // The derivation given up ends by itself once let go, and its state goes with it.
    static bool AwaitNoneLive()
    {
        for (int i = 0; i < 6000 && format::strong_testing::LiveDerivations() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return format::strong_testing::LiveDerivations() == 0;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_started = false, m_released = false, m_ended = false;
};

// Gives the file in hand up once the key derivation has begun.
class GiveUpDuringTheDerivation : public ScriptedUi
{
public:
    bool AbandonRequested() const override { return derivation->Started(); }
    HeldDerivation* derivation = nullptr;
};

TEST(StopDuringTheKeyDerivation, GivesTheFileUpWithoutWaitingForTheDerivation)
{
    using namespace format::strong;
    // The highest cost a strong header may ask: seconds of work that cannot be interrupted.
    const format::StrongCost highest { MaxOps, MaxMemoryKiB / 1024 };
    // A header asking that cost, whose key is derived before anything shows whether the password fits.
    std::string crafted(HeaderBytes, '\0');
    std::memcpy(crafted.data(), Magic, sizeof Magic);
    crafted[8] = char(Version);
    crafted[9] = char(KdfArgon2id);
    for (int i = 0; i < 4; ++i) {
        crafted[12 + i] = char((MaxOps >> (8 * i)) & 0xFF);
        crafted[16 + i] = char((MaxMemoryKiB >> (8 * i)) & 0xFF);
    }
    crafted += PatternBytes(200);

    struct Case
    {
        const char* what;
        RunKind kind;
        const char* source;
        std::string content;
    };
    const Case cases[] = {
        { "encrypt at the highest cost", RunKind::Encrypt, "photo.jpg", PatternBytes(100000) },
        { "decrypt of a header asking the highest cost", RunKind::Decrypt, "crafted.QLP", crafted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        HeldDerivation derivation;
        GiveUpDuringTheDerivation ui;
        ui.derivation = &derivation;
        ui.password = "s3cret pass";
        CipherSubsystem core(ui);
        core.runs.SetDefaultFormat(format::Kind::Strong, highest);
        WriteFile(dir / c.source, c.content);
        WriteFile(dir / "next.txt", "next");
        const RunOutcome run = core.runs.Run(c.kind, { dir / c.source, dir / "next.txt" });
        EXPECT_TRUE(derivation.Started());
        EXPECT_FALSE(derivation.Ended()) << "the run waited for the derivation to end";
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.succeeded, 0);
        EXPECT_EQ(run.notProcessed, 2);
        EXPECT_EQ(Names(dir.path()), (std::set<std::string> { c.source, "next.txt" }));
        EXPECT_TRUE(ReadFile(dir / c.source) == c.content) << "the source changed";
        EXPECT_TRUE(ui.problems.empty()) << "a stop is no error";
        derivation.Release();
        EXPECT_TRUE(HeldDerivation::AwaitNoneLive()) << "the given-up derivation's secrets are still held";
    }
}

} // namespace

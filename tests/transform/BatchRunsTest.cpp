/*
 * Runs whole encrypt, decrypt and wipe batches on real files in a temporary folder, then checks
 * the returned counts, the files left on disk and what the scripted interface recorded. A test
 * writes its files, sets the script (password, answers, format choice), starts a run through
 * core.runs and reads the record. The record adds up over all runs of one test, so a test with
 * several runs expects the sum or clears the events in between.
 */
#include "transform/CipherSubsystem.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace quillock;
using namespace quillock::test;

namespace {

class BatchRunsTest : public ::testing::Test
{
protected:
    BatchRunsTest()
        : core(ui)
    {
        // An empty password makes the scripted dialog act as cancelled, so without this no encrypt
        // or decrypt run would start.
        ui.password = "run password";
    }
    // Writes n small files and returns their paths in order: Files(2, "k") makes k0.txt holding
    // "content 0" and k1.txt holding "content 1".
    std::vector<std::string> Files(int n, const std::string& stem = "f")
    {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(dir / (stem + std::to_string(i) + ".txt"));
            WriteFile(paths.back(), "content " + std::to_string(i));
        }
        return paths;
    }
    TempDir dir;
    ScriptedUi ui;
    // Built from ui, so it must stay declared after it; members are destroyed in reverse order, so
    // core goes first and the folder last.
    CipherSubsystem core;
};

TEST_F(BatchRunsTest, EncryptThenDecryptAll)
{
    auto paths = Files(3);
    auto out = core.runs.EncryptAll(ToWorkItems(paths));
    EXPECT_TRUE(out.started);
    EXPECT_EQ(out.succeeded, 3);
    // With no key left over, the decrypt run below has to get the password from the dialog again.
    EXPECT_FALSE(core.keys.HasKey()) << "the key lasts one run";
    int progressTexts = 0;
    for (const auto& e : ui.events)
        progressTexts += e.kind == "status0" && e.text == "Encryption in Progress...";
    EXPECT_EQ(progressTexts, 3);
    EXPECT_EQ(ui.Count("busy"), 1);
    EXPECT_EQ(ui.Count("idle"), 1);
    EXPECT_TRUE(ui.infos.empty()) << "the encrypt run shows no message";

    std::vector<std::string> enc;
    for (int i = 0; i < 3; ++i) {
        // The script's keepOriginalsAnswer is false by default, so the run removes each original;
        // its twin swaps the extension, f0.txt becoming f0.QLD.
        EXPECT_FALSE(Exists(paths[std::size_t(i)]));
        enc.push_back(dir / ("f" + std::to_string(i) + ".QLD"));
    }
    out = core.runs.DecryptAll(ToWorkItems(enc));
    EXPECT_EQ(out.succeeded, 3);
    EXPECT_EQ(ui.infos, std::vector<std::string> { "3 files decrypted." });
    EXPECT_EQ(ReadFile(paths[1]), "content 1");
    EXPECT_FALSE(core.keys.HasKey());
}

TEST_F(BatchRunsTest, EachEncryptRunKeepsOriginalsAsItsOwnBoxSaid)
{
    // The third turn shows that a "wiped" answer does not carry over to the next run, as the
    // second does for "kept".
    for (bool keep : { true, false, true }) {
        SCOPED_TRACE(keep ? "kept" : "wiped");
        const auto paths = Files(2, keep ? "k" : "w");
        ui.keepOriginalsAnswer = keep;
        EXPECT_EQ(core.runs.EncryptAll(ToWorkItems(paths)).succeeded, 2);
        for (const auto& p : paths)
            EXPECT_EQ(Exists(p), keep) << p;
        // Clears the kept originals; for wiped ones the call fails and its result is ignored.
        for (const auto& p : paths)
            std::remove(p.c_str());
    }
}

// A format the encryption box chose is its own run's: the next run that chooses none writes the front end's
// default again, the one it had before the choice.
TEST_F(BatchRunsTest, EachEncryptRunWritesTheFormatItsBoxChoseElseTheDefault)
{
    const format::StrongCost lowCost { 1, 8 }; // the lowest cost keeps the test quick
    // The order of the rows matters, because a default set in one row holds for the later ones:
    // the last row expects Strong from the fourth, despite the Legacy chosen in the fifth.
    const struct
    {
        const char* what;
        std::optional<format::Kind> setAsDefault; // by the front end, before the run
        std::optional<format::Kind> chosen; // in the run's box
        format::Kind written;
    } runs[] = {
        { "legacy by default", format::Kind::Legacy, std::nullopt, format::Kind::Legacy },
        { "strong chosen", std::nullopt, format::Kind::Strong, format::Kind::Strong },
        { "no choice after it", std::nullopt, std::nullopt, format::Kind::Legacy },
        { "strong by default", format::Kind::Strong, std::nullopt, format::Kind::Strong },
        { "legacy chosen", std::nullopt, format::Kind::Legacy, format::Kind::Legacy },
        { "no choice after that", std::nullopt, std::nullopt, format::Kind::Strong },
    };
    int n = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        if (run.setAsDefault)
            core.runs.SetDefaultFormat(*run.setAsDefault, lowCost);
        // Assigned even when the row chooses nothing, or the previous row's choice would still be
        // answered.
        ui.formatAnswer = run.chosen;
        const std::string stem = "run" + std::to_string(n++) + "-";
        Files(1, stem);
        ASSERT_EQ(core.runs.EncryptAll({ WorkItem(dir / (stem + "0.txt")) }).succeeded, 1);
        const std::string head = ReadFile(dir / (stem + "0.QLD")).substr(0, format::SniffSize);
        EXPECT_EQ(format::Sniff(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), run.written);
    }
}

TEST_F(BatchRunsTest, EncryptStopsAtTheFirstFailure)
{
    auto paths = Files(3);
    // The missing file goes first, so the three good ones are still waiting when it fails: 1
    // failed, 3 not processed.
    paths.insert(paths.begin(), dir / "missing.txt");
    auto out = core.runs.EncryptAll(ToWorkItems(paths));
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.notProcessed, 3);
    EXPECT_EQ(ui.errors, std::vector<std::string> { "Error during encryption of " + (dir / "missing.txt") });
    for (std::size_t i = 1; i < paths.size(); ++i)
        EXPECT_TRUE(Exists(paths[i]));
    EXPECT_FALSE(Exists(dir / "f0.QLD"));
    EXPECT_EQ(ui.Count("idle"), 1);
}

TEST_F(BatchRunsTest, DecryptCountsWrongKeys)
{
    auto paths = Files(2);
    // One run per file, since each run takes the password the script holds at that moment; only f0
    // fits the password restored below.
    core.runs.EncryptAll({ paths[0] });
    ui.password = "other password";
    core.runs.EncryptAll({ paths[1] });
    ui.password = "run password";
    auto out = core.runs.DecryptAll({ dir / "f0.QLD", dir / "f1.QLD" });
    EXPECT_EQ(out.succeeded, 1);
    EXPECT_EQ(out.wrongKeys, 1);
    EXPECT_EQ(ui.infos, std::vector<std::string> { "1 files decrypted, 1 files with wrong key." });
    EXPECT_TRUE(Exists(dir / "f1.QLD"));
}

TEST_F(BatchRunsTest, CancelledPasswordDoesNothing)
{
    auto paths = Files(1);
    ui.password.clear();
    EXPECT_FALSE(core.runs.EncryptAll(ToWorkItems(paths)).started);
    EXPECT_FALSE(core.runs.DecryptAll(ToWorkItems(paths)).started);
    EXPECT_EQ(ui.Count("busy"), 0);
    EXPECT_TRUE(ui.infos.empty());
    EXPECT_EQ(ReadFile(paths[0]), "content 0");
}

TEST_F(BatchRunsTest, EmptyListsStillAskAndReport)
{
    EXPECT_TRUE(core.runs.DecryptAll({}).started);
    // The wipe asks even for an empty list, and with no scripted answer the question would return
    // AnswerCancel.
    ui.answers = { AnswerYes };
    EXPECT_TRUE(core.runs.WipeAll({}).started);
    EXPECT_EQ(ui.infos, (std::vector<std::string> { "0 files decrypted.", "0 files wiped." }));
    EXPECT_EQ(ui.questions, std::vector<std::string> { "DELETE THE FILES ?" });
}

TEST_F(BatchRunsTest, WipeAllAsksThenShowsProgressPerRow)
{
    auto paths = Files(7);
    for (int answer : { AnswerNo, AnswerCancel }) {
        ui.answers = { answer };
        EXPECT_FALSE(core.runs.WipeAll(ToWorkItems(paths)).started);
    }
    for (const auto& p : paths)
        EXPECT_TRUE(Exists(p));

    ui.answers = { AnswerYes };
    // Drops the events of the two declined runs; infos is not cleared, so the single message
    // expected below also proves that those runs showed none.
    ui.events.clear();
    auto out = core.runs.WipeAll(ToWorkItems(paths));
    EXPECT_EQ(out.succeeded, 7);
    std::vector<std::string> counts;
    for (const auto& e : ui.events) {
        if (e.kind == "status1")
            counts.push_back(e.text);
    }
    EXPECT_EQ(counts, (std::vector<std::string> { "1/7", "2/7", "3/7", "4/7", "5/7", "6/7", "7/7" }));
    EXPECT_EQ(ui.infos, std::vector<std::string> { "7 files wiped." });
    // The progress display goes, then the box, then the rest of the idle display.
    std::vector<std::string> end;
    for (const auto& e : ui.events) {
        if (e.kind == "results" || e.kind == "info" || e.kind == "idle")
            end.push_back(e.kind);
    }
    EXPECT_EQ(end, (std::vector<std::string> { "results", "info", "idle" }));
    for (const auto& p : paths)
        EXPECT_FALSE(Exists(p));
}

TEST_F(BatchRunsTest, AWipeThatFailsIsReportedWithItsReasonAndNotCounted)
{
    auto paths = Files(3);
    // Placed second, with good files on both sides, so the counts show that a wipe run goes on
    // past a failure, unlike an encrypt run.
    paths.insert(paths.begin() + 1, dir / "gone.txt");
    ui.answers = { AnswerYes };
    const RunOutcome out = core.runs.WipeAll(ToWorkItems(paths));
    EXPECT_EQ(out.succeeded, 3);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(ui.Count("idle"), 1);
    for (const auto& p : paths)
        EXPECT_FALSE(Exists(p));
    ASSERT_EQ(ui.problems.size(), 1u);
    EXPECT_EQ(ui.problems[0].operation, Operation::Wipe);
    EXPECT_EQ(ui.problems[0].path, paths[1]);
    // The words after the colon are the system's own text for ENOENT.
    EXPECT_EQ(ui.problems[0].reason, "Cannot open: No such file or directory");
    EXPECT_EQ(ui.infos, std::vector<std::string> { "3 files wiped." });
}

} // namespace

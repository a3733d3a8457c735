/*
 * Checks how a file is wiped: how many blocks are written, what name replaces its own, which bytes
 * land on the content and what the user is told. The two free functions are run over tables of
 * inputs, while the fixture's tests make real files in a temporary folder and wipe them through a
 * CipherSubsystem wired to a scripted user interface. That interface supplies answers and records
 * status, gauge events and messages, so a test prepares it before the wipe and reads it
 * afterwards.
 */
#include "transform/CipherSubsystem.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::test;

namespace {

// The size is divided by 4096 and rounded to the nearest whole number, an exact half going to the
// even one: 6144 (1.5 blocks) and 10240 (2.5) both give 2, 14336 (3.5) gives 4.
TEST(WipeBlockCount, HalvesGoToTheEvenNeighbour)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        { 0, 0 },     { 2048, 0 },
        { 2049, 1 },  { 4096, 1 },
        { 6144, 2 },  { 10240, 2 },
        { 14336, 4 }, { std::int64_t(3) << 31, std::int64_t(3) << 19 }, // 6 GiB: sizes are 64-bit
    };
    for (const auto& [size, blocks] : cases)
        EXPECT_EQ(WipeBlockCount(size), blocks) << size;
}

TEST(RandomWipeName, CapitalsForTheStemInTheSameFolder)
{
    // The stem ends at the last dot: x.tar.gz has the five characters "x.tar", and .cfg has none.
    // The accented name has 9 bytes in its stem but 6 characters.
    const std::pair<const char*, const char*> cases[] = {
        { "/d/Holiday.png", "/d/[A-Z]{7}\\.~Z~" },
        { "/d/README", "/d/[A-Z]{6}\\.~Z~" },
        { "/d/.cfg", "/d/\\.~Z~" },
        { "x.tar.gz", "[A-Z]{5}\\.~Z~" },
        { "/d/Caf\xC3\xA9 \xE2\x82\xAC.txt", "/d/[A-Z]{6}\\.~Z~" }, // letters, not bytes
        { "/d/\xF0\x9F\x93\xB7.jpg", "/d/[A-Z]{1}\\.~Z~" },
    };
    for (const auto& [path, pattern] : cases)
        EXPECT_TRUE(std::regex_match(RandomWipeName(path), std::regex(pattern))) << path;
    EXPECT_NE(RandomWipeName("/d/abcdefghijkl"), RandomWipeName("/d/abcdefghijkl"));
}

class WipeFileTest : public ::testing::Test
{
protected:
    WipeFileTest()
        : core(ui)
    {
    }
    TempDir dir;
    ScriptedUi ui;
    // Takes ui in its constructor, so it must stay declared after ui: members are built in this
    // order.
    CipherSubsystem core;
};

TEST_F(WipeFileTest, OverwritesInPlaceWithOneRandomBlockThenDeletes)
{
    for (std::size_t size : { 0, 2048, 2049, 6144, 100000 }) {
        SCOPED_TRACE(size);
        const std::string path = dir / "Sea.jpg";
        // Zeros lie outside the range 1 to 253 checked below, so a byte the wipe left alone fails
        // the test.
        WriteFile(path, std::string(size, '\0'));
        // A descriptor held on the same inode shows what the wipe wrote into it (a second name would make
        // the wipe refuse the file).
        const int watch = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(watch, 0);
        core.wipe.WipeFile(path);
        EXPECT_FALSE(Exists(path));

        std::string written;
        char buffer[65536];
        // The inode stays readable after its name is gone, for as long as watch is open.
        for (ssize_t n; (n = pread(watch, buffer, sizeof buffer, off_t(written.size()))) > 0;)
            written.append(buffer, std::size_t(n));
        close(watch);
        // One block more than WipeBlockCount: 100000 bytes give (24 + 1) * 4096 = 102400.
        EXPECT_EQ(std::int64_t(written.size()), (WipeBlockCount(std::int64_t(size)) + 1) * 4096);
        for (std::size_t i = 0; i < written.size(); ++i) {
            const auto b = std::uint8_t(written[i]);
            ASSERT_TRUE(b >= 1 && b <= 253) << "byte " << i;
            ASSERT_EQ(written[i], written[i % 4096]) << "byte " << i;
        }
        struct stat st
        {
        };
        EXPECT_EQ(stat(dir.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 2u) << "no file left in the folder under any name";
    }
}

TEST_F(WipeFileTest, StatusPanelAndGauge)
{
    WriteFile(dir / "ar~te.jpg", "x");
    ui.status[0] = "before";
    core.wipe.WipeFile(dir / "ar~te.jpg");
    EXPECT_EQ(ui.status[0], "before") << "the viewer's temporary copy is wiped silently";

    WriteFile(dir / "Ar~te.jpg", std::string(40000, 'x'));
    // Drops what the silent wipe may have recorded, so that front and back belong to this one.
    ui.events.clear();
    core.wipe.WipeFile(dir / "Ar~te.jpg");
    EXPECT_EQ(ui.status[0], "Ar~te.jpg");
    // Step 2000 bytes is below one block: the gauge advances after each of the 11 blocks.
    EXPECT_EQ(ui.Count("advance"), 11);
    EXPECT_EQ(ui.events.front().kind, "started");
    EXPECT_EQ(ui.events.back().kind, "finished");
}

TEST_F(WipeFileTest, FileErrorsPassOnAndTouchNothing)
{
    WriteFile(dir / "target", "keep me");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    mkfifo((dir / "fifo").c_str(), 0600);
    for (const char* name : { "missing", "link", "fifo" }) {
        EXPECT_THROW(core.wipe.WipeFile(dir / name), platform::FileError) << name;
    }
    EXPECT_EQ(ReadFile(dir / "target"), "keep me");
    EXPECT_TRUE(Exists(dir / "link"));
    EXPECT_TRUE(Exists(dir / "fifo"));
    EXPECT_THROW(core.wipe.FileSizeOf(dir / "missing"), platform::FileError);
    EXPECT_EQ(core.wipe.FileSizeOf(dir / "target"), 7);
}

TEST_F(WipeFileTest, ARenameThatFailsStillDeletesTheOverwrittenFileAndSaysSo)
{
    WriteFile(dir / "secret.txt", "secret");
    // A non-zero result makes the step fail with that errno. The hook outlives the call, so it is
    // taken out again before the checks, where a failed ASSERT would leave the test early.
    platform::SetFaultHook([](platform::FaultPoint point, const std::string&) {
        return point == platform::FaultPoint::Rename ? EPERM : 0;
    });
    ui.answers = { AnswerYes };
    RunOutcome run = core.runs.WipeAll({ dir / "secret.txt" });
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(run.succeeded, 1) << "counted as wiped, as the content is";
    EXPECT_FALSE(Exists(dir / "secret.txt"));
    ASSERT_EQ(ui.infos.size(), 2u);
    EXPECT_EQ(ui.infos[0], "secret.txt could not be renamed before it was deleted: its content was overwritten, "
                           "but its name may still be readable on the disk.");
    EXPECT_EQ(ui.infos[1], "1 files wiped.");
}

} // namespace

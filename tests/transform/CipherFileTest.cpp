/*
 * Exercises enciphering and deciphering of real files in a temporary folder, with a scripted user
 * interface that records messages, questions and progress events. The fixture sets a password on
 * the core, and its two wrappers run the transform and leave the outcome in a shared result, which
 * tests compare with the folder's names, the files' bytes and the recorded events. Deciphering
 * needs the password that the file's header carries; any other ends as a wrong key and not as an
 * error. Some files are built directly with the cipher, so that their headers can hold names the
 * transform itself would refuse to write.
 */
#include "transform/CipherSubsystem.h"
#include "primitives/ByteCipher.h"
#include "format/LegacyHeader.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::test;

namespace {

// The assertion returns from this helper alone, so the calling test is marked as failed but runs
// on.
void SetTime(const std::string& path, time_t sec, long nsec)
{
    // The first entry is the access time and the second the modification time, which is the one
    // TimeOf reads back.
    timespec t[2] = { { sec, nsec }, { sec, nsec } };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

timespec TimeOf(const std::string& path)
{
    struct stat st
    {
    };
    // Does not follow a symbolic link, matching how SetTime writes the time.
    lstat(path.c_str(), &st);
    return st.st_mtim;
}

// Writes an enciphered file with any header name, as a crafted file would carry.
void WriteCrafted(const std::string& path, const std::string& name, const std::string& key, const std::string& body)
{
    ByteCipher c;
    c.SetKey(key);
    // For the name "../x" and the fixture's password this is 4 + 1 + 11 + 1 = 17 bytes; the resize
    // then adds 238 filler bytes to reach 255.
    std::string header = name + "|" + key + "\\";
    header.resize(HeaderSize, 'F');
    c.TextToBuffer(header);
    c.EncipherBuffer(HeaderSize);
    std::string out = c.BufferToText(HeaderSize);
    // EncipherRuns works in place, so it gets a copy and the caller's body stays as it was.
    std::string b = body;
    c.EncipherRuns(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
    WriteFile(path, out + b);
}

// GoogleTest builds a new fixture for each test, so folder, recorded events and password never
// carry over from one test to the next.
class CipherFileTest : public ::testing::Test
{
protected:
    CipherFileTest()
        : core(ui)
    {
        core.keys.SetPassword("s3cret pass");
    }
    bool Encipher(const std::string& p)
    {
        // The result is stored before it is reduced to a bool, so a test can look into last after
        // a failure as well.
        last = core.transform.Encipher(p, { keepOriginals ? SourceAfter::Kept : SourceAfter::Removed });
        return last.ok();
    }
    // By default the enciphered file is removed on success, so tests that need it afterwards must
    // pass keep.
    bool Decipher(const std::string& p, bool keep = false, NamingContext ctx = NamingContext::Default)
    {
        last = core.transform.Decipher(p, { keep ? SourceAfter::Kept : SourceAfter::Removed, ctx });
        return last.ok();
    }

    TempDir dir;
    // Must stay declared before core, whose constructor takes it: members are built in this order
    // and destroyed in reverse.
    ScriptedUi ui;
    CipherSubsystem core;
    bool keepOriginals = false; // "Keep original files" for Encipher
    TransformResult last; // the latest Encipher's or Decipher's
};

TEST_F(CipherFileTest, RoundTripsAtBlockBoundaries)
{
    // The sizes sit on both sides of the limits: 254 and 255 around the header's length, 4095 to
    // 4097 around one run. 3 * 4096 + 1 leaves a last run of a single byte.
    for (std::size_t size : { 0, 1, 254, 255, 4095, 4096, 4097, 3 * 4096 + 1, 256 * 4096 + 5 }) {
        SCOPED_TRACE(size);
        const std::string path = dir / "Sea.jpg";
        const std::string plain = PatternBytes(size, std::uint32_t(size));
        WriteFile(path, plain);
        // Set before enciphering, so the checks below prove that the time travels to the
        // enciphered file and back, down to the nanoseconds.
        SetTime(path, 1234567890, 123456789);

        ASSERT_TRUE(Encipher(path));
        EXPECT_FALSE(Exists(path)) << "original must be wiped";
        const std::string enc = dir / "Sea.QLP";
        EXPECT_EQ(last.outputPath, enc);
        const std::string stored = ReadFile(enc);
        ASSERT_EQ(stored.size(), size + 255);
        // Tiny bodies are left out: at size 0 both substrings are empty and equal, and a single
        // enciphered byte could match its plain one by chance.
        if (size > 16)
            EXPECT_NE(stored.substr(255, 16), plain.substr(0, 16)) << "body is enciphered";
        EXPECT_EQ(TimeOf(enc).tv_sec, 1234567890);
        EXPECT_EQ(TimeOf(enc).tv_nsec, 123456789);

        ASSERT_TRUE(Decipher(enc));
        EXPECT_EQ(last.outputPath, path);
        // Equal to outputPath here because the file goes back under its own name; on the viewer
        // page the two differ.
        EXPECT_EQ(last.originalPath, path);
        EXPECT_EQ(last.sourcePath, enc);
        EXPECT_EQ(ReadFile(path), plain);
        EXPECT_FALSE(Exists(enc));
        EXPECT_EQ(TimeOf(path).tv_sec, 1234567890);
        EXPECT_EQ(TimeOf(path).tv_nsec, 123456789);
        // Comparing the whole folder also catches a temporary file left behind.
        EXPECT_EQ(Names(dir.path()), std::set<std::string> { "Sea.jpg" });
        unlink(path.c_str());
    }
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(CipherFileTest, LayoutIsHeaderThenIndependentRunsOf4096)
{
    const std::string path = dir / "Archive.tar.gz";
    const std::string plain = PatternBytes(2 * 4096 + 100);
    WriteFile(path, plain);
    keepOriginals = true;
    ASSERT_TRUE(Encipher(path));
    EXPECT_EQ(ReadFile(path), plain) << "kept original stays untouched";
    // Only the last extension is replaced, so ".tar" stays in the name.
    const std::string stored = ReadFile(dir / "Archive.tar.QLD");

    // A separate cipher that knows nothing but the password reads the file, so a layout error made
    // alike by Encipher and Decipher would still show.
    ByteCipher reader;
    reader.SetKey(KeyBytesFromPassword("s3cret pass"));
    reader.TextToBuffer(stored.substr(0, 255));
    reader.DecipherBuffer(255);
    // 14 bytes of name, the separator, 11 of password and the terminator make 27; what follows is
    // filler and is not compared.
    EXPECT_EQ(reader.BufferToText(255).substr(0, 27), "Archive.tar.gz|s3cret pass\\");
    // off runs through the stored file and i through the plain one, 255 bytes apart. The 8547
    // stored bytes give runs at 255, 4351 and 8447, the last one 100 bytes long.
    for (std::size_t off = 255, i = 0; off < stored.size(); off += 4096, i += 4096) {
        const std::string run = stored.substr(off, 4096);
        reader.TextToBuffer(run);
        reader.DecipherBuffer(int(run.size()));
        ASSERT_EQ(reader.BufferToText(int(run.size())), plain.substr(i, 4096)) << "run at " << off;
    }
}

TEST_F(CipherFileTest, HeaderFillerIsNotLeftoverData)
{
    // The header's unused bytes must not echo an earlier file's plain bytes.
    const std::string secret(4096, 'S');
    // Exactly one full run, and enciphered first by the same core, so leftovers of it would be at
    // hand when the second header is built.
    WriteFile(dir / "first.txt", secret);
    // The short name makes the header text just 14 bytes long, which leaves 241 bytes of filler to
    // inspect.
    WriteFile(dir / "b", "x");
    keepOriginals = true;
    ASSERT_TRUE(Encipher(dir / "first.txt"));
    ASSERT_TRUE(Encipher(dir / "b"));
    ByteCipher reader;
    reader.SetKey(KeyBytesFromPassword("s3cret pass"));
    reader.TextToBuffer(ReadFile(dir / "b.QLD").substr(0, 255));
    reader.DecipherBuffer(255);
    const std::string header = reader.BufferToText(255);
    // Looks for eight in a row, since a lone S in the filler would prove nothing.
    EXPECT_EQ(header.find("SSSSSSSS"), std::string::npos);
}

TEST_F(CipherFileTest, TakenNamesGetNumbered)
{
    WriteFile(dir / "Sea.QLP", "someone else's");
    WriteFile(dir / "Sea.jpg", "picture");
    ASSERT_TRUE(Encipher(dir / "Sea.jpg"));
    EXPECT_EQ(last.outputPath, dir / "Sea~1.QLP");
    EXPECT_EQ(ReadFile(dir / "Sea.QLP"), "someone else's");
    // A .bmp also becomes .QLP, so it competes for the same name; with Sea.QLP and Sea~1.QLP
    // taken, the next number is 2.
    WriteFile(dir / "Sea.bmp", "bitmap");
    ASSERT_TRUE(Encipher(dir / "Sea.bmp"));
    EXPECT_EQ(last.outputPath, dir / "Sea~2.QLP");

    // The restored name comes from the header, so the number in the enciphered file's name does
    // not show up in it.
    ASSERT_TRUE(Decipher(dir / "Sea~1.QLP"));
    EXPECT_EQ(ReadFile(dir / "Sea.jpg"), "picture");
    ASSERT_TRUE(Decipher(dir / "Sea~2.QLP"));
    EXPECT_EQ(ReadFile(dir / "Sea.bmp"), "bitmap");
}

TEST_F(CipherFileTest, WrongKeyLeavesEverythingAsItWas)
{
    WriteFile(dir / "doc.txt", "private");
    ASSERT_TRUE(Encipher(dir / "doc.txt"));
    const std::string enc = dir / "doc.QLD";
    const std::string stored = ReadFile(enc);
    // One password differs in case, one is a character short and one a character long, so neither
    // a caseless nor a prefix comparison would pass.
    for (const char* other : { "S3cret pass", "s3cret pas", "s3cret pass!" }) {
        core.keys.SetPassword(other);
        EXPECT_FALSE(Decipher(enc));
        EXPECT_EQ(last.outcome, TransformResult::Outcome::WrongKey) << other;
        // A wrong key is an outcome of its own and carries no reason text, unlike a failure.
        EXPECT_TRUE(last.reason.empty()) << other;
        EXPECT_TRUE(last.outputPath.empty()) << other;
    }
    // Decipher was asked to remove its source, yet that must happen only on success.
    EXPECT_EQ(ReadFile(enc), stored);
    EXPECT_EQ(Names(dir.path()), std::set<std::string> { "doc.QLD" });
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(ui.infos.empty());
    // The same core must still work after three refusals, so they may leave no state behind that
    // spoils the right key.
    core.keys.SetPassword("s3cret pass");
    EXPECT_TRUE(Decipher(enc));
    EXPECT_EQ(last.outcome, TransformResult::Outcome::Done);
}

TEST_F(CipherFileTest, ShortOrForeignFilesCountAsWrongKey)
{
    WriteFile(dir / "empty.QLP", "");
    WriteFile(dir / "short.QLP", std::string(254, 'x'));
    // The first two files are shorter than a header of 255 bytes; this one is long enough, so it
    // is refused for its content.
    WriteFile(dir / "plain.QLP", PatternBytes(10000));
    for (const char* n : { "empty.QLP", "short.QLP", "plain.QLP" }) {
        EXPECT_FALSE(Decipher(dir / n)) << n;
        EXPECT_TRUE(last.wrongKey()) << n;
    }
    EXPECT_EQ(Names(dir.path()).size(), 3u);
}

// The user's scripted answer and what Decipher must return for it.
struct ReplaceCase
{
    int answer;
    bool result;
};

// The fixture has no parameter of its own, so the interface is mixed in here to provide GetParam.
class ReplaceQuestion : public CipherFileTest, public ::testing::WithParamInterface<ReplaceCase>
{
};

TEST_P(ReplaceQuestion, ExistingRestoredNameIsOnlyReplacedOnYes)
{
    const auto c = GetParam();
    WriteFile(dir / "Sea.jpg", "new picture");
    keepOriginals = true;
    ASSERT_TRUE(Encipher(dir / "Sea.jpg"));
    WriteFile(dir / "Sea.jpg", "existing");
    // Occupies the name that deciphering shows for its temporary output, so the run has to manage
    // without touching this file.
    WriteFile(dir / "Sea.~TX", "a file of the user's with the temporary name");
    ui.answers = { c.answer };

    EXPECT_EQ(Decipher(dir / "Sea.QLP"), c.result);
    ASSERT_EQ(ui.questions, std::vector<std::string> { "Sea.jpg exists. Replace?" });
    EXPECT_EQ(ReadFile(dir / "Sea.jpg"), c.result ? "new picture" : "existing");
    // The enciphered file may go only once the restored one has taken its place; after No or
    // Cancel it is the sole copy of the new picture.
    EXPECT_EQ(Exists(dir / "Sea.QLP"), !c.result);
    EXPECT_EQ(ReadFile(dir / "Sea.~TX"), "a file of the user's with the temporary name");
    const std::set<std::string> expected = c.result ? std::set<std::string> { "Sea.jpg", "Sea.~TX" }
                                                    : std::set<std::string> { "Sea.jpg", "Sea.~TX", "Sea.QLP" };
    EXPECT_EQ(Names(dir.path()), expected);
    EXPECT_TRUE(ui.infos.empty());
    if (!c.result) {
        // The declined output is wiped as any file is: its name in the panel, the gauge from 0 to the end.
        std::vector<std::string> afterQuestion;
        bool asked = false;
        // Everything up to and including the question is skipped, as the deciphering itself
        // reports events too. Advances are dropped, so the test does not depend on how many the
        // wipe makes.
        for (const auto& e : ui.events) {
            asked = asked || e.kind == "question";
            if (asked && e.kind != "question" && e.kind != "advance")
                afterQuestion.push_back(e.kind + ":" + e.text);
        }
        EXPECT_EQ(afterQuestion, (std::vector<std::string> { "started:", "status0:Sea.~TX", "finished:" }));
    }
}

// Cancel must behave exactly as No does.
INSTANTIATE_TEST_SUITE_P(Answers, ReplaceQuestion,
                         ::testing::Values(ReplaceCase { AnswerYes, true }, ReplaceCase { AnswerNo, false },
                                           ReplaceCase { AnswerCancel, false }));

TEST_F(CipherFileTest, ReplaceThatStillFailsSaysSo)
{
    WriteFile(dir / "Sea.jpg", "pic");
    ASSERT_TRUE(Encipher(dir / "Sea.jpg"));
    // Enciphering removed Sea.jpg, so its name is free for the folder. The user's Yes then cannot
    // be carried out, which must end in a message with the enciphered file kept and no temporary
    // file left.
    mkdir((dir / "Sea.jpg").c_str(), 0755); // a folder cannot be deleted as a file
    ui.answers = { AnswerYes };
    EXPECT_FALSE(Decipher(dir / "Sea.QLP"));
    EXPECT_EQ(ui.infos, std::vector<std::string> { "I can't rename Sea.jpg" });
    EXPECT_TRUE(Exists(dir / "Sea.QLP"));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "Sea.jpg", "Sea.QLP" }));
}

TEST_F(CipherFileTest, ViewerPageNamesThePictureArTe)
{
    WriteFile(dir / "Holiday.PNG", "png bytes");
    ASSERT_TRUE(Encipher(dir / "Holiday.PNG"));
    // A leftover from an earlier view is overwritten without a question, unlike an existing file
    // under the original's name.
    WriteFile(dir / "ar~te.PNG", "stale copy");
    ASSERT_TRUE(Decipher(dir / "Holiday.QLP", true, NamingContext::ViewerPage));
    EXPECT_EQ(last.outputPath, dir / "ar~te.PNG");
    // The original's path is still reported from the header, although nothing is written there.
    EXPECT_EQ(last.originalPath, dir / "Holiday.PNG");
    EXPECT_EQ(ReadFile(dir / "ar~te.PNG"), "png bytes");
    EXPECT_TRUE(Exists(dir / "Holiday.QLP"));
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(CipherFileTest, SourcesThatCannotBeUsedGiveTheErrorBoxAndTouchNothing)
{
    WriteFile(dir / "target.txt", "target");
    ASSERT_EQ(symlink((dir / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
    // Opening a pipe for reading normally blocks until a writer comes, so a source must be
    // recognised as no regular file without hanging the test.
    mkfifo((dir / "pipe.txt").c_str(), 0600);
    mkdir((dir / "folder.txt").c_str(), 0755);
    // The bar separates name and password in the header, so a name containing one could not be
    // read back unambiguously.
    WriteFile(dir / "bar|name.txt", "bar");
    // The name's 254 bytes suit the file system, but with separator, password and terminator the
    // header text would need 267 of the 255 available.
    WriteFile(dir / (std::string(250, 'n') + ".txt"), "long");
    const std::string sources[]
        = { "missing.txt", "link.txt", "pipe.txt", "folder.txt", "bar|name.txt", std::string(250, 'n') + ".txt" };
    const auto before = Names(dir.path());
    for (const auto& s : sources) {
        // Cleared for each source, so the comparison below demands exactly one message per
        // failure.
        ui.errors.clear();
        EXPECT_FALSE(Encipher(dir / s)) << s;
        EXPECT_EQ(ui.errors, std::vector<std::string> { "Error during encryption of " + (dir / s) }) << s;
    }
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(ReadFile(dir / "target.txt"), "target");
    EXPECT_EQ(ReadFile(dir / "bar|name.txt"), "bar");
}

TEST_F(CipherFileTest, CraftedHeaderNamesNeverLeaveTheFolder)
{
    // With the file one level down, a name such as "../x" would land in the temporary folder
    // itself, where the last check would find it.
    mkdir((dir / "sub").c_str(), 0755);
    // The explicit length keeps the zero byte and the x after it; built from the literal alone,
    // the string would end at "nul".
    const std::string names[] = { "", ".", "..", "../x", "/etc/x", "sub/x", std::string("nul\0x", 5) };
    for (const auto& n : names) {
        const std::string enc = dir / "sub/crafted.QLD";
        WriteCrafted(enc, n, "s3cret pass", "payload");
        ui.errors.clear();
        EXPECT_FALSE(Decipher(enc)) << n;
        // The password in the header matches, so this is a failure with an error message and not a
        // wrong key.
        EXPECT_EQ(ui.errors.size(), 1u) << n;
        EXPECT_TRUE(Exists(enc)) << n;
        EXPECT_EQ(Names(dir / "sub"), std::set<std::string> { "crafted.QLD" }) << n;
    }
    EXPECT_EQ(Names(dir.path()), std::set<std::string> { "sub" });
}

TEST_F(CipherFileTest, WindowsNamesAreDecodedAndOddNamesKept)
{
    // The single byte E9 is é in Windows-1252; on disk the name must be UTF-8, where é is the two
    // bytes C3 A9.
    WriteCrafted(dir / "a.QLD", "Caf\xE9.txt", "s3cret pass", "latte");
    ASSERT_TRUE(Decipher(dir / "a.QLD"));
    EXPECT_EQ(ReadFile(dir / "Caf\xC3\xA9.txt"), "latte");

    // A line break is legal in a POSIX file name, so the name is restored as it stands.
    WriteCrafted(dir / "b.QLD", "line\nbreak", "s3cret pass", "nl");
    ASSERT_TRUE(Decipher(dir / "b.QLD"));
    EXPECT_EQ(ReadFile(dir / "line\nbreak"), "nl");
}

TEST_F(CipherFileTest, GaugeAndStatusPanel)
{
    WriteFile(dir / "small.txt", std::string(4096, 'a'));
    ASSERT_TRUE(Encipher(dir / "small.txt"));
    // The status panel shows the file, the file work starts, advances once, then finishes.
    ASSERT_GE(ui.events.size(), 4u);
    EXPECT_EQ(ui.events[0].kind, "started");
    std::vector<std::string> gauge;
    for (std::size_t i = 0; i < ui.events.size(); ++i) {
        const auto& e = ui.events[i];
        // The original is not kept, so a second piece of file work follows the enciphering; its
        // events must stay out of the gauge list.
        if (i > 0 && e.kind == "started")
            break; // the wipe of the original begins
        if (e.kind == "advance" || e.kind == "started" || e.kind == "finished")
            gauge.push_back(e.kind + std::to_string(e.value));
    }
    EXPECT_EQ(gauge, (std::vector<std::string> { "started4096", "advance5", "finished0" })) << "started with the size";
    EXPECT_EQ(ui.events[1].kind, "status0");
    EXPECT_EQ(ui.events[1].text, "small.txt");

    ui.events.clear();
    // Without a wipe of the original, the events recorded from here belong to the enciphering
    // alone.
    keepOriginals = true;
    WriteFile(dir / "empty.txt", "");
    ASSERT_TRUE(Encipher(dir / "empty.txt"));
    // With no body there is nothing to advance over, and the output is the bare header of 255
    // bytes.
    EXPECT_EQ(ui.Count("advance"), 0);
    EXPECT_EQ(ReadFile(dir / "empty.QLD").size(), 255u);
}

} // namespace

namespace {

TEST_F(CipherFileTest, DecipherToMemoryWritesNothing)
{
    // 13089 bytes, so the last run is only partly filled and size has to report the true length.
    const std::string plain = PatternBytes(3 * 4096 + 801);
    WriteFile(dir / "Photo.JPG", plain);
    ASSERT_TRUE(Encipher(dir / "Photo.JPG"));
    const auto before = Names(dir.path());

    PlainInMemory memory = core.transform.DecipherToMemory(dir / "Photo.QLP");
    ASSERT_TRUE(memory.result.ok());
    // Built from pointer and size, because the plain bytes may contain zeros and need not end in
    // one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size), plain);
    EXPECT_EQ(memory.result.originalPath, dir / "Photo.JPG");
    EXPECT_TRUE(memory.result.outputPath.empty());
    EXPECT_EQ(Names(dir.path()), before);

    core.keys.SetPassword("another one");
    memory = core.transform.DecipherToMemory(dir / "Photo.QLP");
    EXPECT_TRUE(memory.result.wrongKey());
    // The result object is used again, so a size left from the successful call would show here.
    EXPECT_EQ(memory.size, 0u);
    EXPECT_TRUE(ui.errors.empty());

    core.keys.SetPassword("s3cret pass");
    WriteCrafted(dir / "evil.QLP", "../evil.jpg", "s3cret pass", "x");
    memory = core.transform.DecipherToMemory(dir / "evil.QLP");
    EXPECT_EQ(memory.result.outcome, TransformResult::Outcome::Failed);
    // Errors are not cleared between the two failures below, so the count goes from 1 to 2, one
    // message for each.
    EXPECT_EQ(ui.errors.size(), 1u);
    memory = core.transform.DecipherToMemory(dir / "missing.QLP");
    EXPECT_EQ(memory.result.outcome, TransformResult::Outcome::Failed);
    EXPECT_FALSE(memory.result.reason.empty());
    EXPECT_EQ(ui.errors.size(), 2u);
}

} // namespace

namespace {

// An error of a kind the transform has no reason for (here thrown by the user seam half-way through a decipher)
// still passes through the output's guard on its way out: the plain bytes written so far are overwritten before
// the output goes, as for any failure, and the enciphered file stays.
TEST(CipherFileGuard, AnErrorOfNoKnownKindStillOverwritesThePlainOutput)
{
    // The base class is called first, so the advance is recorded even when the throw follows.
    struct ThrowingUi : ScriptedUi
    {
        bool armed = false;
        void FileWorkAdvanced(int percent) override
        {
            ScriptedUi::FileWorkAdvanced(percent);
            if (armed) {
                armed = false; // once: the wipe that follows advances as any wipe does
                throw std::runtime_error("the seam broke");
            }
        }
    };
    TempDir dir;
    ThrowingUi ui;
    // Built by hand because the fixture's core is tied to a plain ScriptedUi.
    CipherSubsystem core(ui);
    core.keys.SetPassword("s3cret pass");
    // Large enough for the gauge to advance, and so for the throw to come, once some plain bytes
    // are written.
    WriteFile(dir / "Photo.jpg", PatternBytes(200000));
    ASSERT_TRUE(core.transform.Encipher(dir / "Photo.jpg", { SourceAfter::Removed }).ok());
    const std::string stored = ReadFile(dir / "Photo.QLP");

    ui.events.clear();
    // Armed only after the enciphering, which has to succeed and advances the gauge as well.
    ui.armed = true;
    EXPECT_THROW(core.transform.Decipher(dir / "Photo.QLP", { SourceAfter::Removed }), std::runtime_error);
    // The wipe of the output shows itself by its temporary name, its size the plain bytes written.
    const std::string shown = FileNameOf(DecipherTempNameFor(dir / "Photo.QLP"));
    const auto wipe = std::find_if(ui.events.begin(), ui.events.end(),
                                   [&](const ScriptedUi::Event& e) { return e.kind == "status0" && e.text == shown; });
    ASSERT_NE(wipe, ui.events.end()) << "the plain output was dropped without being overwritten";
    // Guards the std::prev below, which must not step back from the first event.
    ASSERT_NE(wipe, ui.events.begin());
    EXPECT_EQ(std::prev(wipe)->kind, "started");
    // The started event carries the size of the file being wiped; above 0 means that plain bytes
    // had reached the disk and were overwritten.
    EXPECT_GT(std::prev(wipe)->value, 0);
    EXPECT_EQ(ReadFile(dir / "Photo.QLP"), stored);
    EXPECT_EQ(Names(dir.path()), std::set<std::string> { "Photo.QLP" });
}

// A caller that examined a file before (the launcher's list of plain copies) names the inode it examined: the
// run acts on that file or on nothing, even when another file took the name in between.
TEST_F(CipherFileTest, AnExpectedInodeIsTheOnlyFileActedOn)
{
    const std::string path = dir / "note.txt";
    WriteFile(path, "the examined one");
    struct stat examined
    {
    };
    ASSERT_EQ(stat(path.c_str(), &examined), 0);
    // Another file moved over the name: same size, so only the inode tells them apart.
    WriteFile(dir / "other.tmp", "a stranger file!");
    // Renaming puts the other file's inode under the path, so the numbers taken above no longer
    // match what the name leads to.
    ASSERT_EQ(rename((dir / "other.tmp").c_str(), path.c_str()), 0);

    WorkItem item(path);
    item.expectInode = true;
    // Inode numbers are unique only within one device, so both are needed to identify a file.
    item.expectedDevice = examined.st_dev;
    item.expectedInode = examined.st_ino;
    const TransformResult refused = core.transform.Encipher(item, { SourceAfter::Removed });
    EXPECT_EQ(refused.outcome, TransformResult::Outcome::Failed);
    EXPECT_NE(refused.reason.find("another file now has its name"), std::string::npos) << refused.reason;
    EXPECT_EQ(ReadFile(path), "a stranger file!");
    EXPECT_FALSE(Exists(dir / "note.QLD"));

    struct stat now
    {
    };
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    // The same item with nothing but the identity brought up to date now succeeds, which shows
    // that the mismatch alone caused the refusal.
    item.expectedDevice = now.st_dev;
    item.expectedInode = now.st_ino;
    EXPECT_TRUE(core.transform.Encipher(item, { SourceAfter::Removed }).ok());
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(dir / "note.QLD"));
}

} // namespace

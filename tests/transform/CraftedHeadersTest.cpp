// Enciphered files made with the core's own cipher but carrying hostile or damaged headers: whatever the header
// says, nothing is written outside the file's folder, nothing crashes, and each file meets its proper outcome.

#include "transform/CipherSubsystem.h"
#include "primitives/ByteCipher.h"
#include "format/LegacyHeader.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using namespace quillock;
using namespace quillock::test;

namespace {

const std::string Key = "s3cret pass";
const std::string Payload = "payload bytes of the crafted file";

// The writer's layout with any header text: the text and filler as one run of 255 bytes (a text longer than
// that is cut, as it would be in the block), then the body in runs of 4096; cutAt < 0 keeps the whole file.
std::string Crafted(const std::string& headerText, const std::string& body, long cutAt = -1)
{
    ByteCipher cipher;
    cipher.SetKey(Key);
    cipher.ComputeKeySeed();
    std::string header = headerText.substr(0, HeaderSize);
    header.resize(HeaderSize, '~');
    cipher.TextToBuffer(header);
    cipher.EncipherBuffer(HeaderSize);
    std::string file = cipher.BufferToText(HeaderSize);
    std::string enciphered = body;
    cipher.EncipherRuns(reinterpret_cast<std::uint8_t*>(enciphered.data()), enciphered.size());
    file += enciphered;
    if (cutAt >= 0)
        file.resize(std::size_t(cutAt));
    return file;
}

std::string HeaderFor(const std::string& name)
{
    return name + "|" + Key + "\\";
}

enum class Outcome {
    Restored, // the restored file holds the body under restoredName, the enciphered file is gone
    Refused, // the error box, nothing written, the enciphered file stays
    WrongKey // no message, the outcome WrongKey, nothing written, the enciphered file stays
};

struct CraftedCase
{
    const char* label;
    std::string file;
    Outcome outcome;
    std::string restoredName;
};

std::ostream& operator<<(std::ostream& out, const CraftedCase& c)
{
    return out << c.label;
}

std::vector<CraftedCase> Cases()
{
    const std::string fitting(HeaderSize - Key.size() - 2, 'n'); // the longest name whose terminator fits
    return {
        { "climbs_up", Crafted(HeaderFor("../x"), Payload), Outcome::Refused, "" },
        { "absolute_path", Crafted(HeaderFor("/etc/x"), Payload), Outcome::Refused, "" },
        { "sub_folder", Crafted(HeaderFor("sub/x"), Payload), Outcome::Refused, "" },
        { "empty_name", Crafted(HeaderFor(""), Payload), Outcome::Refused, "" },
        { "dot", Crafted(HeaderFor("."), Payload), Outcome::Refused, "" },
        { "dot_dot", Crafted(HeaderFor(".."), Payload), Outcome::Refused, "" },
        { "nul_in_name", Crafted(HeaderFor(std::string("a\0b", 3)), Payload), Outcome::Refused, "" },
        { "newline_in_name", Crafted(HeaderFor("two\nlines.txt"), Payload), Outcome::Restored, "two\nlines.txt" },
        { "windows_1252_name", Crafted(HeaderFor("Caf\xE9 \x80.txt"), Payload), Outcome::Restored,
          "Caf\xC3\xA9 \xE2\x82\xAC.txt" },
        { "longest_name_that_fits", Crafted(HeaderFor(fitting), Payload), Outcome::Restored, fitting },
        { "name_of_253_bytes", Crafted(HeaderFor(std::string(253, 'n')), Payload), Outcome::WrongKey, "" },
        { "no_separator", Crafted("Sea.jpg" + Key + "\\", Payload), Outcome::WrongKey, "" },
        { "no_terminator", Crafted("Sea.jpg|" + Key, Payload), Outcome::WrongKey, "" },
        { "key_in_other_case", Crafted("Sea.jpg|S3CRET PASS\\", Payload), Outcome::WrongKey, "" },
        { "cut_inside_the_key", Crafted(HeaderFor("Sea.jpg"), "", 12), Outcome::WrongKey, "" },
        { "cut_after_the_terminator", Crafted(HeaderFor("Sea.jpg"), "", long(HeaderFor("Sea.jpg").size())),
          Outcome::WrongKey, "" },
        { "file_of_254_bytes", Crafted(HeaderFor("Sea.jpg"), "", HeaderSize - 1), Outcome::WrongKey, "" },
        { "header_only", Crafted(HeaderFor("Sea.jpg"), ""), Outcome::Restored, "Sea.jpg" },
        { "empty_file", "", Outcome::WrongKey, "" },
    };
}

class CraftedHeaders : public ::testing::TestWithParam<CraftedCase>
{
protected:
    CraftedHeaders()
        : core(ui)
        , outer(dir / "outer/")
        , box(outer + "box/")
        , enc(box + "crafted.QLD")
    {
        core.keys.SetPassword(Key);
        mkdir(outer.c_str(), 0755);
        mkdir(box.c_str(), 0755);
    }
    // The folders around the enciphered file's own hold nothing new.
    void ExpectNothingOutside()
    {
        EXPECT_EQ(Names(dir.path()), std::set<std::string> { "outer" });
        EXPECT_EQ(Names(outer), std::set<std::string> { "box" });
    }

    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;
    const std::string outer, box, enc;
};

TEST_P(CraftedHeaders, DecipherToDiskMeetsTheOutcomeAndStaysInTheFolder)
{
    const CraftedCase& c = GetParam();
    WriteFile(enc, c.file);
    const TransformResult last = core.transform.Decipher(enc, { SourceAfter::Removed });
    const bool result = last.ok();
    ExpectNothingOutside();
    EXPECT_TRUE(ui.infos.empty());
    EXPECT_TRUE(ui.questions.empty());
    switch (c.outcome) {
    case Outcome::Restored:
        EXPECT_TRUE(result);
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_EQ(last.outputPath, box + c.restoredName);
        EXPECT_EQ(Names(box), std::set<std::string> { c.restoredName });
        EXPECT_EQ(ReadFile(box + c.restoredName), c.file.size() > std::size_t(HeaderSize) ? Payload : "");
        break;
    case Outcome::Refused:
        EXPECT_EQ(last.outcome, TransformResult::Outcome::Failed);
        EXPECT_EQ(ui.errors, std::vector<std::string> { "Error during encryption of " + enc });
        EXPECT_EQ(Names(box), std::set<std::string> { "crafted.QLD" });
        EXPECT_EQ(ReadFile(enc), c.file);
        break;
    case Outcome::WrongKey:
        EXPECT_EQ(last.outcome, TransformResult::Outcome::WrongKey);
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_EQ(Names(box), std::set<std::string> { "crafted.QLD" });
        EXPECT_EQ(ReadFile(enc), c.file);
        break;
    }
}

TEST_P(CraftedHeaders, DecipherToMemoryMeetsTheOutcomeAndWritesNothing)
{
    const CraftedCase& c = GetParam();
    WriteFile(enc, c.file);
    const PlainInMemory memory = core.transform.DecipherToMemory(enc);
    const bool result = memory.result.ok();
    ExpectNothingOutside();
    EXPECT_EQ(Names(box), std::set<std::string> { "crafted.QLD" });
    EXPECT_EQ(ReadFile(enc), c.file);
    EXPECT_EQ(result, c.outcome == Outcome::Restored);
    EXPECT_EQ(memory.result.wrongKey(), c.outcome == Outcome::WrongKey);
    EXPECT_EQ(ui.errors.size(), c.outcome == Outcome::Refused ? 1u : 0u);
    if (c.outcome == Outcome::Restored) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size),
                  c.file.size() > std::size_t(HeaderSize) ? Payload : "");
        EXPECT_EQ(memory.result.originalPath, box + c.restoredName);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, CraftedHeaders, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CraftedCase>& info) { return info.param.label; });

// A header may name the enciphered file itself (a twin renamed to its original's name does). Replacing "that"
// file must still leave the data somewhere: the enciphered file as it was, or the restored file.
class OwnName : public ::testing::TestWithParam<bool>
{
};

TEST_P(OwnName, ReplacingTheEncipheredFileItselfLosesNothing)
{
    const bool keepSource = GetParam();
    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core(ui);
    core.keys.SetPassword(Key);
    const std::string enc = dir / "Report.QLD";
    const std::string file = Crafted(HeaderFor("Report.QLD"), Payload);
    WriteFile(enc, file);
    ui.answers = { AnswerYes };

    core.transform.Decipher(enc, { keepSource ? SourceAfter::Kept : SourceAfter::Removed });
    ASSERT_EQ(Names(dir.path()), std::set<std::string> { "Report.QLD" }) << "the data is gone";
    const std::string left = ReadFile(enc);
    EXPECT_TRUE(left == file || left == Payload) << "neither the enciphered nor the restored bytes remain";
}

INSTANTIATE_TEST_SUITE_P(KeepOrNot, OwnName, ::testing::Bool());

// On the viewer page the copy is named "ar~te" + the original's extension and is wiped after showing; when that
// name is the enciphered file's own, the enciphered bytes must outlive the copy.
TEST(ViewerCopyName, TakingTheEncipheredFilesOwnNameKeepsTheEncipheredFile)
{
    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core(ui);
    core.keys.SetPassword(Key);
    const std::string enc = dir / "ar~te.QLP";
    const std::string file = Crafted(HeaderFor("Sea.QLP"), Payload);
    WriteFile(enc, file);

    std::string copy; // the viewer's copy, when it was shown
    try {
        const TransformResult result = core.transform.Decipher(enc, { SourceAfter::Kept, NamingContext::ViewerPage });
        if (result.ok())
            copy = FileNameOf(result.outputPath);
    } catch (const platform::FileError&) {
        // Refusing is fine; losing the file is not.
    }
    // After showing, the viewer wipes its copy; the enciphered bytes must be somewhere else.
    bool kept = false;
    for (const auto& name : Names(dir.path()))
        kept = kept || (name != copy && ReadFile(dir / name) == file);
    EXPECT_TRUE(kept) << "only the viewer's copy is left, and the viewer wipes it after showing";
}

} // namespace

// The check of enciphered files: every damage of the strong format found and named, the legacy format's
// header and length judged, files that are no enciphered files told apart, a give-up honoured, and nothing
// written anywhere.
#include "transform/FileCheck.h"

#include "transform/CipherSubsystem.h"
#include "primitives/ByteCipher.h"
#include "format/LegacyHeader.h"
#include "support/ScriptedUi.h"
#include "support/StrongDamages.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace quillock;
using namespace quillock::test;
using Outcome = CheckResult::Outcome;

namespace {

constexpr const char* Password = "s3cret pass";
const format::StrongCost LowCost { 1, 8 };

// What a write, a rename, a creation or a removal would change: the folder's own times and, for each
// entry, its inode, size and modification and change times (a change of the status time means the inode
// was written to; the access time is left out, as reading may set it).
using Snapshot = std::map<std::string, std::tuple<ino_t, off_t, long, long, long, long>>;
Snapshot Take(const std::string& folder)
{
    Snapshot shot;
    auto add = [&](const std::string& key, const std::string& path) {
        struct stat st
        {
        };
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        shot[key]
            = { st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec };
    };
    add(".", folder);
    for (const std::string& name : Names(folder))
        add(name, folder + name);
    return shot;
}

class FileCheckTest : public ::testing::Test
{
protected:
    FileCheckTest()
        : core(ui)
        , check(core.keys, ui)
    {
        ui.password = Password;
    }
    // Enciphers content as name in the given format; returns the enciphered file's path.
    std::string Make(const std::string& name, const std::string& content, format::Kind kind)
    {
        core.keys.SetPassword(Password);
        WriteFile(dir / name, content);
        const TransformResult made = core.transform.Encipher(dir / name, { SourceAfter::Removed, kind, LowCost });
        EXPECT_TRUE(made.ok());
        return made.outputPath;
    }
    CheckResult Check(const std::string& path, const char* password = Password)
    {
        core.keys.SetPassword(password);
        return check.Check(path);
    }

    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;
    FileCheck check;
};

TEST_F(FileCheckTest, EveryDamageOfAStrongFileIsFoundAndNothingIsWritten)
{
    const std::string path = Make("big.bin", PatternBytes(StrongDamageContentBytes), format::Kind::Strong);
    const std::string good = ReadFile(path);
    {
        const Snapshot before = Take(dir.path());
        const CheckResult result = Check(path);
        EXPECT_EQ(result.outcome, Outcome::Ok) << result.reason;
        EXPECT_EQ(Take(dir.path()), before);
        EXPECT_GT(ui.Count("advance"), 0) << "the check shows its progress";
        EXPECT_EQ(Check(path, "another password").outcome, Outcome::WrongKey);
    }
    for (const StrongDamage& c : StrongDamages()) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.damage(good));
        const Snapshot before = Take(dir.path());
        const CheckResult result = Check(path);
        if (c.wrongKey) {
            EXPECT_EQ(result.outcome, Outcome::WrongKey);
        } else {
            EXPECT_EQ(result.outcome, Outcome::Damaged);
            EXPECT_FALSE(result.reason.empty());
        }
        EXPECT_EQ(Take(dir.path()), before) << "nothing written, renamed, created or removed";
        EXPECT_EQ(ReadFile(path), c.damage(good));
    }
    EXPECT_TRUE(ui.problems.empty()) << "no error box: the result says it";
}

TEST_F(FileCheckTest, TheReasonNamesWhereAStrongFileIsDamaged)
{
    const std::string path = Make("big.bin", PatternBytes(StrongDamageContentBytes), format::Kind::Strong);
    const std::string good = ReadFile(path);
    const std::map<std::string, std::string> expected {
        { "chunk body", "chunk 1 was changed, moved or cut" },
        { "a chunk appended", "chunk 3 was changed, moved or cut" },
        { "header only", "it is cut short" },
        { "version byte", "it was made in a version of the strong format that this program cannot read" },
    };
    for (const StrongDamage& c : StrongDamages()) {
        if (!expected.count(c.what))
            continue;
        SCOPED_TRACE(c.what);
        WriteFile(path, c.damage(good));
        EXPECT_EQ(Check(path).reason, expected.at(c.what));
    }
}

// The legacy format's header enciphered with the key, carrying any text, then the body.
std::string CraftedLegacy(const std::string& headerText, const std::string& body)
{
    ByteCipher cipher;
    cipher.SetKey(Password);
    cipher.ComputeKeySeed();
    std::string header = headerText;
    header.resize(HeaderSize, '~');
    cipher.TextToBuffer(header);
    cipher.EncipherBuffer(HeaderSize);
    std::string body2 = body;
    cipher.EncipherRuns(reinterpret_cast<std::uint8_t*>(body2.data()), body2.size());
    return cipher.BufferToText(HeaderSize) + body2;
}

TEST_F(FileCheckTest, ALegacyFileIsJudgedByItsHeaderAndItsLength)
{
    const std::string path = Make("notes.txt", PatternBytes(10000), format::Kind::Legacy);
    const std::string good = ReadFile(path);
    ASSERT_EQ(good.size(), 10000u + HeaderSize);
    struct Case
    {
        const char* what;
        std::string file;
        const char* password;
        Outcome outcome;
        std::string reason;
    };
    const std::string tooShort = "it is shorter than a header (255 bytes)";
    const std::string notPlain = "the name it carries is not a plain file name";
    const Case cases[] = {
        { "good", good, Password, Outcome::Ok, "" },
        { "another password", good, "another password", Outcome::WrongKey, "" },
        // A byte of the key in the header ("notes.txt|" comes first); a changed name cannot be seen.
        { "header's key changed", good.substr(0, 12) + char(good[12] ^ 0x55) + good.substr(13), Password,
          Outcome::WrongKey, "" },
        { "cut inside the header", good.substr(0, HeaderSize - 1), Password, Outcome::Damaged, tooShort },
        { "empty", "", Password, Outcome::Damaged, tooShort },
        { "header alone: an empty original", good.substr(0, HeaderSize), Password, Outcome::Ok, "" },
        // The format carries no length and no checksum of its body: a body cut or extended still opens,
        // and only the header can be judged.
        { "body cut short", good.substr(0, HeaderSize + 100), Password, Outcome::Ok, "" },
        { "bytes appended", good + "more", Password, Outcome::Ok, "" },
        { "a name with a slash", CraftedLegacy(std::string("../x|") + Password + "\\", "body"), Password,
          Outcome::Damaged, notPlain },
        { "an empty name", CraftedLegacy(std::string("|") + Password + "\\", "body"), Password, Outcome::Damaged,
          notPlain },
        { "the name ..", CraftedLegacy(std::string("..|") + Password + "\\", "body"), Password, Outcome::Damaged,
          notPlain },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.file);
        const Snapshot before = Take(dir.path());
        const CheckResult result = Check(path, c.password);
        EXPECT_EQ(result.outcome, c.outcome) << result.reason;
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(Take(dir.path()), before);
    }
}

TEST_F(FileCheckTest, WhatIsNoEncipheredFileIsNotCheckedAndSaysWhy)
{
    const std::string strong = Make("a.bin", "strong", format::Kind::Strong);
    const std::string plain = dir / "plain.txt";
    WriteFile(plain, ReadFile(strong)); // even an enciphered body under another name is not taken
    ASSERT_EQ(mkdir((dir / "folder.QLD").c_str(), 0700), 0);
    ASSERT_EQ(symlink(strong.c_str(), (dir / "link.QLD").c_str()), 0);
    WriteFile(dir / "locked.QLD", ReadFile(strong));
    platform::File held = platform::File::OpenAt(platform::Folder::Open(dir.path()), "locked.QLD",
                                                 platform::Access::ReadWrite, platform::Lock::Exclusive);
    struct Case
    {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        { plain, "not an enciphered file (its name does not end in .QLP or .QLD)" },
        { dir / "missing.QLD", "Cannot open: No such file or directory" },
        { dir / "folder.QLD", "not a regular file" },
        { dir / "link.QLD", "it is a symbolic link, which is never followed" },
        { dir / "locked.QLD", "another run of the program is using it" },
        { dir / "gone/a.QLD", "Cannot open folder: No such file or directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Snapshot before = Take(dir.path());
        const CheckResult result = Check(c.path);
        EXPECT_EQ(result.outcome, Outcome::NotChecked);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(Take(dir.path()), before);
    }
    EXPECT_EQ(Check(dir / "A.qld").reason, "Cannot open: No such file or directory") << "any letter case";
}

// A read that fails, or bytes appended as the check reaches the end: the file is not called ok.
TEST_F(FileCheckTest, AFileThatChangesOrCannotBeReadMeanwhileIsNotChecked)
{
    for (format::Kind kind : { format::Kind::Legacy, format::Kind::Strong }) {
        SCOPED_TRACE(kind == format::Kind::Legacy ? "legacy" : "strong");
        const std::string path = Make("grows.bin", PatternBytes(100000), kind);
        platform::SetFaultHook([&](platform::FaultPoint point, const std::string& at) {
            return point == platform::FaultPoint::ReadEnd && at == path ? EIO : 0;
        });
        const CheckResult failed = Check(path);
        platform::SetFaultHook({});
        EXPECT_EQ(failed.outcome, Outcome::NotChecked);
        EXPECT_EQ(failed.reason, "Cannot read: Input/output error");
        bool appended = false;
        platform::SetFaultHook([&](platform::FaultPoint point, const std::string& at) {
            if (point == platform::FaultPoint::ReadEnd && at == path && !appended) {
                appended = true;
                const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
                EXPECT_EQ(write(fd, "late", 4), 4);
                close(fd);
            }
            return 0;
        });
        const CheckResult grown = Check(path);
        EXPECT_TRUE(appended);
        if (kind == format::Kind::Legacy) {
            EXPECT_EQ(grown.outcome, Outcome::NotChecked);
            EXPECT_EQ(grown.reason, "it changed while it was checked");
        } else {
            // The strong format's end is checked on every read after the last chunk: what comes after it is
            // seen as it is read.
            EXPECT_EQ(grown.outcome, Outcome::Damaged);
            EXPECT_EQ(grown.reason, "it goes on after its last chunk");
        }

        platform::SetFaultHook({});
        std::remove(path.c_str());
    }
}

TEST_F(FileCheckTest, AGiveUpEndsTheCheckOfTheFileInHand)
{
    const std::string path = Make("big.bin", PatternBytes(StrongDamageContentBytes), format::Kind::Strong);
    ui.events.clear();
    ui.abandonAfterAdvances = 1;
    EXPECT_EQ(Check(path).outcome, Outcome::Abandoned);
    EXPECT_EQ(ui.Count("finished"), 1) << "the file's progress is closed";
}

} // namespace

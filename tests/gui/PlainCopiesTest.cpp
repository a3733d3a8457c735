// The launcher's list of plain copies: what it shows while a program has a copy, the copy enciphered
// again when the program ends, Wipe, and the list kept over a restart. The program is a stand-in here;
// at the end a real one, started through a sandboxed desktop, edits the copy and exits.
#include "viewer/PlainCopies.h"

#include "ModalDriver.h"
#include "ScriptedLauncherHost.h"
#include "app/WindowFrame.h"
#include "batchpage/BatchPage.h"
#include "viewer/LauncherPage.h"
#include "viewer/ViewerPage.h"
#include "app/MainWindow.h"
#include "transform/CipherSubsystem.h"
#include "dialogs/EncryptionPasswordDialog.h"
#include "dialogs/QuestionDialog.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/qt/NativePath.h"
#include "support/LauncherFakes.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "support/ProgramSettings.h"
#include "viewer/KeyLifetime.h"
#include "viewer/SecureLauncher.h"
#include "widgets/BlinkLabel.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FlatGauge.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>

namespace quillock {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Passed together with the kind on every SetEncipherFormat call here, for Legacy as well as
// Strong.
const format::StrongCost LowCost { 1, 8 }; // the lowest cost keeps the tests quick

// The launcher's host with "Keep encrypted files" ticked unless a test says otherwise.
struct CopiesHost : test::ScriptedLauncherHost
{
    // Assigning a new CopiesHost to the fixture's host therefore ticks the box again, besides
    // dropping the recorded questions, boxes and leftover answers.
    CopiesHost() { checkKeep = true; }
};

// Reads the format from the file's first bytes, not from its name. substr gives what there is when
// the file is shorter than SniffSize, so the length handed on is head.size(), not SniffSize.
format::Kind KindOnDisk(const std::string& path)
{
    const std::string head = ReadFile(path).substr(0, format::SniffSize);
    return format::Sniff(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
}

class PlainCopiesTest : public ::testing::Test
{
protected:
    PlainCopiesTest()
        : core(ui)
        , life(core.keys, { &gaugeKey, &gaugeKey2, &butKeyOff, &butKeyOff2 })
    {
        test::ClearProgramSettings();
        core.runs.SetDefaultFormat(format::Kind::Legacy, LowCost); // Encrypt again takes the runs' cost
        for (QWidget* w : std::initializer_list<QWidget*> { &gaugeKey, &gaugeKey2, &butKeyOff, &butKeyOff2 })
            w->hide();
        copies = std::make_unique<PlainCopies>(core, life, host);
        copies->programRuns = [this](long pid) { return pid == runningPid; };
        launcher = std::make_unique<SecureLauncher>(core, life, host, host);
        launcher->SetPlainCopies(copies.get());
        launcher->findProgram = editor.ByPath();
        launcher->findProgramForHead = editor.ByHead();
        starter.outcome = test::LaunchRecorder::Started(4242);
        launcher->launch = starter.Starter();
    }
    ~PlainCopiesTest() override { test::ClearProgramSettings(); }

    std::string MakeQld(const std::string& name, const std::string& contents, format::Kind kind)
    {
        WriteFile(dir / name, contents);
        core.keys.SetPassword("secret1");
        const TransformResult made = core.transform.Encipher(dir / name, { SourceAfter::Removed, kind, LowCost });
        EXPECT_TRUE(made.ok());
        return made.outputPath;
    }
    // Opens the .QLD through the launcher: restored beside it, "started", listed.
    void Launch(const std::string& qld)
    {
        host.answers.push_back(AnswerYes);
        launcher->LaunchEncryptedFile(qld);
        EXPECT_EQ(host.questions.size(), 1); // "Open X with editor"
        host.questions.clear();
    }
    std::string Restore(const std::string& qld)
    {
        const TransformResult r = core.transform.Decipher(qld, { SourceAfter::Kept, NamingContext::Launcher });
        EXPECT_TRUE(r.ok()) << r.reason;
        return r.outputPath;
    }
    PlainCopies::State StateOfFirst() const { return PlainCopies::StateOf(copies->Copies().at(0)); }
    // Quit, and start again from the list in the settings.
    void Quit()
    {
        launcher->SetPlainCopies(nullptr);
        copies.reset();
    }
    void Start()
    {
        copies = std::make_unique<PlainCopies>(core, life, host);
        copies->programRuns = [this](long pid) { return pid == runningPid; };
        launcher->SetPlainCopies(copies.get());
        copies->Load();
    }
    void Fresh()
    {
        Quit();
        test::ClearProgramSettings();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = CopiesHost {};
        Start();
    }
    // Another file takes the name (it is made first, so it cannot reuse the old inode).
    void PutAnotherFile(const std::string& path, const std::string& contents, bool sameTime = false)
    {
        const std::string made = dir / "another.tmp";
        WriteFile(made, contents);
        if (sameTime)
            std::filesystem::last_write_time(made, std::filesystem::last_write_time(path));
        std::filesystem::rename(made, path);
    }

    TempDir dir;
    test::ScriptedUi ui;
    CipherSubsystem core;
    widgets::FlatGauge gaugeKey, gaugeKey2;
    QWidget butKeyOff, butKeyOff2;
    KeyLifetime life;
    CopiesHost host;
    test::ProgramFinder editor { "editor", "Editor" };
    test::LaunchRecorder starter;
    std::unique_ptr<PlainCopies> copies;
    std::unique_ptr<SecureLauncher> launcher;
    // The one pid that programRuns reports as alive.
    long runningPid = 4242;
};

TEST_F(PlainCopiesTest, AChangedCopyIsEncipheredAgainInItsFormatWhenItsProgramEnds)
{
    const struct
    {
        const char* what;
        format::Kind kind;
        bool keep; // the .QLD stayed beside the copy
    } cases[] = {
        { "legacy, kept", format::Kind::Legacy, true },
        { "strong, kept", format::Kind::Strong, true },
        { "legacy, deleted at launch", format::Kind::Legacy, false },
        { "strong, deleted at launch", format::Kind::Strong, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = CopiesHost {};
        host.checkKeep = c.keep;
        runningPid = 4242;
        const std::string qld = MakeQld("Report.odt", "first draft", c.kind);
        const std::string oldBytes = ReadFile(qld);
        core.keys.EmptyKey();
        const std::string plain = dir / "Report.odt";

        Launch(qld);
        ASSERT_EQ(copies->Copies().size(), 1u);
        EXPECT_EQ(copies->Copies()[0].plainPath, plain);
        EXPECT_EQ(StateOfFirst(), PlainCopies::State::Open);
        EXPECT_FALSE(copies->Copies()[0].changed);

        WriteFile(plain, "second draft, longer");
        // QTRY_* only returns from the test when it times out; an assertion fails it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return copies->Copies()[0].changed; }, test::EventWaitMs));
        EXPECT_EQ(StateOfFirst(), PlainCopies::State::Open);
        EXPECT_EQ(Exists(qld), c.keep);

        std::vector<std::string> seenAtReplace;
        copies->beforeReplace = [&](const std::string& made, const std::string& old) {
            // The new file is complete before the old one goes.
            seenAtReplace = { made, old, ReadFile(old) == oldBytes ? "old intact" : "old changed",
                              Exists(made) ? "new there" : "new missing", Exists(plain) ? "plain there" : "wiped" };
        };
        host.answers = { AnswerYes };
        runningPid = 0; // the program ends
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.questions.size() == 1; }, test::EventWaitMs));
        EXPECT_EQ(host.questions[0],
                  c.keep ? "Report.odt was changed. Encrypt it again, replacing Report.QLD?"
                         : "Report.odt was changed. Encrypt it again?");
        EXPECT_TRUE(copies->Copies().empty());
        EXPECT_FALSE(Exists(plain));
        EXPECT_EQ(test::Names(dir.path()), std::set<std::string> { "Report.QLD" });
        if (c.keep)
            EXPECT_EQ(seenAtReplace,
                      (std::vector<std::string> { dir / "Report~1.QLD", qld, "old intact", "new there", "wiped" }));
        else
            EXPECT_TRUE(seenAtReplace.empty());
        EXPECT_EQ(KindOnDisk(qld), c.kind);
        EXPECT_EQ(ReadFile(Restore(qld)), "second draft, longer");
        EXPECT_EQ(host.passwordDialogs, 1); // the key in hand served
        EXPECT_TRUE(host.fileErrors.isEmpty());
    }
}

// A wipe of the copy that fails after it overwrote it (here at its sync), by Wipe or by Encrypt again once the new
// file is durable, leaves the copy listed for Wipe, but it is never enciphered again: neither offered when its
// program ends nor by Encrypt again, which would replace the enciphered file with the overwritten bytes. An Encrypt
// again that fails before the copy is touched leaves it as it was, to be enciphered again.
TEST_F(PlainCopiesTest, ACopyWhoseWipeFailedIsNeverEncipheredAgain)
{
    const struct
    {
        const char* what;
        std::function<bool(PlainCopies&)> act;
        platform::FaultPoint fault;
        bool overwritten;
    } cases[] = {
        { "Wipe", [](PlainCopies& c) { return c.Wipe(0); }, platform::FaultPoint::Sync, true },
        { "Encrypt again", [](PlainCopies& c) { return c.EncipherAgain(0); }, platform::FaultPoint::Sync, true },
        { "Encrypt again failing before its wipe", [](PlainCopies& c) { return c.EncipherAgain(0); },
          platform::FaultPoint::Link, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = CopiesHost {};
        ui.problems.clear();
        runningPid = 4242;
        const std::string qld = MakeQld("Report.odt", "first draft", format::Kind::Legacy);
        const std::string oldBytes = ReadFile(qld);
        const std::string plain = dir / "Report.odt";
        Launch(qld);
        ASSERT_EQ(copies->Copies().size(), 1u);

        // The copy's own sync, or the naming of the new enciphered file.
        const platform::FaultPoint fault = c.fault;
        platform::SetFaultHook([plain, fault](platform::FaultPoint point, const std::string& path) {
            return point == fault && (fault != platform::FaultPoint::Sync || path == plain) ? EIO : 0;
        });
        EXPECT_FALSE(c.act(*copies));
        platform::SetFaultHook(nullptr);
        ASSERT_EQ(host.fileErrors.size() + ui.problems.size(), 1u) << "the failure is told";
        ASSERT_TRUE(Exists(plain));
        EXPECT_EQ(ReadFile(plain) != "first draft", c.overwritten);
        ASSERT_EQ(copies->Copies().size(), 1u);
        EXPECT_EQ(copies->Copies()[0].wipeUnfinished, c.overwritten);

        host.answers = { AnswerYes };
        runningPid = 0; // the program ends
        ASSERT_TRUE(QTest::qWaitFor([&] { return !copies->Copies()[0].open; }, test::EventWaitMs));
        QTest::qWait(200); // what the watch still had to tell
        EXPECT_TRUE(host.questions.isEmpty()) << host.questions.join('|').toStdString();
        EXPECT_TRUE(ReadFile(qld) == oldBytes) << "the enciphered file was replaced";
        ASSERT_EQ(copies->Copies().size(), 1u) << "listed still";

        host.fileErrors.clear();
        if (c.overwritten) {
            EXPECT_FALSE(copies->EncipherAgain(0));
            EXPECT_EQ(host.fileErrors, QStringList { "Report.odt was not encrypted again: a wipe of it did not finish, "
                                                     "so it may hold overwritten bytes. Wipe it." });
            EXPECT_TRUE(ReadFile(qld) == oldBytes) << "the enciphered file was replaced";
            {
                PlainCopies next(core, life, host); // as the next start lists it
                next.Load();
                ASSERT_EQ(next.Copies().size(), 1u);
                EXPECT_TRUE(next.Copies()[0].wipeUnfinished);
            }
            host.answers = { AnswerYes }; // it changed since it was restored: wipe it anyway
            EXPECT_TRUE(copies->Wipe(0));
            EXPECT_FALSE(Exists(plain));
        } else {
            EXPECT_TRUE(copies->EncipherAgain(0));
            EXPECT_FALSE(Exists(plain));
            EXPECT_EQ(ReadFile(Restore(qld)), "first draft");
        }
        EXPECT_TRUE(copies->Copies().empty());
    }
}

// Encrypt again in a folder that tests/fuse/power_cut.sh gives (QUILLOCK_ENCRYPT_AGAIN_FOLDER, on its recording
// FUSE file system): every .QLD there opened through the launcher with the password "secret1", its copy changed
// and kept in QUILLOCK_ENCRYPT_AGAIN_COPIES (for the proof's manifest), a file ".encrypt-again" made to mark where
// Encrypt again begins, then each copy enciphered again. The proof then cuts the power at every sync of that.
TEST_F(PlainCopiesTest, EncryptAgainInTheFolderOfAPowerCutProof)
{
    const char* folder = std::getenv("QUILLOCK_ENCRYPT_AGAIN_FOLDER");
    const char* keptCopies = std::getenv("QUILLOCK_ENCRYPT_AGAIN_COPIES");
    if (!folder || !keptCopies)
        GTEST_SKIP() << "run by tests/fuse/power_cut.sh";
    std::vector<std::string> qlds;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".QLD")
            qlds.push_back(entry.path().string());
    std::sort(qlds.begin(), qlds.end());
    ASSERT_FALSE(qlds.empty());
    for (const std::string& qld : qlds)
        Launch(qld);
    ASSERT_EQ(copies->Copies().size(), qlds.size());
    // Changed and saved as a careful program saves (synced, a FUSE file system takes no global sync), so that what
    // a cut may lose is the launcher's alone.
    for (const auto& copy : copies->Copies()) {
        const std::string changed = ReadFile(copy.plainPath) + " changed by its program";
        WriteFile(copy.plainPath, changed);
        platform::File::Open(copy.plainPath, platform::Access::ReadWrite).Sync();
        WriteFile(std::string(keptCopies) + "/" + std::filesystem::path(copy.plainPath).filename().string(), changed);
    }
    WriteFile(std::string(folder) + "/.encrypt-again", "");
    platform::File::Open(std::string(folder) + "/.encrypt-again", platform::Access::Read).Sync();
    platform::Folder::Open(std::string(folder) + "/").Sync();
    while (!copies->Copies().empty())
        ASSERT_TRUE(copies->EncipherAgain(0));
    EXPECT_TRUE(host.fileErrors.isEmpty());
}

// The program still counts as running here: EncipherAgain, called directly, does not wait for it
// to end.
TEST_F(PlainCopiesTest, EncipherAgainWithNoKeyAsksWithTheEncryptionBox)
{
    const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
    core.keys.EmptyKey();
    Launch(qld);
    EXPECT_EQ(host.passwordDialogs, 1); // the launch's decryption box
    WriteFile(dir / "a.txt", "two");
    core.keys.EmptyKey(); // the key's life ended meanwhile

    // An empty encryptionPassword is how the scripted host plays a cancelled box.
    host.encryptionPassword.clear(); // cancelled: nothing happens
    EXPECT_FALSE(copies->EncipherAgain(0));
    EXPECT_EQ(copies->Copies().size(), 1u);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "two");

    host.encryptionPassword = "secret1";
    EXPECT_TRUE(copies->EncipherAgain(0));
    // One box for the cancelled try and one for the confirmed try.
    EXPECT_EQ(host.encryptionDialogs, 2);
    EXPECT_EQ(host.passwordDialogs, 1) << "never the one-entry box";
    EXPECT_TRUE(host.questions.isEmpty()) << "the password opens the old file: nothing to ask";
    EXPECT_TRUE(copies->Copies().empty());
    EXPECT_EQ(ReadFile(Restore(qld)), "two");
}

// The old .QLD serves as a check on the typed password: if the password does not open it, the user
// may have mistyped, and replacing the file would leave the contents under a password nobody
// knows. Any answer but yes must leave both files and the entry as they were.
TEST_F(PlainCopiesTest, APasswordThatDoesNotOpenTheOldFileIsQuestionedFirst)
{
    const struct
    {
        const char* what;
        format::Kind kind;
        int answer;
    } cases[] = {
        { "legacy, no", format::Kind::Legacy, AnswerNo },   { "legacy, closed", format::Kind::Legacy, AnswerCancel },
        { "legacy, yes", format::Kind::Legacy, AnswerYes }, { "strong, no", format::Kind::Strong, AnswerNo },
        { "strong, yes", format::Kind::Strong, AnswerYes },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = CopiesHost {};
        // The no and closed cases leave their entry listed. A new object without Load starts
        // empty, so index 0 is this case's copy.
        copies = std::make_unique<PlainCopies>(core, life, host);
        // Must follow directly, because the launcher still holds the address of the object just
        // destroyed.
        launcher->SetPlainCopies(copies.get());
        const std::string qld = MakeQld("a.txt", "one", c.kind);
        const std::string oldBytes = ReadFile(qld);
        Launch(qld);
        WriteFile(dir / "a.txt", "two");
        // The launch left the right key in hand; it has to go, or no box would ask and "secret2"
        // would never be used.
        core.keys.EmptyKey();
        host.encryptionPassword = "secret2"; // typed the same twice, but not the file's password
        host.answers = { c.answer };

        const bool done = copies->EncipherAgain(0);

        EXPECT_EQ(host.questions,
                  QStringList { "The password does not open a.QLD, which a.txt came from. Encrypt a.txt under this "
                                "password anyway, replacing a.QLD?" });
        EXPECT_EQ(done, c.answer == AnswerYes);
        if (c.answer != AnswerYes) {
            EXPECT_EQ(ReadFile(qld), oldBytes);
            EXPECT_EQ(ReadFile(dir / "a.txt"), "two");
            EXPECT_EQ(test::Names(dir.path()), (std::set<std::string> { "a.QLD", "a.txt" }));
            EXPECT_EQ(copies->Copies().size(), 1u);
            EXPECT_FALSE(core.keys.HasKey()) << "the next try asks for the password again";
        } else {
            EXPECT_EQ(test::Names(dir.path()), std::set<std::string> { "a.QLD" });
            EXPECT_EQ(KindOnDisk(qld), c.kind);
            // Restoring with "secret2" shows that the replaced file is now under the new password,
            // not the old one.
            core.keys.SetPassword("secret2");
            EXPECT_EQ(ReadFile(Restore(qld)), "two");
        }
        EXPECT_TRUE(host.fileErrors.isEmpty());
    }
}

// Guards against a choice made for one run leaking into another through the shared core: the
// ticked box belongs to the Encrypt run, while EncipherAgain decides for itself what becomes of
// the plain copy.
TEST_F(PlainCopiesTest, KeepOriginalsTickedInAnEncryptBoxDoesNotKeepTheCopyAtEncryptAgain)
{
    const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
    Launch(qld);
    WriteFile(dir / "a.txt", "two");
    // An Encrypt run of the same core, its box confirmed with "Keep original files" ticked.
    WriteFile(dir / "other.txt", "other");
    // The run asks through ui, not through host, so its password and tick are scripted there.
    ui.password = "secret1";
    ui.keepOriginalsAnswer = true;
    EXPECT_EQ(core.runs.Run(RunKind::Encrypt, { WorkItem(dir / "other.txt") }).succeeded, 1);
    EXPECT_EQ(ReadFile(dir / "other.txt"), "other") << "kept, as ticked";

    // With a key in hand EncipherAgain opens no box, so the earlier tick is the only choice that
    // could reach it.
    core.keys.SetPassword("secret1");
    EXPECT_TRUE(copies->EncipherAgain(0));
    EXPECT_FALSE(Exists(dir / "a.txt")) << "Encrypt again always wipes the plain copy";
    EXPECT_TRUE(copies->Copies().empty());
    EXPECT_EQ(ReadFile(Restore(qld)), "two");
}

// Makes flushing the new file to disk fail and checks that neither the old .QLD nor the plain copy
// is touched before the new file is sure to last.
TEST_F(PlainCopiesTest, TheOldFileStaysWhenTheNewOneCannotBeMade)
{
    const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
    const std::string oldBytes = ReadFile(qld);
    Launch(qld);
    WriteFile(dir / "a.txt", "two");
    bool replaced = false;
    copies->beforeReplace = [&](const std::string&, const std::string&) { replaced = true; };
    // The new file never becomes durable.
    platform::SetFaultHook(
        [](platform::FaultPoint point, const std::string&) { return point == platform::FaultPoint::Sync ? EIO : 0; });
    const bool done = copies->EncipherAgain(0);
    // The hook applies to all file work in the process, so it is taken out before anything else,
    // including the fixture's cleanup, touches the disk.
    platform::SetFaultHook(nullptr);

    EXPECT_FALSE(done);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(ReadFile(qld), oldBytes);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "two");
    // The half-made file, which would be a~1.QLD, is cleaned up as well.
    EXPECT_EQ(test::Names(dir.path()), (std::set<std::string> { "a.QLD", "a.txt" }));
    // The copy stays listed, so the user can try again.
    ASSERT_EQ(copies->Copies().size(), 1u);
}

// The cases share one PlainCopies object. The last one refuses the wipe and so leaves its entry in
// the list; a case added after it would find that old entry at index 0.
TEST_F(PlainCopiesTest, WipeRemovesTheCopyAndAsksFirstWhenItChanged)
{
    const struct
    {
        const char* what;
        bool change;
        int answer; // to "wiping loses the changes"
        bool wiped;
        int questions;
    } cases[] = {
        { "unchanged: no question", false, AnswerCancel, true, 0 },
        { "changed, yes", true, AnswerYes, true, 1 },
        { "changed, no", true, AnswerNo, false, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = CopiesHost {};
        const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
        Launch(qld);
        if (c.change)
            WriteFile(dir / "a.txt", "changed");
        runningPid = 0;
        // Checks at once instead of waiting for the list's own check. For a changed copy this
        // brings up the offer to encipher it again.
        copies->CheckPrograms();
        host.questions.clear(); // the offer to encipher it again was declined (no answer scripted)
        EXPECT_EQ(StateOfFirst(), c.change ? PlainCopies::State::Changed : PlainCopies::State::Unchanged);

        // The unchanged case scripts a cancel on purpose: if a question did come, the copy would
        // not be wiped and the case would fail.
        host.answers = { c.answer };
        EXPECT_EQ(copies->Wipe(0), c.wiped);

        EXPECT_EQ(host.questions.size(), c.questions);
        EXPECT_EQ(Exists(dir / "a.txt"), !c.wiped);
        EXPECT_EQ(copies->Copies().size(), c.wiped ? 0u : 1u);
        EXPECT_TRUE(Exists(qld));
        // The next case launches with pid 4242 again, and that program has to count as running.
        runningPid = 4242;
    }
}

TEST_F(PlainCopiesTest, TheListOutlivesTheSessionAndHoldsNoContents)
{
    const std::string kept = MakeQld("kept.txt", "kept secret", format::Kind::Strong);
    const std::string gone = MakeQld("gone.txt", "gone secret", format::Kind::Legacy);
    Launch(kept);
    Launch(gone);
    WriteFile(dir / "kept.txt", "kept secret, edited");
    ASSERT_EQ(copies->Copies().size(), 2u);
    EXPECT_TRUE(copies->LeftOnDiskText().contains(FromNativePath(dir / "kept.txt")));

    // Quit; meanwhile one copy is removed by hand.
    launcher.reset();
    copies.reset();
    std::filesystem::remove(dir / "gone.txt");
    QFile conf(test::ProgramSettings().fileName());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray saved = conf.readAll();
    EXPECT_FALSE(saved.contains("secret"));
    EXPECT_TRUE(saved.contains("kept.txt"));

    PlainCopies next(core, life, host);
    next.Load();

    ASSERT_EQ(next.Copies().size(), 1u);
    const PlainCopies::Copy& copy = next.Copies()[0];
    EXPECT_EQ(copy.plainPath, dir / "kept.txt");
    EXPECT_EQ(copy.encipheredPath, kept);
    EXPECT_EQ(copy.kind, format::Kind::Strong);
    EXPECT_EQ(PlainCopies::StateOf(copy), PlainCopies::State::Changed);
    // Both actions work on a copy from the earlier session.
    core.runs.SetDefaultFormat(format::Kind::Legacy, LowCost);
    EXPECT_TRUE(next.EncipherAgain(0));
    EXPECT_EQ(KindOnDisk(kept), format::Kind::Strong);
    EXPECT_EQ(ReadFile(Restore(kept)), "kept secret, edited");
    EXPECT_TRUE(next.Copies().empty());
    EXPECT_TRUE(next.LeftOnDiskText().isEmpty());
}

// A program that saves by writing a new file and renaming it over the copy: the file it saved is the copy.
TEST_F(PlainCopiesTest, AProgramSavingByARenameStillHasItsCopyEncipheredAgain)
{
    for (bool seenBeforeTheEnd : { true, false }) {
        SCOPED_TRACE(seenBeforeTheEnd ? "the watcher told first" : "the program ended first");
        Fresh();
        runningPid = 4242;
        const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
        Launch(qld);
        PutAnotherFile(dir / "a.txt", "saved by rename");
        if (seenBeforeTheEnd)
            ASSERT_TRUE(QTest::qWaitFor([&] { return copies->Copies()[0].changed; }, test::EventWaitMs));
        host.answers = { AnswerYes };
        runningPid = 0;
        copies->CheckPrograms();

        EXPECT_EQ(host.questions, QStringList { "a.txt was changed. Encrypt it again, replacing a.QLD?" });
        EXPECT_TRUE(copies->Copies().empty());
        EXPECT_EQ(test::Names(dir.path()), std::set<std::string> { "a.QLD" });
        EXPECT_EQ(ReadFile(Restore(qld)), "saved by rename");
        EXPECT_TRUE(host.fileErrors.isEmpty());
    }
}

// Whatever took the name between two sessions may be the user's own file, so neither action may
// touch it. All that is offered is to drop the entry.
TEST_F(PlainCopiesTest, AListedNameThatNowHoldsAnotherFileIsNeitherWipedNorEncrypted)
{
    const struct
    {
        const char* what;
        bool link; // a symbolic link now, else another file of the same size and time
        bool encrypt; // else Wipe
        int answer; // to "take it off the list"
        const char* question;
    } cases[] = {
        { "other file, wipe", false, false, AnswerNo,
          "a.txt was not wiped: another file now has its name, so it is not the plain copy that was restored. "
          "Take it off the list? (The file stays as it is.)" },
        { "other file, encrypt", false, true, AnswerYes,
          "a.txt was not encrypted: another file now has its name, so it is not the plain copy that was "
          "restored. Take it off the list? (The file stays as it is.)" },
        { "link, wipe", true, false, AnswerYes,
          "a.txt was not wiped: it is a symbolic link now, so it is not the plain copy that was restored. Take "
          "it off the list? (The file stays as it is.)" },
        { "link, encrypt", true, true, AnswerCancel,
          "a.txt was not encrypted: it is a symbolic link now, so it is not the plain copy that was restored. "
          "Take it off the list? (The file stays as it is.)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
        const std::string plain = dir / "a.txt";
        Launch(qld);
        // The swap is made while no list exists, so neither a watcher nor a running program can
        // account for the new file.
        Quit();
        if (c.link) {
            WriteFile(dir / "elsewhere.txt", "one");
            std::filesystem::remove(plain);
            // The relative target is looked up from the link's own directory, so it leads to the
            // elsewhere.txt beside it.
            std::filesystem::create_symlink("elsewhere.txt", plain);
        } else {
            // Same length and same time as the restored copy, so only its identity gives it away.
            PutAnotherFile(plain, "uno", true);
        }
        Start();
        ASSERT_EQ(copies->Copies().size(), 1u);
        // The state looks at size and time, so it does not reveal the swap; the two actions have
        // to check the identity themselves. Nor is the reloaded entry Open, although runningPid is
        // still 4242.
        if (!c.link)
            EXPECT_EQ(StateOfFirst(), PlainCopies::State::Unchanged) << "size and time as restored";
        const std::string oldBytes = ReadFile(qld);
        const std::set<std::string> names = test::Names(dir.path());
        host.questions.clear();
        host.answers = { c.answer };

        // False in every case, even after a yes: the result says whether the copy was wiped or
        // enciphered, not whether the entry left the list.
        EXPECT_FALSE(c.encrypt ? copies->EncipherAgain(0) : copies->Wipe(0));

        EXPECT_EQ(host.questions, QStringList { c.question });
        EXPECT_EQ(test::Names(dir.path()), names);
        EXPECT_EQ(std::filesystem::is_symlink(plain), c.link);
        // Reading goes through the link, so "one" shows that the link's target is unharmed too.
        EXPECT_EQ(ReadFile(plain), c.link ? "one" : "uno");
        EXPECT_EQ(ReadFile(qld), oldBytes);
        EXPECT_EQ(copies->Copies().size(), c.answer == AnswerYes ? 0u : 1u);
        EXPECT_TRUE(host.fileErrors.isEmpty());
    }
}

// The counterpart for the .QLD: if its name now holds something else, that is left alone and the
// new file keeps its numbered name, with a notice instead of a question.
TEST_F(PlainCopiesTest, AnOldFileNameThatNowHoldsAnotherFileIsNotReplaced)
{
    const struct
    {
        const char* what;
        int how; // 0 another file before Encrypt again, 1 at the last moment, 2 a symbolic link
        const char* why;
    } cases[] = {
        { "another file", 0, "another file now has its name" },
        { "another file at the last moment", 1, "another file now has its name" },
        { "a symbolic link", 2, "it is a symbolic link now" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
        Launch(qld);
        WriteFile(dir / "a.txt", "two");
        // Launch clears only the questions, so any notice from it would spoil the comparison
        // below.
        host.infos.clear();
        const auto replace = [&] {
            if (c.how == 2) {
                // The original .QLD lives on under another name and the link leads to it, so the
                // contents are still right. Being a link is reason enough not to replace it.
                std::filesystem::rename(qld, dir / "elsewhere.QLD");
                std::filesystem::create_symlink("elsewhere.QLD", qld);
            } else {
                PutAnotherFile(qld, "not mine");
            }
        };
        // In the last-moment case the swap happens inside beforeReplace, when the new file is
        // already made. It is caught only if the old file's identity is checked again after that
        // hook.
        if (c.how != 1)
            replace();
        else
            copies->beforeReplace = [&](const std::string&, const std::string&) { replace(); };

        // True, because the copy was enciphered and wiped; that the old .QLD was not replaced does
        // not make it a failure.
        EXPECT_TRUE(copies->EncipherAgain(0));

        EXPECT_TRUE(host.questions.isEmpty());
        EXPECT_EQ(host.infos,
                  QStringList { QString("a.QLD was not replaced: %1. The plain copy was encrypted as "
                                        "a~1.QLD.")
                                    .arg(c.why) });
        EXPECT_FALSE(Exists(dir / "a.txt"));
        EXPECT_EQ(std::filesystem::is_symlink(qld), c.how == 2);
        if (c.how != 2)
            EXPECT_EQ(ReadFile(qld), "not mine");
        EXPECT_EQ(ReadFile(Restore(dir / "a~1.QLD")), "two");
        EXPECT_TRUE(host.fileErrors.isEmpty());
    }
}

TEST_F(PlainCopiesTest, EntriesOfAnEarlierVersionAreActedOnOnlyWhenTheUserSaysSo)
{
    const struct
    {
        const char* what;
        bool encrypt;
        const char* password; // the key in hand for Encrypt again
        std::deque<int> answers;
        bool done;
        std::set<std::string> names; // afterwards
    } cases[] = {
        { "wipe, no", false, "", { AnswerNo }, false, { "a.QLD", "a.txt" } },
        { "wipe, yes", false, "", { AnswerYes }, true, { "a.QLD" } },
        { "encrypt, no", true, "secret1", { AnswerNo }, false, { "a.QLD", "a.txt" } },
        // The old file has no inode noted either: the key opening its header shows it is enciphered.
        { "encrypt, yes", true, "secret1", { AnswerYes }, true, { "a.QLD" } },
        { "encrypt under another password", true, "secret2", { AnswerYes, AnswerYes }, true, { "a.QLD", "a~1.QLD" } },
    };
    const QString earlier = "a.txt was listed by an earlier version, which did not note which file it is, so it "
                            "cannot be told from another file of that name. %1 it anyway?";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
        const std::string oldBytes = ReadFile(qld);
        Launch(qld);
        Quit();
        {
            QSettings settings = test::ProgramSettings();
            for (const char* key : { "Device", "Inode", "EncryptedDevice", "EncryptedInode" }) {
                const QString at = QStringLiteral("Launcher/PlainCopies/1/") + key;
                ASSERT_TRUE(settings.contains(at)) << key;
                settings.remove(at);
            }
        }
        Start();
        ASSERT_EQ(copies->Copies().size(), 1u);
        host.answers = c.answers;
        host.infos.clear();
        core.keys.SetPassword(c.password);

        EXPECT_EQ(c.encrypt ? copies->EncipherAgain(0) : copies->Wipe(0), c.done);

        QStringList questions { earlier.arg(c.encrypt ? "Encrypt" : "Wipe") };
        if (c.answers.size() > 1)
            questions << "The password does not open a.QLD, which a.txt may have come from. Encrypt a.txt under "
                         "this password anyway? a.QLD stays.";
        EXPECT_EQ(host.questions, questions);
        EXPECT_EQ(test::Names(dir.path()), c.names);
        EXPECT_EQ(copies->Copies().size(), c.done ? 0u : 1u);
        if (c.names.count("a~1.QLD")) {
            EXPECT_EQ(ReadFile(qld), oldBytes);
            EXPECT_EQ(host.infos,
                      QStringList { "a.QLD was not replaced: it cannot be told from another file of that "
                                    "name. The plain copy was encrypted as a~1.QLD." });
        } else if (c.encrypt && c.done) {
            EXPECT_EQ(ReadFile(Restore(qld)), "one");
        }
        EXPECT_TRUE(host.fileErrors.isEmpty());
    }
}

// The list keeps a copy's format by the formats' table's name, and every kind of the table comes back as itself.
// A name the table does not have (a later version's format, a damaged entry) is never read as legacy: that copy
// is not enciphered again in any format, it stays listed, and the name stays in the list as it was.
TEST_F(PlainCopiesTest, AFormatInTheListIsReadBackAsItselfAndAnUnknownOneIsNeverTakenForLegacy)
{
    struct Case
    {
        std::string what;
        format::Kind made; // the format the .QLD is in
        // The format's name put in the list in place of the one the launcher wrote; none: left as written.
        std::optional<std::string> listed;
        std::optional<format::Kind> read; // the kind read back; none: unknown
    };
    std::vector<Case> cases;
    for (const format::Kind kind : format::Kinds())
        cases.push_back({ format::NameOf(kind), kind, std::nullopt, kind });
    cases.push_back({ "a later version's format", format::Kind::Strong, "future", std::nullopt });
    cases.push_back({ "a name in other letters", format::Kind::Strong, "Strong", std::nullopt });
    cases.push_back({ "an empty name", format::Kind::Legacy, "", std::nullopt });
    const QString at = QStringLiteral("Launcher/PlainCopies/1/Format");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const std::string qld = MakeQld("a.txt", "one", c.made);
        Launch(qld);
        Quit();
        if (c.listed)
            test::ProgramSettings().setValue(at, QString::fromStdString(*c.listed));
        else
            EXPECT_EQ(test::ProgramSettings().value(at).toString().toStdString(), format::NameOf(c.made));
        Start();
        ASSERT_EQ(copies->Copies().size(), 1u);
        EXPECT_EQ(copies->Copies()[0].kind, c.read);
        host.fileErrors.clear();
        core.keys.SetPassword("secret1");

        EXPECT_EQ(copies->EncipherAgain(0), c.read.has_value());

        if (c.read) {
            EXPECT_EQ(test::Names(dir.path()), std::set<std::string> { "a.QLD" });
            EXPECT_EQ(KindOnDisk(qld), *c.read);
            EXPECT_EQ(ReadFile(Restore(qld)), "one");
            EXPECT_TRUE(host.fileErrors.isEmpty());
        } else {
            EXPECT_EQ(test::Names(dir.path()), (std::set<std::string> { "a.QLD", "a.txt" }));
            EXPECT_EQ(ReadFile(dir / "a.txt"), "one");
            EXPECT_EQ(KindOnDisk(qld), c.made);
            EXPECT_EQ(host.fileErrors,
                      QStringList { QString::fromStdString("a.txt was not encrypted again: the list names its format \""
                                                           + *c.listed + "\", which this version does not have.") });
            EXPECT_EQ(copies->Copies().size(), 1u);
            // Saved again as it was read: the name is not lost to the version that wrote it.
            Quit();
            EXPECT_EQ(test::ProgramSettings().value(at).toString().toStdString(), *c.listed);
            Start();
            ASSERT_EQ(copies->Copies().size(), 1u);
            EXPECT_EQ(copies->Copies()[0].kind, c.read);
        }
    }
}

// The page as the window builds it: the list and its buttons follow the copies.
TEST(PlainCopiesWindowTest, ThePageListsTheCopiesAndAFailedWipeIsAnError)
{
    test::ClearProgramSettings();
    TempDir dir;
    test::ProgramFinder none, editor { "editor", "Editor" };
    test::LaunchRecorder starter;
    MainWindow window;
    window.show();
    LauncherPage& c = window.LauncherTab();
    ASSERT_NE(c.plainCopiesList, nullptr);
    EXPECT_EQ(c.plainCopiesList->topLevelItemCount(), 0);
    EXPECT_FALSE(c.encryptAgainButton->isEnabled());
    EXPECT_FALSE(c.wipeCopyButton->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*> { c.plainCopiesList, c.encryptAgainButton, c.wipeCopyButton }) {
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << w->objectName().toStdString();
        for (QWidget* other : std::initializer_list<QWidget*> { c.keepEncryptedCheck, c.launcherHint,
                                                                c.launcherKeyOffButton, c.launcherKeyGauge })
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << w->objectName().toStdString() << " over " << other->objectName().toStdString();
    }

    // A plain copy that no program takes is wiped; here the wipe fails.
    const std::string plain = dir / "notes.txt";
    WriteFile(plain, "private");
    window.Launcher().findProgram = none.ByPath();
    window.Launcher().describeType = [](const std::string&) { return platform::ContentType {}; };
    test::ModalDriver driver;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList texts;
    driver.Then([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            icon = box->icon();
        test::ModalDriver::AcceptBox (&texts)(w);
    });
    platform::SetFaultHook(
        [](platform::FaultPoint point, const std::string&) { return point == platform::FaultPoint::Remove ? EIO : 0; });
    window.Launcher().OpenWithAssociatedProgram(plain);
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(icon, QMessageBox::Critical);
    ASSERT_EQ(texts.size(), 1);

    // A started copy shows in the list, and Wipe on the page removes it.
    WriteFile(plain, "private");
    window.Launcher().findProgram = editor.ByPath();
    window.Launcher().launch = starter.Starter();
    QStringList asked;
    driver.Then([&](QWidget* w) {
        if (auto* ask = qobject_cast<QuestionDialog*>(w)) {
            asked << ask->questionLabel->text();
            ask->OnYesPressed();
        } else {
            w->close();
        }
    });
    driver.Then(test::ModalDriver::AcceptBox(nullptr)); // the reminder
    window.LauncherTab().keepEncryptedCheck->setChecked(true);
    window.Launcher().OpenWithAssociatedProgram(plain);
    EXPECT_EQ(asked, QStringList { "Open notes.txt with Editor" });
    ASSERT_EQ(c.plainCopiesList->topLevelItemCount(), 1);
    EXPECT_EQ(c.plainCopiesList->topLevelItem(0)->text(0), "notes.txt");
    EXPECT_EQ(c.plainCopiesList->topLevelItem(0)->text(1), "open");
    EXPECT_TRUE(c.encryptAgainButton->isEnabled());
    EXPECT_TRUE(c.wipeCopyButton->isEnabled());
    c.wipeCopyButton->click();
    EXPECT_FALSE(Exists(plain));
    EXPECT_EQ(c.plainCopiesList->topLevelItemCount(), 0);
    test::ClearProgramSettings();
}

// At quit, a plain copy still on disk is wiped (YES), kept for the next start, which says where it is listed (NO),
// or the window stays (Cancel). A YES whose wipe fails says why and keeps the window, the copy untouched.
TEST(PlainCopiesWindowTest, QuittingWithACopyOnDiskWipesItKeepsItOrGoesBack)
{
    const struct
    {
        const char* what;
        int answer;
        bool closes;
        bool copyStays;
        bool wipeFails = false;
    } cases[] = {
        { "Cancel goes back", AnswerCancel, false, true },
        { "NO quits and keeps it", AnswerNo, true, true },
        { "YES wipes it and quits", AnswerYes, true, false },
        { "YES whose wipe fails stays", AnswerYes, false, true, true },
    };
    const auto answer = [](int with, QStringList* asked) {
        return [with, asked](QWidget* w) {
            auto* ask = qobject_cast<QuestionDialog*>(w);
            if (!ask) {
                w->close();
                return;
            }
            *asked << ask->questionLabel->text();
            if (with == AnswerYes)
                ask->OnYesPressed();
            else if (with == AnswerNo)
                ask->OnNoPressed();
            else
                ask->OnCancelPressed();
        };
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ClearProgramSettings();
        TempDir dir;
        const std::string plain = dir / "notes.txt";
        WriteFile(plain, "private");
        test::ModalDriver driver;
        test::ProgramFinder editor { "editor", "Editor" };
        test::LaunchRecorder starter;
        {
            MainWindow window;
            window.show();
            window.Launcher().findProgram = editor.ByPath();
            window.Launcher().launch = starter.Starter();
            window.LauncherTab().keepEncryptedCheck->setChecked(true);
            QStringList asked;
            driver.Then(answer(AnswerYes, &asked)); // "Open notes.txt with Editor"
            driver.Then(test::ModalDriver::AcceptBox(nullptr)); // the reminder
            window.Launcher().OpenWithAssociatedProgram(plain);
            ASSERT_EQ(window.LauncherTab().plainCopiesList->topLevelItemCount(), 1);

            driver.Then(answer(c.answer, &asked));
            QStringList errors;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            if (c.wipeFails) {
                platform::SetFaultHook(
                    [](platform::FaultPoint point, const std::string&) { return point == platform::FaultPoint::Write ? EIO : 0; });
                driver.Then([&](QWidget* w) {
                    if (auto* box = qobject_cast<QMessageBox*>(w))
                        icon = box->icon();
                    test::ModalDriver::AcceptBox(&errors)(w);
                });
            }
            window.close();
            platform::SetFaultHook(nullptr);
            EXPECT_EQ(driver.Remaining(), 0);
            if (c.wipeFails) {
                EXPECT_EQ(icon, QMessageBox::Critical);
                ASSERT_EQ(errors.size(), 1);
                EXPECT_TRUE(errors[0].contains("notes.txt")) << errors[0].toStdString();
                EXPECT_EQ(ReadFile(plain), "private");
            }
            ASSERT_EQ(asked.size(), 2);
            EXPECT_TRUE(asked[1].contains(FromNativePath(plain))) << asked[1].toStdString();
            EXPECT_TRUE(asked[1].endsWith("Wipe them now? NO quits and keeps them; Cancel goes back."));
            EXPECT_EQ(window.isVisible(), !c.closes);
            EXPECT_EQ(Exists(plain), c.copyStays);
            if (!c.closes) {
                driver.Then(answer(AnswerNo, &asked));
                window.close();
                EXPECT_FALSE(window.isVisible());
            }
        }
        // The next start says once where the copies it lists are.
        QStringList told;
        driver.Then(test::ModalDriver::AcceptBox(&told));
        MainWindow next;
        next.show();
        if (c.copyStays) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, test::EventWaitMs));
            EXPECT_EQ(told, QStringList { "Plain copies left on disk when the program last ended are listed on the "
                                          "Launcher page: \"Encrypt again\" or \"Wipe\" them there." });
            EXPECT_EQ(next.LauncherTab().plainCopiesList->topLevelItemCount(), 1);
        } else {
            QTest::qWait(50);
            EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
            EXPECT_EQ(next.LauncherTab().plainCopiesList->topLevelItemCount(), 0);
        }
        driver.Then(answer(AnswerYes, &told)); // wipe the copy at quit
        next.close();
    }
    test::ClearProgramSettings();
}

// Encrypt again with no key held: the password is typed twice in the encryption box, which a typo cannot get
// past; the box offers neither keeping the copy nor another format.
TEST(PlainCopiesWindowTest, EncryptAgainAsksWithTheTwoEntryBoxThatCatchesATypo)
{
    test::ClearProgramSettings();
    TempDir dir;
    test::ProgramFinder editor { "editor", "Editor" };
    test::LaunchRecorder starter;
    MainWindow window;
    window.show();
    LauncherPage& c = window.LauncherTab();
    const std::string plain = dir / "notes.txt";
    WriteFile(plain, "private");
    window.Launcher().findProgram = editor.ByPath();
    window.Launcher().launch = starter.Starter();
    test::ModalDriver driver;
    driver.Then([](QWidget* w) {
        if (auto* ask = qobject_cast<QuestionDialog*>(w))
            ask->OnYesPressed();
    });
    driver.Then(test::ModalDriver::AcceptBox(nullptr)); // the reminder
    c.keepEncryptedCheck->setChecked(true);
    window.Launcher().OpenWithAssociatedProgram(plain);
    ASSERT_EQ(c.plainCopiesList->topLevelItemCount(), 1);

    // Two entries that differ: OK stays greyed and Enter does nothing; the box is cancelled.
    bool twoEntries = false, choicesShown = true, okShown = true, openAfterEnter = false;
    driver.Then([&](QWidget* w) {
        auto* box = qobject_cast<EncryptionPasswordDialog*>(w);
        ASSERT_NE(box, nullptr) << w->objectName().toStdString();
        twoEntries = box->passwordEdit->isVisible() && box->repeatEdit->isVisible();
        choicesShown = box->keepOriginalsCheck->isVisible() || box->strongFormatCheck->isVisible();
        QTest::keyClicks(box->passwordEdit, QStringLiteral("secret1"));
        QTest::keyClicks(box->repeatEdit, QStringLiteral("secret2"));
        okShown = box->okButton->isVisible();
        QTest::keyClick(box->repeatEdit, Qt::Key_Return);
        openAfterEnter = box->isVisible();
        box->OnCancelPressed();
    });
    c.encryptAgainButton->click();
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_TRUE(twoEntries);
    EXPECT_FALSE(choicesShown);
    EXPECT_FALSE(okShown);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(ReadFile(plain), "private");
    EXPECT_EQ(test::Names(dir.path()), std::set<std::string> { "notes.txt" });
    ASSERT_EQ(c.plainCopiesList->topLevelItemCount(), 1);

    // The same text twice: confirmed, enciphered, the copy wiped.
    driver.Then([](QWidget* w) {
        auto* box = qobject_cast<EncryptionPasswordDialog*>(w);
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box->passwordEdit, QStringLiteral("secret1"));
        QTest::keyClicks(box->repeatEdit, QStringLiteral("secret1"));
        QTest::keyClick(box->repeatEdit, Qt::Key_Return);
    });
    c.encryptAgainButton->click();
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(test::Names(dir.path()), std::set<std::string> { "notes.QLD" });
    EXPECT_EQ(c.plainCopiesList->topLevelItemCount(), 0);
    test::ScriptedUi ui;
    CipherSubsystem core(ui);
    core.keys.SetPassword("secret1");
    EXPECT_TRUE(core.transform.Decipher(dir / "notes.QLD", { SourceAfter::Kept }).ok());
    EXPECT_EQ(ReadFile(plain), "private");
    test::ClearProgramSettings();
}

} // namespace
} // namespace quillock

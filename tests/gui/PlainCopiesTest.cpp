// The launcher's list of plain copies: what it shows while a program has a copy, the copy enciphered
// again when the program ends, Wipe, and the list kept over a restart. The program is a stand-in here;
// at the end a real one, started through a sandboxed desktop, edits the copy and exits.
#include "viewer/PlainCopies.h"

#include "ModalDriver.h"
#include "ScriptedLauncherHost.h"
#include "app/FmainQLK.h"
#include "app/MainControls.h"
#include "cipher/CipherSubsystem.h"
#include "dialogs/Ask.h"
#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewer/KeyLifetime.h"
#include "viewer/SecureLauncher.h"
#include "widgets/BlinkLabel.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FlatGauge.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

namespace quillock {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const format::StrongCost LowCost { 1, 8 }; // the lowest cost keeps the tests quick

// The launcher's host with "Keep encrypted files" ticked unless a test says otherwise.
struct CopiesHost : test::ScriptedLauncherHost
{
    CopiesHost() { checkKeep = true; }
};

format::Kind KindOnDisk(const std::string& path)
{
    const std::string head = ReadFile(path).substr(0, format::SniffSize);
    return format::Sniff(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
}

QSettings Settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Marlith", "QLK32");
}

class PlainCopiesTest : public ::testing::Test
{
protected:
    PlainCopiesTest()
        : core(ui)
        , life(core.cipher, { &gaugeKey, &gaugeKey2, &butKeyOff, &butKeyOff2 })
    {
        Settings().clear();
        for (QWidget* w : std::initializer_list<QWidget*> { &gaugeKey, &gaugeKey2, &butKeyOff, &butKeyOff2 })
            w->hide();
        copies = std::make_unique<PlainCopies>(core, life, host);
        copies->programRuns = [this](long pid) { return pid == runningPid; };
        launcher = std::make_unique<SecureLauncher>(core, life, host);
        launcher->SetPlainCopies(copies.get());
        launcher->findProgram = [](const std::string&) -> std::optional<platform::AssociatedProgram> {
            return platform::AssociatedProgram { "editor", "Editor", nullptr };
        };
        launcher->launch = [](const platform::AssociatedProgram&, const std::string&, std::string*, long* pid) {
            *pid = 4242;
            return true;
        };
    }
    ~PlainCopiesTest() override { Settings().clear(); }

    std::string MakeQld(const std::string& name, const std::string& contents, format::Kind kind)
    {
        WriteFile(dir / name, contents);
        core.transform.SetEncipherFormat(kind, LowCost);
        core.cipher.SetPassword("secret1");
        EXPECT_TRUE(core.transform.CipherFile(dir / name, ModeEncipher, false));
        core.transform.SetEncipherFormat(format::Kind::Legacy, LowCost);
        return core.transform.LastResult().outputPath;
    }
    // Opens the .QLD through the launcher: restored beside it, "started", listed.
    void Launch(const std::string& qld)
    {
        host.answers.push_back(AnswerYes);
        launcher->LaunchEncryptedFile(FromNativePath(qld));
        EXPECT_EQ(host.questions.size(), 1); // "Open X with editor"
        host.questions.clear();
    }
    std::string Restore(const std::string& qld)
    {
        const TransformResult r = core.transform.Transform(WorkItem(qld), ModeDecipher, true, NamingContext::Launcher);
        EXPECT_TRUE(r.ok()) << r.reason;
        return r.outputPath;
    }
    PlainCopies::State StateOfFirst() const { return PlainCopies::StateOf(copies->Copies().at(0)); }

    TempDir dir;
    test::ScriptedUi ui;
    CipherSubsystem core;
    widgets::FlatGauge gaugeKey, gaugeKey2;
    QWidget butKeyOff, butKeyOff2;
    KeyLifetime life;
    CopiesHost host;
    std::unique_ptr<PlainCopies> copies;
    std::unique_ptr<SecureLauncher> launcher;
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
        core.cipher.EmptyKey();
        const std::string plain = dir / "Report.odt";

        Launch(qld);
        ASSERT_EQ(copies->Copies().size(), 1u);
        EXPECT_EQ(copies->Copies()[0].plainPath, plain);
        EXPECT_EQ(StateOfFirst(), PlainCopies::State::Open);
        EXPECT_FALSE(copies->Copies()[0].changed);

        WriteFile(plain, "second draft, longer");
        QTRY_VERIFY_WITH_TIMEOUT(copies->Copies()[0].changed, 10000);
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
        QTRY_COMPARE_WITH_TIMEOUT(host.questions.size(), 1, 10000);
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

TEST_F(PlainCopiesTest, EncipherAgainAsksForThePasswordWhenNoKeyIsHeld)
{
    const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
    core.cipher.EmptyKey();
    Launch(qld);
    WriteFile(dir / "a.txt", "two");
    core.cipher.EmptyKey(); // the key's life ended meanwhile

    host.password.clear(); // cancelled: nothing happens
    EXPECT_FALSE(copies->EncipherAgain(0));
    EXPECT_EQ(copies->Copies().size(), 1u);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "two");

    host.password = "secret1";
    EXPECT_TRUE(copies->EncipherAgain(0));
    EXPECT_EQ(host.passwordDialogs, 3);
    EXPECT_TRUE(copies->Copies().empty());
    EXPECT_EQ(ReadFile(Restore(qld)), "two");
}

TEST_F(PlainCopiesTest, KeepOriginalsTickedInAnEncryptBoxDoesNotKeepTheCopyAtEncryptAgain)
{
    const std::string qld = MakeQld("a.txt", "one", format::Kind::Legacy);
    Launch(qld);
    WriteFile(dir / "a.txt", "two");
    // An Encrypt run of the same core, its box confirmed with "Keep original files" ticked.
    WriteFile(dir / "other.txt", "other");
    ui.password = "secret1";
    ui.keepOriginalsAnswer = true;
    EXPECT_EQ(core.runs.Run(RunKind::Encrypt, { WorkItem(dir / "other.txt") }).succeeded, 1);
    EXPECT_EQ(ReadFile(dir / "other.txt"), "other") << "kept, as ticked";

    core.cipher.SetPassword("secret1");
    EXPECT_TRUE(copies->EncipherAgain(0));
    EXPECT_FALSE(Exists(dir / "a.txt")) << "Encrypt again always wipes the plain copy";
    EXPECT_TRUE(copies->Copies().empty());
    EXPECT_EQ(ReadFile(Restore(qld)), "two");
}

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
    platform::SetFaultHook(nullptr);

    EXPECT_FALSE(done);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(ReadFile(qld), oldBytes);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "two");
    EXPECT_EQ(test::Names(dir.path()), (std::set<std::string> { "a.QLD", "a.txt" }));
    ASSERT_EQ(copies->Copies().size(), 1u);
}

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
        copies->CheckPrograms();
        host.questions.clear(); // the offer to encipher it again was declined (no answer scripted)
        EXPECT_EQ(StateOfFirst(), c.change ? PlainCopies::State::Changed : PlainCopies::State::Unchanged);

        host.answers = { c.answer };
        EXPECT_EQ(copies->Wipe(0), c.wiped);

        EXPECT_EQ(host.questions.size(), c.questions);
        EXPECT_EQ(Exists(dir / "a.txt"), !c.wiped);
        EXPECT_EQ(copies->Copies().size(), c.wiped ? 0u : 1u);
        EXPECT_TRUE(Exists(qld));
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
    QFile conf(QSettings(Settings()).fileName());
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
    core.transform.SetEncipherFormat(format::Kind::Legacy, LowCost);
    EXPECT_TRUE(next.EncipherAgain(0));
    EXPECT_EQ(KindOnDisk(kept), format::Kind::Strong);
    EXPECT_EQ(ReadFile(Restore(kept)), "kept secret, edited");
    EXPECT_TRUE(next.Copies().empty());
    EXPECT_TRUE(next.LeftOnDiskText().isEmpty());
}

// The page as the window builds it: the list and its buttons follow the copies.
TEST(PlainCopiesWindowTest, ThePageListsTheCopiesAndAFailedWipeIsAnError)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Marlith", "QLK32").clear();
    TempDir dir;
    TFmainQLK window;
    window.show();
    MainControls& c = window.Controls();
    ASSERT_NE(c.PlainCopiesList, nullptr);
    EXPECT_EQ(c.PlainCopiesList->topLevelItemCount(), 0);
    EXPECT_FALSE(c.ButEncryptAgain->isEnabled());
    EXPECT_FALSE(c.ButWipeCopy->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*> { c.PlainCopiesList, c.ButEncryptAgain, c.ButWipeCopy }) {
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << w->objectName().toStdString();
        for (QWidget* other : std::initializer_list<QWidget*> { c.CheckKeep, c.DRLabel1, c.ButKeyOff2, c.GaugeKey2 })
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << w->objectName().toStdString() << " over " << other->objectName().toStdString();
    }

    // A plain copy that no program takes is wiped; here the wipe fails.
    const std::string plain = dir / "notes.txt";
    WriteFile(plain, "private");
    window.Launcher().findProgram = [](const std::string&) { return std::optional<platform::AssociatedProgram> {}; };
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
    window.Launcher().OpenWithAssociatedProgram(FromNativePath(plain));
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(icon, QMessageBox::Critical);
    ASSERT_EQ(texts.size(), 1);

    // A started copy shows in the list, and Wipe on the page removes it.
    WriteFile(plain, "private");
    window.Launcher().findProgram = [](const std::string&) -> std::optional<platform::AssociatedProgram> {
        return platform::AssociatedProgram { "editor", "Editor", nullptr };
    };
    window.Launcher().launch = [](const platform::AssociatedProgram&, const std::string&, std::string*, long* pid) {
        *pid = 0;
        return true;
    };
    QStringList asked;
    driver.Then([&](QWidget* w) {
        if (auto* ask = qobject_cast<TAsk*>(w)) {
            asked << ask->Label1->text();
            ask->ButOKClick();
        } else {
            w->close();
        }
    });
    driver.Then(test::ModalDriver::AcceptBox(nullptr)); // the reminder
    window.Controls().CheckKeep->setChecked(true);
    window.Launcher().OpenWithAssociatedProgram(FromNativePath(plain));
    EXPECT_EQ(asked, QStringList { "Open notes.txt with editor" });
    ASSERT_EQ(c.PlainCopiesList->topLevelItemCount(), 1);
    EXPECT_EQ(c.PlainCopiesList->topLevelItem(0)->text(0), "notes.txt");
    EXPECT_EQ(c.PlainCopiesList->topLevelItem(0)->text(1), "open");
    EXPECT_TRUE(c.ButEncryptAgain->isEnabled());
    EXPECT_TRUE(c.ButWipeCopy->isEnabled());
    c.ButWipeCopy->click();
    EXPECT_FALSE(Exists(plain));
    EXPECT_EQ(c.PlainCopiesList->topLevelItemCount(), 0);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Marlith", "QLK32").clear();
}

} // namespace
} // namespace quillock

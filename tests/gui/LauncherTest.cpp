// The launcher driven through a scripted window: enciphered data files made by the core, the desktop's
// program finder and starter replaced by recording stand-ins.
#include "ScriptedLauncherHost.h"
#include "transform/CipherSubsystem.h"
#include "desktop/GioSandbox.h"
#include "format/Format.h"
#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "support/LauncherFakes.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewer/KeyLifetime.h"
#include "viewer/PlainCopies.h"
#include "viewer/SecureLauncher.h"
#include "widgets/FlatGauge.h"
#include "support/Waits.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace quillock {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using ScriptedHost = test::ScriptedLauncherHost;

// Fixture that runs the real core, key lifetime and launcher, and replaces what reaches the
// desktop or the user with objects that record the calls. A test sets the scripted answers, calls
// LaunchEncryptedFile and then compares the records with what is left in dir.
class LauncherTest : public ::testing::Test
{
protected:
    // The same host object fills two of the launcher's constructor parameters, so one record holds
    // what the launcher does through either of them.
    LauncherTest()
        : core(ui)
        , life(core.keys, { &gaugeKey, &gaugeKey2, &butKeyOff, &butKeyOff2 })
        , launcher(core, life, host, host)
    {
        // The countdown starts out of sight, so CountdownHidden can hold in a test whose launch
        // never gets as far as holding a key.
        for (QWidget* w : std::initializer_list<QWidget*> { &gaugeKey, &gaugeKey2, &butKeyOff, &butKeyOff2 })
            w->hide();
        // Two finders serve two stages: this one is asked with the path of the copy on disk,
        // headFinder with a name and first bytes in memory. Keeping them apart lets a test see
        // which stage was reached and give the stages different answers.
        launcher.findProgram = finder.ByPath();
        launcher.launch = starter.Starter();
        // Sampled at the moment of the start, because the launcher enables the list again before
        // it returns and a later look would miss the disabled state.
        starter.atStart = [this] { fileListEnabledAtStart.push_back(host.fileListEnabled); };
        // Whether the path exists is stored with the call, since the copy may be wiped by the time
        // the test looks.
        launcher.describeType = [this](const std::string& path) {
            typesAskedFor.push_back({ path, Exists(path) });
            return platform::ContentType { "application/pdf", "PDF document" };
        };
        // Before anything is written: the name the file will take and its first plain bytes.
        launcher.findProgramForHead = headFinder.ByHead();
        // Only a bare file name arrives here, so it is joined to dir before the disk is checked.
        launcher.describeHead = [this](const std::string& name, const std::uint8_t*, std::size_t) {
            typesAskedFor.push_back({ name, Exists(dir / name) });
            return platform::ContentType { "application/pdf", "PDF document" };
        };
    }

    // A ".QLD" made by the core from a plain file of this name and contents, under this password.
    std::string MakeQld(const std::string& name, const std::string& contents, const std::string& password = "secret1",
                        format::Kind kind = format::Kind::Legacy, const format::StrongCost& cost = {})
    {
        // The plain file exists only as input: SourceAfter::Removed deletes it once it is
        // enciphered, so a plain file found later under this name was written by the launch or by
        // the test itself.
        WriteFile(dir / name, contents);
        core.keys.SetPassword(password);
        const TransformResult made = core.transform.Encipher(dir / name, { SourceAfter::Removed, kind, cost });
        EXPECT_TRUE(made.ok());
        // With a key still held, the launcher would not ask for a password, and the tests that
        // count passwordDialogs would be off by one. It also means that calling MakeQld between
        // two launches drops the key held by the first.
        core.keys.EmptyKey();
        EXPECT_FALSE(Exists(dir / name));
        return made.outputPath;
    }
    // Sorted because a directory iterator gives names in no fixed order, while the tests compare
    // whole lists.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // True only for a countdown at its full length: the timer runs, all four widgets are shown and
    // both gauges stand at LifeTicks. A countdown that has already used up part of its time does
    // not pass.
    bool CountdownShown()
    {
        return life.KeyTimer().isActive() && !gaugeKey.isHidden() && !gaugeKey2.isHidden() && !butKeyOff.isHidden()
            && !butKeyOff2.isHidden() && gaugeKey.value() == KeyLifetime::LifeTicks
            && gaugeKey2.value() == KeyLifetime::LifeTicks;
    }
    // Not the plain opposite of CountdownShown: a state with, say, the timer stopped but one gauge
    // still shown fails both.
    bool CountdownHidden()
    {
        return !life.KeyTimer().isActive() && gaugeKey.isHidden() && gaugeKey2.isHidden() && butKeyOff.isHidden()
            && butKeyOff2.isHidden();
    }

    // The same answer by the file's name and first bytes and by the copy on disk: Office, or no program.
    void HaveProgram(bool office)
    {
        finder.program = office ? Office() : std::nullopt;
        headFinder.program = finder.program;
    }
    // Wrapped in an optional so that it fits the finders' program member, where an empty value
    // means that no program is found.
    static std::optional<platform::AssociatedProgram> Office()
    {
        return platform::AssociatedProgram { "soffice", "Office", nullptr };
    }

    // Members are built in this order and destroyed in reverse. The folder comes first and so
    // outlives the core and the launcher that work in it.
    TempDir dir;
    test::ScriptedUi ui;
    CipherSubsystem core;
    widgets::FlatGauge gaugeKey, gaugeKey2;
    QWidget butKeyOff, butKeyOff2;
    // Receives pointers to the four widgets and the core's keys, so it has to stay below them.
    KeyLifetime life;
    ScriptedHost host;
    test::ProgramFinder finder { "soffice", "Office" }; // asked with the copy on disk
    test::ProgramFinder headFinder { "soffice", "Office" }; // asked before the copy is written
    test::LaunchRecorder starter;
    // Its constructor takes the core, the key lifetime and the host, so it is declared after them
    // and goes away before them.
    SecureLauncher launcher;

    std::vector<bool> fileListEnabledAtStart; // at each start
    std::vector<std::pair<std::string, bool>> typesAskedFor; // path, and whether it was still on disk
};

// After a yes, the CheckKeep setting decides the rest: off, the .QLD is deleted and the reminder
// is to re-encrypt; on, the .QLD stays beside the plain copy and the reminder is to wipe.
TEST_F(LauncherTest, YesStartsTheProgramOnThePlainCopyAndReminds)
{
    struct Case
    {
        bool checkKeep;
        bool qldRemains;
        const char* reminder;
    } cases[] = {
        { false, false, "Dont't forget to re-encrypt the file." },
        { true, true, "Dont't forget to wipe the file." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkKeep ? "CheckKeep on" : "CheckKeep off");
        // Both cases share one fixture, so the folder, the host and the recorders are reset by
        // hand. The key left from the first case is dropped by MakeQld, which is why one password
        // dialog is expected each time.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = ScriptedHost {};
        host.checkKeep = c.checkKeep;
        host.answers = { AnswerYes };
        starter.launches.clear();
        fileListEnabledAtStart.clear();
        const std::string qld = MakeQld("Report.odt", "quarterly figures");
        // Starts as true so that, with CheckKeep off, a refresh that never came or came before the
        // delete fails the comparison with false below.
        bool qldListedAtRefresh = true;
        host.onRefresh = [&] { qldListedAtRefresh = Exists(qld); };

        launcher.LaunchEncryptedFile(qld);

        EXPECT_EQ(host.passwordDialogs, 1);
        EXPECT_EQ(host.questions, QStringList { "Open Report.odt with Office" });
        // An assertion that ends the test, because the next lines index the first launch.
        ASSERT_EQ(starter.launches.size(), 1u);
        EXPECT_EQ(starter.launches[0].path, dir / "Report.odt");
        // The contents were read when the program was started, which shows that the copy was
        // complete by then and not just by the time the launcher returned.
        EXPECT_EQ(starter.launches[0].contentsAtStart, "quarterly figures");
        EXPECT_EQ(fileListEnabledAtStart, std::vector<bool> { false });
        EXPECT_EQ(Exists(qld), c.qldRemains);
        EXPECT_EQ(host.infos, QStringList { c.reminder });
        EXPECT_EQ(host.helpContexts, std::vector<int> { 1 });
        // The list is re-read after the delete, so it no longer shows a deleted file.
        EXPECT_EQ(host.refreshes, 1);
        EXPECT_EQ(qldListedAtRefresh, c.qldRemains);
        EXPECT_EQ(ReadFile(dir / "Report.odt"), "quarterly figures"); // the program's copy stays
        EXPECT_TRUE(host.fileListEnabled);
        EXPECT_EQ(host.waitCursor, 0);
        EXPECT_EQ(host.viewerCleared, 1);
        // A successful launch keeps the key for the next file and starts its life at full length.
        EXPECT_TRUE(CountdownShown());
        EXPECT_TRUE(core.keys.HasKey());
    }
}

// Three ways to end without a running program: a no, a cancel and a start that fails. In each the
// copy has already been written, and it must be gone afterwards while the .QLD stays.
TEST_F(LauncherTest, PlainCopyIsWipedWhenNothingIsStarted)
{
    struct Case
    {
        const char* what;
        bool program;
        int answer;
        bool starts;
        bool asked;
        // A start that fails still counts as one call, so the recorder shows 1 in that row
        // although nothing ran.
        std::size_t launchCalls;
        const char* info; // why nothing opened, told after the wipe
    } cases[] = {
        { "answer no", true, AnswerNo, true, true, 0, nullptr },
        { "cancel or closed", true, AnswerCancel, true, true, 0, nullptr },
        { "start fails", true, AnswerYes, false, true, 1,
          "Office, the program for files of type 'PDF document' (application/pdf), did not start (could not "
          "start); the plain copy was wiped." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = ScriptedHost {};
        host.answers = { c.answer };
        HaveProgram(c.program);
        starter.outcome
            = c.starts ? test::LaunchRecorder::Started() : test::LaunchRecorder::NotStarted("could not start");
        starter.launches.clear();
        finder.asked.clear();
        typesAskedFor.clear();
        const std::string qld = MakeQld("notes.txt", "private notes");
        std::vector<bool> plainOnDiskAtInfo;
        // Notes at the time of the message box whether the copy is still there. The text says that
        // the copy was wiped, so the wipe has to come before the box.
        host.onInformation = [&] { plainOnDiskAtInfo.push_back(Exists(dir / "notes.txt")); };

        launcher.LaunchEncryptedFile(qld);

        // The second finder is asked exactly once, with the full path, which shows that the copy
        // was on disk before the user was asked.
        EXPECT_EQ(finder.asked, std::vector<std::string> { dir / "notes.txt" });
        EXPECT_EQ(host.questions.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(starter.launches.size(), c.launchCalls);
        // Only the enciphered file is left: no plain copy, no wipe leftovers.
        EXPECT_EQ(Listing(), std::vector<std::string> { FileNameOf(qld) });
        if (c.info) {
            EXPECT_EQ(host.infos, QStringList { c.info });
            EXPECT_EQ(host.helpContexts, std::vector<int> { HelpContextMessages });
            // The type is told from the copy while it exists; the box comes once it is gone.
            EXPECT_EQ(typesAskedFor, (std::vector<std::pair<std::string, bool>> { { dir / "notes.txt", true } }));
            EXPECT_EQ(plainOnDiskAtInfo, std::vector<bool> { false });
        } else {
            // A user who declines needs no explanation, so no box appears after a no or a cancel.
            EXPECT_TRUE(host.infos.isEmpty());
        }
        // The .QLD was not deleted, so the list has nothing new to show and is not read again.
        EXPECT_EQ(host.refreshes, 0);
        EXPECT_TRUE(host.fileListEnabled);
        EXPECT_TRUE(host.fileErrors.isEmpty());
    }
}

// A file that no program opens is told so from its name and first bytes, read into memory: no plain copy is ever
// written, so none has to be wiped.
TEST_F(LauncherTest, AFileNoProgramOpensIsNeverWrittenToDisk)
{
    HaveProgram(false);
    const std::string qld = MakeQld("notes.txt", "private notes");
    std::vector<std::string> written;
    // The hook serves as an observer here: it notes the path of each write or link and returns 0,
    // which lets the operation go on. It is set after MakeQld so that the core's own writes while
    // enciphering are not counted.
    platform::SetFaultHook([&](platform::FaultPoint point, const std::string& path) {
        if (point == platform::FaultPoint::Write || point == platform::FaultPoint::Link)
            written.push_back(path);
        return 0;
    });

    launcher.LaunchEncryptedFile(qld);
    // Removed before the checks, because the hook is not tied to the fixture and refers to the
    // local list of paths.
    platform::SetFaultHook(nullptr);

    EXPECT_EQ(headFinder.asked, std::vector<std::string> { "notes.txt" });
    // The 13 bytes of the file are all in the head, so the finder sees the deciphered contents
    // although nothing was written.
    EXPECT_EQ(headFinder.heads, std::vector<std::string> { "private notes" });
    EXPECT_TRUE(finder.asked.empty()) << "a plain copy was looked at";
    // The streamed message is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_EQ(Listing(), std::vector<std::string> { FileNameOf(qld) });
    EXPECT_EQ(host.infos, QStringList { "No program is associated with files of type 'PDF document' (application/pdf); "
                                        "nothing was deciphered." });
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_TRUE(starter.launches.empty());
    EXPECT_TRUE(host.fileErrors.isEmpty());
    EXPECT_TRUE(host.fileListEnabled);
    EXPECT_EQ(host.waitCursor, 0);
}

TEST_F(LauncherTest, AFailedWipeIsAnErrorAndNothingClaimsTheCopyWasWiped)
{
    // Made before the hook is set: enciphering removes its source file too, and that removal must
    // not meet the injected error.
    const std::string qld = MakeQld("notes.txt", "private notes");
    // The name and the first bytes tell a type a program opens, the copy on disk one that none does.
    finder.program.reset();
    // The wipe's last step, the removal of the overwritten copy, fails.
    platform::SetFaultHook(
        [](platform::FaultPoint point, const std::string&) { return point == platform::FaultPoint::Remove ? EIO : 0; });

    // The path taken: headFinder still names Office, so the copy is written; finder then has no
    // program for it, so the copy is to be wiped; the removal returns EIO, and the launcher
    // reports a file error.
    launcher.LaunchEncryptedFile(qld);
    platform::SetFaultHook(nullptr);

    EXPECT_EQ(host.fileErrors.size(), 1u);
    // An information box after a wipe would say that the plain copy is gone, which is not true
    // here, so there must be none.
    EXPECT_TRUE(host.infos.isEmpty());
}

// The timer can tick during the launch only if this thread keeps handling events while the key is
// derived. Its ticks also drive the test: the first tries a second launch, the third presses
// Escape.
TEST_F(LauncherTest, AKeyDerivationLeavesTheWindowLiveAndEscapeGivesItUp)
{
    // Eight passes over 64 MiB: long enough to be given up half-way.
    const std::string costly = MakeQld("report.pdf", "the report", "secret1", format::Kind::Strong, { 8, 64 });
    const std::string cheap = MakeQld("notes.pdf", "the notes");
    // A shown widget to receive the Escape key, as the fixture's own widgets are hidden.
    QWidget focus;
    focus.show();
    // Restricts the counting to ticks that fall within the launch itself.
    bool inLaunch = false;
    int ticks = 0, waitCursorTicks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!inLaunch)
            return;
        ++ticks;
        // Adds 1 when the wait cursor is on and the list is disabled, otherwise 0. The total
        // equals ticks only if both held at each tick.
        waitCursorTicks += host.waitCursor > 0 && !host.fileListEnabled;
        if (ticks == 1)
            launcher.LaunchEncryptedFile(cheap); // a second launch meanwhile: ignored
        // With a 10 ms interval the third tick comes some 30 ms into the launch at the earliest,
        // when the costly derivation should still be running.
        if (ticks == 3)
            QTest::keyClick(&focus, Qt::Key_Escape);
    });
    timer.start();
    inLaunch = true;
    launcher.LaunchEncryptedFile(costly);
    inLaunch = false;
    timer.stop();
    EXPECT_GE(ticks, 3) << "the window's thread went on serving its events during the derivation";
    EXPECT_EQ(waitCursorTicks, ticks);
    // One dialog belongs to the costly file. The launch attempted on the first tick would have
    // raised the count had it not been ignored.
    EXPECT_EQ(host.passwordDialogs, 1);
    EXPECT_EQ(host.waitCursor, 0);
    EXPECT_TRUE(host.fileListEnabled);
    // Giving up leaves no key held, which is why the next launch has to ask again.
    EXPECT_FALSE(core.keys.HasKey());
    EXPECT_TRUE(starter.launches.empty());
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_TRUE(host.infos.isEmpty());

    // The next launch asks for the password again and starts once the given-up decipher has ended: that one
    // restored nothing, then or later.
    HaveProgram(false);
    launcher.LaunchEncryptedFile(cheap);
    // The host was not reset, so the count includes the dialog of the abandoned launch.
    EXPECT_EQ(host.passwordDialogs, 2);
    // Only the cheap file appears: the costly one never got as far as the search for a program.
    EXPECT_EQ(headFinder.asked, std::vector<std::string> { "notes.pdf" });
    EXPECT_EQ(headFinder.heads, std::vector<std::string> { "the notes" });
    EXPECT_EQ(Listing(), (std::vector<std::string> { "notes.QLD", "report.QLD" }));
    EXPECT_TRUE(host.fileErrors.isEmpty());
}

// Two scripts are at work: ui.answers serves the core's question about replacing the file,
// host.answers the launcher's question about opening it. After a no to the first, the second is
// never asked and the other notes.txt stays. After a yes, the file is replaced, offered, declined
// and wiped.
TEST_F(LauncherTest, TheDeciphersQuestionWaitsForItsAnswerOnTheWindowsThread)
{
    // The plain name is taken: the decipher, on its own thread, asks whether to replace, and acts on the answer.
    for (const int answer : { AnswerNo, AnswerYes }) {
        SCOPED_TRACE(answer == AnswerYes ? "yes" : "no");
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        host = ScriptedHost {};
        host.answers = { AnswerNo }; // the program is not started: the copy is wiped
        starter.launches.clear();
        ui.questions.clear();
        const std::string qld = MakeQld("notes.txt", "the notes");
        // Written after MakeQld, which uses the same name for its own plain file and expects it to
        // be gone at the end.
        WriteFile(dir / "notes.txt", "another notes.txt");
        ui.answers = { answer };

        launcher.LaunchEncryptedFile(qld);

        EXPECT_EQ(ui.questions, std::vector<std::string> { "notes.txt exists. Replace?" });
        EXPECT_EQ(host.questions.size(), answer == AnswerYes ? 1u : 0u) << "the program is offered once replaced";
        // After a yes, the file is missing because the deciphered copy that replaced it was wiped
        // when the program was declined.
        EXPECT_EQ(Exists(dir / "notes.txt"), answer == AnswerNo);
        if (answer == AnswerNo)
            EXPECT_EQ(ReadFile(dir / "notes.txt"), "another notes.txt");
        EXPECT_TRUE(Exists(qld));
        EXPECT_EQ(host.waitCursor, 0);
        EXPECT_TRUE(host.fileListEnabled);
    }
}

TEST_F(LauncherTest, WrongKeyForgetsTheKeyAndStopsTheCountdown)
{
    const std::string qld = MakeQld("budget.ods", "numbers", "secret1");
    // A key from an earlier file is held and counting down.
    core.keys.SetPassword("another");
    // Gives the test a visible, running countdown, so that CountdownHidden below shows it was
    // stopped and not merely never started.
    life.ShowCountdown(true, true);

    launcher.LaunchEncryptedFile(qld);

    // The held key is tried without asking, so the mismatch shows up as a bad key and not as a
    // password dialog.
    EXPECT_EQ(host.passwordDialogs, 0);
    EXPECT_EQ(host.infos, QStringList { QString::fromStdString("BAD KEY! " + qld) });
    EXPECT_EQ(host.helpContexts, std::vector<int> { 1 });
    EXPECT_FALSE(core.keys.HasKey());
    EXPECT_TRUE(CountdownHidden());
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_TRUE(starter.launches.empty());
    EXPECT_EQ(Listing(), std::vector<std::string> { FileNameOf(qld) });
    EXPECT_TRUE(host.fileListEnabled);
    EXPECT_EQ(host.waitCursor, 0);

    // The next file asks for the password again.
    host.answers = { AnswerNo };
    launcher.LaunchEncryptedFile(qld);
    // The count was still 0 after the first launch, so this dialog belongs to the second.
    EXPECT_EQ(host.passwordDialogs, 1);
}

TEST_F(LauncherTest, CancelledPasswordDoesNothing)
{
    const std::string qld = MakeQld("letter.doc", "dear");
    // An empty password is how the scripted dialog reports that it was cancelled.
    host.password.clear();

    launcher.LaunchEncryptedFile(qld);

    EXPECT_EQ(host.passwordDialogs, 1);
    // Counts how often the list was disabled, so 0 shows that the launcher stopped before starting
    // any work and not that it merely tidied up afterwards.
    EXPECT_EQ(host.fileListDisabled, 0);
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_TRUE(host.infos.isEmpty());
    EXPECT_TRUE(finder.asked.empty());
    EXPECT_EQ(Listing(), std::vector<std::string> { FileNameOf(qld) });
    EXPECT_TRUE(CountdownHidden());
}

TEST_F(LauncherTest, HeldKeyOpensTheNextFileWithoutAsking)
{
    // Both files are made before the first launch, under the same default password. Making the
    // second one later would empty the key that the test wants to see reused.
    const std::string first = MakeQld("a.txt", "first");
    const std::string second = MakeQld("b.txt", "second");
    host.answers = { AnswerYes, AnswerYes };
    host.checkKeep = true;

    launcher.LaunchEncryptedFile(first);
    // Without a tick in between, the zero expected from KeyTicks below would hold even if the
    // second launch did not restart the key's life.
    life.OnKeyTimerTick(); // some time passes; the second use restarts the key's life
    launcher.LaunchEncryptedFile(second);

    EXPECT_EQ(host.passwordDialogs, 1);
    ASSERT_EQ(starter.launches.size(), 2u);
    EXPECT_EQ(starter.launches[1].contentsAtStart, "second");
    EXPECT_EQ(life.KeyTicks(), 0);
    EXPECT_TRUE(CountdownShown());
}

// The lone byte E9 followed by a slash is not valid UTF-8, so a path that passed through a UTF-8
// text conversion on its way to the program would come out changed and fail the comparison.
TEST_F(LauncherTest, FolderNamesThatAreNotUtf8ReachTheProgramUnchanged)
{
    const std::string folder = dir / "caf\xe9/";
    std::filesystem::create_directory(folder);
    WriteFile(folder + "menu du jour.txt", "croissants");
    core.keys.SetPassword("secret1");
    const TransformResult made = core.transform.Encipher(folder + "menu du jour.txt", { SourceAfter::Removed });
    ASSERT_TRUE(made.ok());
    core.keys.EmptyKey();
    const std::string qld = made.outputPath;
    host.answers = { AnswerYes };
    host.checkKeep = true;

    launcher.LaunchEncryptedFile(qld);

    ASSERT_EQ(starter.launches.size(), 1u);
    EXPECT_EQ(starter.launches[0].path, folder + "menu du jour.txt");
    EXPECT_EQ(starter.launches[0].contentsAtStart, "croissants");
    // The question names only the file, without its folder.
    EXPECT_EQ(host.questions, QStringList { "Open menu du jour.txt with Office" });
}

TEST_F(LauncherTest, RecycleFileReportsTheTrashsReason)
{
    std::vector<std::string> trashed;
    bool succeeds = true;
    // Stands in for the desktop's trash and gives the outcome that succeeds selects when the call
    // is made, so one function covers both the success and the failure.
    launcher.trash = [&](const std::string& path) {
        trashed.push_back(path);
        platform::DesktopOutcome outcome;
        outcome.done = succeeds;
        if (!succeeds)
            outcome.error = "Trashing on system internal mounts is not supported";
        return outcome;
    };
    // The file is never created, as the replaced trash function only records the path. The byte E9
    // checks that the path arrives unchanged.
    const std::string path = dir / "caf\xe9.QLP";
    QString error;
    EXPECT_TRUE(launcher.RecycleFile(path, &error));
    succeeds = false;
    EXPECT_FALSE(launcher.RecycleFile(path, &error));
    EXPECT_EQ(error, "Trashing on system internal mounts is not supported");
    EXPECT_EQ(trashed, (std::vector<std::string> { path, path }));
}

// What a launch in a fresh process needs: an application, the core, the key's lifetime and a scripted host.
struct LauncherChild
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static and not temporaries.
    static int& Argc()
    {
        static int argc = 1;
        return argc;
    }
    static char** Argv()
    {
        static char name[] = "gui_tests";
        static char* argv[] = { name, nullptr };
        return argv;
    }
    // The comma expression sets the platform variable before QApplication is constructed and reads
    // it, so the child process needs no display.
    LauncherChild()
        : app((qputenv("QT_QPA_PLATFORM", "offscreen"), Argc()), Argv())
        , core(ui)
        , life(core.keys, { &gaugeKey, &gaugeKey2, &butKeyOff, &butKeyOff2 })
    {
    }
    // Has to stay the first member: Qt requires an application object before any widget is
    // created, and the gauges and buttons below are widgets.
    QApplication app;
    test::ScriptedUi ui;
    CipherSubsystem core;
    widgets::FlatGauge gaugeKey, gaugeKey2;
    QWidget butKeyOff, butKeyOff2;
    KeyLifetime life;
    ScriptedHost host;
};

// The same flow against the desktop's own association database: a recording program registered for
// text files in a sandboxed desktop. GIO reads its folders once, so the launch runs in a fresh process.
const bool kIsGioChild = test::RunGioChildIfAsked({
    { "launch-qld",
      [](const std::vector<std::string>& args, test::GioResults& out) {
          // Runs while kIsGioChild is being initialised and not inside a test, so it brings its
          // own application. The arguments are the path of the .QLD, the answer as a number, and
          // "keep" or an empty string.
          LauncherChild child;
          ScriptedHost& host = child.host;
          CipherSubsystem& core = child.core;
          KeyLifetime& life = child.life;
          host.answers = { std::stoi(args.at(1)) };
          host.checkKeep = args.at(2) == "keep";
          SecureLauncher launcher(core, life, host, host);
          launcher.LaunchEncryptedFile(args.at(0));
          // Results travel back as strings, so lists are joined with a bar. An empty list becomes
          // an empty string.
          out["questions"] = ToNativePath(host.questions.join(QLatin1Char('|')));
          out["infos"] = ToNativePath(host.infos.join(QLatin1Char('|')));
      } },
    { "edit-and-reencipher",
      [](const std::vector<std::string>& args, test::GioResults& out) {
          LauncherChild child;
          ScriptedHost& host = child.host;
          CipherSubsystem& core = child.core;
          KeyLifetime& life = child.life;
          host.answers = { AnswerYes, AnswerYes }; // open it; encrypt it again
          host.checkKeep = true;
          PlainCopies copies(core, life, host);
          SecureLauncher launcher(core, life, host, host);
          launcher.SetPlainCopies(&copies);
          long pid = 0;
          // Starts the program for real and only copies out the process id on the way, since the
          // launcher does not hand it to the test.
          launcher.launch
              = [&](const platform::AssociatedProgram& p, const std::string& path) {
                    const platform::DesktopOutcome started = platform::LaunchProgram(p, path);
                    pid = started.pid;
                    return started;
                };
          launcher.LaunchEncryptedFile(args.at(0));
          // Read as soon as the launch returns, before the event loop has had a chance to notice
          // that the program ended.
          out["listed"] = std::to_string(copies.Copies().size());
          out["pid"] = pid > 0 ? "known" : "unknown";
          // Keeps handling events until the second question has been asked and no copy is listed
          // any more. The question alone is not enough, because enciphering the file again follows
          // the answer. Running out of time gives "no".
          const bool done
              = QTest::qWaitFor([&] { return host.questions.size() >= 2 && copies.Copies().empty(); }, quillock::test::EventWaitMs);
          out["done"] = done ? "yes" : "no";
          out["questions"] = ToNativePath(host.questions.join(QLatin1Char('|')));
          out["errors"] = ToNativePath(host.fileErrors.join(QLatin1Char('|')));
      } },
});

TEST(LauncherDesktopTest, OpensThePlainCopyWithTheDesktopsProgram)
{
    struct Case
    {
        const char* what;
        int answer;
        const char* keep;
        bool started;
        bool qldRemains;
        const char* reminder;
    } cases[] = {
        { "yes", AnswerYes, "", true, false, "Dont't forget to re-encrypt the file." },
        { "yes, keep", AnswerYes, "keep", true, true, "Dont't forget to wipe the file." },
        { "no", AnswerNo, "", false, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GioSandbox box;
        // Skipping returns from the whole test, so the remaining cases are not tried either.
        if (!box.HasTypeDatabase())
            GTEST_SKIP() << "no shared-mime-info database in /usr/share/mime";
        // Installed before the child process starts, because GIO reads its folders once and would
        // not notice a program added later.
        const std::string script = box.InstallRecorder("quillock-test-opener.desktop", "text/plain");
        const std::string plain = box.work() + "notes.txt";
        test::ScriptedUi ui;
        CipherSubsystem core(ui);
        WriteFile(plain, "private notes");
        // The key stays in this process. The child has none and gets the password from its own
        // scripted host, which must supply the same one.
        core.keys.SetPassword("secret1");
        const TransformResult made = core.transform.Encipher(plain, { SourceAfter::Removed });
        ASSERT_TRUE(made.ok());
        const std::string qld = made.outputPath;

        test::GioResults r = box.Run("launch-qld", { qld, std::to_string(c.answer), c.keep });

        ASSERT_EQ(r["_error"], "");
        EXPECT_EQ(r["questions"], "Open notes.txt with Quillock test opener");
        EXPECT_EQ(r["infos"], c.reminder);
        // A missing start can only be shown by waiting in vain, so that case gets a short 300 ms,
        // while an expected start may take up to EventWaitMs.
        auto args = box.WaitForArguments(c.started ? std::chrono::milliseconds(test::EventWaitMs) : std::chrono::milliseconds(300));
        EXPECT_EQ(args.has_value(), c.started);
        if (args) {
            EXPECT_EQ(*args, std::vector<std::string> { plain });
            EXPECT_EQ(ReadFile(plain), "private notes");
        } else {
            // After a no, the copy that had been written for the question is wiped again.
            EXPECT_FALSE(Exists(plain));
        }
        EXPECT_EQ(Exists(qld), c.qldRemains);
    }
}

// A real program edits the copy and exits; the launcher notices the end of its process and enciphers the
// copy again, in place of the old .QLD.
TEST(LauncherDesktopTest, TheCopyAProgramChangedIsEncipheredAgainWhenItExits)
{
    test::GioSandbox box;
    if (!box.HasTypeDatabase())
        GTEST_SKIP() << "no shared-mime-info database in /usr/share/mime";
    const std::string script = box.InstallEditor("quillock-test-editor.desktop", "text/plain", "edited by the program");
    const std::string plain = box.work() + "notes.txt";
    test::ScriptedUi ui;
    CipherSubsystem core(ui);
    WriteFile(plain, "private notes");
    core.keys.SetPassword("secret1");
    const TransformResult made = core.transform.Encipher(plain, { SourceAfter::Removed });
    ASSERT_TRUE(made.ok());
    const std::string qld = made.outputPath;

    // Only the path is passed, as this action sets its own answers and the keep setting.
    test::GioResults r = box.Run("edit-and-reencipher", { qld });

    ASSERT_EQ(r["_error"], "");
    EXPECT_EQ(r["listed"], "1");
    // The launcher recognises the end of the editing by the end of this process, so an unknown id
    // would leave it nothing to watch.
    EXPECT_EQ(r["pid"], "known");
    EXPECT_EQ(r["done"], "yes");
    EXPECT_EQ(r["questions"],
              "Open notes.txt with Quillock test editor"
                  "|notes.txt was changed. Encrypt it again, replacing notes.QLD?");
    EXPECT_EQ(r["errors"], "");
    EXPECT_FALSE(Exists(plain));
    // The new file takes the old one's name. A second .QLD under another name or a leftover from
    // the wipe would show up here.
    EXPECT_EQ(test::Names(box.work()), std::set<std::string> { "notes.QLD" });
    // The core here still holds the key set above, so success shows that the child enciphered the
    // edited copy under the same password.
    const TransformResult restored = core.transform.Decipher(qld, { SourceAfter::Kept, NamingContext::Launcher });
    ASSERT_TRUE(restored.ok()) << restored.reason;
    EXPECT_EQ(ReadFile(restored.outputPath), "edited by the program");
}

} // namespace
} // namespace quillock

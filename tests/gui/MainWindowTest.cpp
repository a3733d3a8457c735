/*
 * Drives the complete main window as a user would and checks the outcome on its widgets, in its
 * work list and on disk. Each fixture test starts with cleared settings, a shown window and a
 * temporary folder of its own; it writes files there, adds them through the file list and then
 * starts a run or switches page or mode. A run opens modal dialogs and comes back only when they
 * are answered, so the answers are queued on the ModalDriver before the call, in the order in
 * which the dialogs will appear. The helpers at the top build such answers, and a queued answer
 * can also act on the window while its dialog is still open, which is how events during a run are
 * played.
 */
#include "ModalDriver.h"
#include "WindowParts.h"
#include "app/ApplicationIdentity.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "batchpage/BatchPage.h"
#include "viewer/LauncherPage.h"
#include "viewer/ViewerPage.h"
#include "app/PageSwitch.h"
#include "dialogs/DecryptionPasswordDialog.h"
#include "dialogs/EncryptionPasswordDialog.h"
#include "dialogs/QuestionDialog.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "support/TempDir.h"
#include "widgets/BlinkLabel.h"
#include "widgets/CaptionBar.h"
#include "widgets/FileBoxes.h"
#include "widgets/FlatGauge.h"
#include "widgets/LedLamp.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/PictureButton.h"
#include "widgets/ResizerPanel.h"
#include "widgets/TitledPanel.h"
#include "batchpage/WorkListModel.h"
#include "batchpage/WorkListPage.h"
#include "support/Waits.h"
#include "support/ProgramSettings.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::test;

namespace {

// Types the password into the open password dialog and confirms with Enter, as a user does.
ModalDriver::Action TypePassword(const QString& password)
{
    // The password is captured by value because the action runs later, when a dialog opens, and
    // the parameter is gone by then. Encryption asks for the password twice, so both fields are
    // filled before Return; decryption has one field.
    return [password](QWidget* w) {
        if (auto* enc = qobject_cast<EncryptionPasswordDialog*>(w)) {
            QTest::keyClicks(enc->passwordEdit, password);
            QTest::keyClicks(enc->repeatEdit, password);
            QTest::keyClick(enc->repeatEdit, Qt::Key_Return);
        } else if (auto* dec = qobject_cast<DecryptionPasswordDialog*>(w)) {
            QTest::keyClicks(dec->passwordEdit, password);
            QTest::keyClick(dec->passwordEdit, Qt::Key_Return);
        } else {
            // A dialog of another type is closed instead of left open, since an unanswered modal
            // dialog would hold the test in its event loop.
            w->close();
        }
    };
}

// Builds an answer to a QuestionDialog: 1 presses Yes, 2 presses No and any other number presses
// Cancel. If asked is given, the question's text is appended to it before the answer is pressed.
// The action keeps only the pointer, so the list must outlive the dialog.
ModalDriver::Action AnswerQuestion(int answer, QStringList* asked = nullptr)
{
    return [answer, asked](QWidget* w) {
        auto* ask = qobject_cast<QuestionDialog*>(w);
        if (!ask) {
            w->close();
            return;
        }
        if (asked)
            asked->push_back(ask->questionLabel->text());
        if (answer == 1)
            ask->OnYesPressed();
        else if (answer == 2)
            ask->OnNoPressed();
        else
            ask->OnCancelPressed();
    };
}

// The fixture takes the window and Bind() from WindowParts. A test that puts a new MainWindow in
// place calls Bind() again before it goes on.
class MainWindowTest : public ::testing::Test, protected test::WindowParts
{
protected:
    void SetUp() override
    {
        // The settings are cleared before the window is made, because the constructor already
        // restores the saved position; a value left by an earlier test would otherwise show up
        // here.
        test::ClearProgramSettings();
        window = std::make_unique<MainWindow>();
        window->show();
        Bind();
    }
    void TearDown() override
    {
        // The window is destroyed here and not left to the destructors: it belongs to the base
        // class, so dir and driver, members of the derived class, would be gone before it.
        window->close();
        window.reset();
    }
    // Points the folder list at the test folder and adds the named files of the file list.
    void AddFiles(const QStringList& names)
    {
        fr->folderList->SetDirectory(QString::fromStdString(dir.path()));
        // The folder may be the one already shown, so the list is read again to pick up files
        // written since.
        fr->fileList->Update();
        fr->fileList->clearSelection();
        for (int i = 0; i < fr->fileList->count(); ++i) {
            auto* item = fr->fileList->item(i);
            // Every row is set one way or the other, so the selection is exactly the wanted names.
            // A name that the list does not show, for instance because the current mask leaves it
            // out, is passed over silently; the mode is therefore chosen before the call, and
            // tests assert the row count where it matters.
            item->setSelected(names.contains(item->text()));
        }
        window->WorkListHandlers().OnAddFilePressed();
    }
    // Panel 0 is the one the tests read most closely: it shows the number of rows, such as "1
    // File(s)", and during a run what is being done.
    QString Panel(int i) const { return fr->statusBar->panelText(i); }

    // A new fixture object is made for each test, so neither files nor queued answers carry over
    // from one to the next.
    TempDir dir;
    ModalDriver driver;
};

TEST_F(MainWindowTest, StartsAsDesigned)
{
    EXPECT_EQ(window->objectName(), "FmainQLK");
    EXPECT_EQ(window->size(), QSize(599, 411));
    EXPECT_EQ(fr->captionBar->caption(), "MARLITH  Quillock 32-bit v 2.6");
    // The canvas is 8 pixels narrower and 28 pixels lower than the window (599 - 591 and 411 -
    // 383). The resizing test counts on this border staying the same.
    EXPECT_EQ(fr->resizer->size(), QSize(591, 383));
    EXPECT_EQ(fr->notebook->currentIndex(), 0);
    EXPECT_EQ(fr->notebook->tabText(0), "En&crypt/Decrypt");
    EXPECT_EQ(fr->notebook->tabText(1), "&Viewer");
    EXPECT_EQ(fr->notebook->tabText(2), "&Launcher");
    EXPECT_TRUE(bp->encryptRadio->isChecked());
    EXPECT_FALSE(bp->previewCheck->isChecked());
    EXPECT_FALSE(fr->previewPanel->isVisible());
    EXPECT_EQ(fr->filterBox->Filter(), QString::fromLatin1(DefaultFilterText));
    EXPECT_EQ(window->DefaultFilter(), QString::fromLatin1(DefaultFilterText));
    EXPECT_TRUE(fr->progressGauge->isVisible());
    EXPECT_EQ(fr->progressGauge->value(), 0);
    EXPECT_TRUE(fr->readyLamp->isOn());
    EXPECT_FALSE(fr->busyLamp->isOn());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Panel(i).isEmpty());
    // The casts give the braced list one element type, as the buttons need not share one.
    // isHidden() looks at the widget's own state, so a hidden parent could not make this pass.
    for (QWidget* hidden : { (QWidget*)bp->runButton, (QWidget*)bp->clearButton, (QWidget*)bp->removeButton })
        EXPECT_TRUE(hidden->isHidden());

    // Controls keep their designed place at the designed size.
    const std::pair<const char*, QRect> placed[] = {
        { "FilterComboBox1", { 6, 75, 155, 24 } },
        { "FileListBox1", { 8, 208, 153, 153 } },
        { "TabNotebook1", { 165, 74, 420, 287 } },
        { "StatusBar1", { 1, 363, 589, 19 } },
        { "files", { 48, 19, 361, 198 } },
        { "ButtOk", { 184, 210, 113, 49 } },
        { "Gauge1", { 453, 3, 76, 15 } },
        { "LedBusy", { 552, 5, 20, 10 } },
        { "qt_tabwidget_stackedwidget", { 4, 31, 412, 252 } }, // the notebook's page area
        { "DRLabel2", { 16, 224, 223, 16 } },
        { "DRLabel1", { 64, 104, 294, 20 } },
    };
    for (const auto& [name, rect] : placed) {
        // The widgets are looked up by object name, so renaming one breaks this table. Each
        // rectangle is relative to the widget's own parent, which is why positions of different
        // rows cannot be compared with each other.
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        EXPECT_EQ(w->geometry(), rect) << name;
    }
    // 11 pixels is the size at the designed scale; with the canvas doubled the font is expected to
    // be 22.
    for (QLabel* blinking : { (QLabel*)lp->launcherHint, (QLabel*)vp->viewerHint })
        EXPECT_EQ(blinking->font().pixelSize(), 11) << blinking->objectName().toStdString();
}

TEST_F(MainWindowTest, ResizingScalesControlsAndKeepsProportions)
{
    // The window grows by exactly one canvas, 591 by 383, to 1190 by 794. The border of 8 and 28
    // does not grow, so the canvas becomes 1182 by 766, twice its designed size.
    window->resize(599 + 591, 411 + 383); // the canvas doubles
    // Pending resize and layout events are handled before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(fr->resizer->size(), QSize(2 * 591, 2 * 383));
    // The designed rectangle 8, 208, 153, 153 with each number doubled: position and size scale
    // alike.
    EXPECT_EQ(fr->fileList->geometry(), QRect(16, 416, 306, 306));
    for (const char* page : { "TabPage0", "TabPage1", "TabPage2" }) {
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(page));
        ASSERT_TRUE(w) << page;
        // A page's parent is the notebook's page area, designed as 4, 31, 412, 252. Doubling gives
        // 8, 62, 824, 504, so the tab row above it scales as well.
        EXPECT_EQ(w->parentWidget()->geometry(), QRect(8, 62, 824, 504)) << page << ": the page area";
    }
    EXPECT_EQ(vp->viewerHint->font().pixelSize(), 22);
    EXPECT_EQ(fr->statusBar->panelWidths().value(0), 300);
}

// One step of a sequence and not a case of its own: the same window goes from row to row, so each
// row starts from the page and mode that the row before it left.
struct SwitchCase
{
    int page;
    const char* radio; // mode chosen before the page
    const char* filter;
    const char* mask; // nullptr: the filter's first entry
    bool previewShown;
};

TEST_F(MainWindowTest, PageAndModeSwitchFollowsTheTable)
{
    // The order matters. The rows go through the three modes on the first page, then to the other
    // two pages, and at last return to the first page to show that its own filter comes back.
    const SwitchCase cases[] = {
        { 0, "RadioDecrypt", EncryptedFilesFilter, EncryptedFilesMask, false },
        { 0, "RadioWipe", DefaultFilterText, "*.*", true },
        { 0, "RadioEncrypt", DefaultFilterText, "*.*", true },
        { 1, "RadioEncrypt", EncryptedPicsFilter, EncryptedPicsMask, false },
        { 2, "RadioEncrypt", EncryptedDataFilter, EncryptedDataMask, false },
        { 0, "RadioEncrypt", DefaultFilterText, "*.*", true },
    };
    for (const auto& s : cases) {
        SCOPED_TRACE(std::to_string(s.page) + s.radio);
        // The mode is set only while the first page is showing. The last two rows start from pages
        // 1 and 2, so their radio name merely repeats the Encrypt mode still in force from earlier
        // rows.
        if (fr->notebook->currentIndex() == 0)
            window->findChild<QRadioButton*>(s.radio)->setChecked(true);
        fr->notebook->setCurrentIndex(s.page);
        EXPECT_EQ(fr->filterBox->Filter(), QString::fromLatin1(s.filter));
        EXPECT_EQ(fr->fileList->Mask(), QString::fromLatin1(s.mask));
        // isVisible() covers both ways in which the check box can be out of sight: hidden itself
        // in Decrypt mode, or lying on a page that is not showing.
        EXPECT_EQ(bp->previewCheck->isVisible(), s.previewShown);
        // The check box is never ticked in this sequence, so no switch may bring up the panel on
        // its own.
        EXPECT_FALSE(fr->previewPanel->isVisible());
    }
}

TEST_F(MainWindowTest, EverySwitchResetsTheWorkingState)
{
    WriteFile(dir / "a.txt", "a");
    AddFiles({ "a.txt" });
    ASSERT_EQ(window->WorkList().Count(), 1);
    // isVisibleTo() asks whether the button would show together with the window, so the answer
    // does not depend on the window being on screen.
    EXPECT_TRUE(bp->runButton->isVisibleTo(window.get()));
    // The handler is called directly because setting the notebook to the index it already has
    // gives no change signal.
    window->OnPageChosen(); // a click on the tab already showing
    EXPECT_EQ(window->WorkList().Count(), 0);
    EXPECT_EQ(window->WorkList().WorkListTotal(), 0);
    EXPECT_TRUE(bp->runButton->isHidden());
    EXPECT_TRUE(Panel(0).isEmpty());

    // "JPEG (*.jpg)" chosen in Encrypt mode stays chosen in Wipe mode; Decrypt then Encrypt gives the first entry.
    fr->filterBox->setCurrentIndex(2);
    // Makes sure that index 2 is the entry meant, before the checks that rely on it.
    ASSERT_EQ(fr->filterBox->currentText(), "JPEG (*.jpg)");
    bp->wipeRadio->setChecked(true);
    EXPECT_EQ(fr->filterBox->currentText(), "JPEG (*.jpg)");
    EXPECT_EQ(fr->fileList->Mask(), "*.JPG");
    // Decrypt mode installs a filter of its own, so the JPEG choice is lost; going back to Encrypt
    // installs the default filter again, which starts at its first entry. Encrypt and Wipe share
    // one filter, which is why the choice survived above.
    bp->decryptRadio->setChecked(true);
    bp->encryptRadio->setChecked(true);
    EXPECT_EQ(fr->filterBox->currentText(), "All Files (*.*)");

    // The preview panel follows the check box, and hides in Decrypt mode.
    bp->previewCheck->click();
    EXPECT_TRUE(fr->previewPanel->isVisible());
    bp->decryptRadio->setChecked(true);
    EXPECT_FALSE(fr->previewPanel->isVisible());
    // The check box keeps its tick while Decrypt mode hides the panel, so the panel returns
    // without another click.
    bp->encryptRadio->setChecked(true);
    EXPECT_TRUE(fr->previewPanel->isVisible());
    // It lies beside the page's controls, never over one: each stays visible and can be clicked.
    const QRect preview(fr->previewPanel->mapTo(window.get(), QPoint(0, 0)), fr->previewPanel->size());
    // findChildren() goes down the whole tree, but only direct children are compared, since nested
    // widgets lie within them. Both rectangles are mapped to the window first, because the panel
    // and the controls have different parents.
    for (QWidget* control : bp->findChildren<QWidget*>()) {
        if (!control->isVisible() || control->parentWidget() != bp)
            continue;
        const QRect at(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_FALSE(preview.intersects(at)) << control->objectName().toStdString() << " lies under the preview";
    }
}

struct TabClickCase
{
    Qt::MouseButton button;
    int tab;
    int pageAfter;
    // Tells whether the click left the page alone. It decides two checks, the row count (1 or 0)
    // and whether the run button shows.
    bool workListKept;
};

TEST_F(MainWindowTest, TabReachesOnlyTheCheckedModeAndSpaceThereKeepsIt)
{
    window->activateWindow();
    // Key presses go to the application's focus widget, and there is none while no window of the
    // program is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The mode is set as the page switch sets it, without the focus: first on a fresh window, then after the
    // focus has been on another mode.
    QRadioButton* radios[] = { bp->encryptRadio, bp->decryptRadio, bp->wipeRadio };
    // Each pass ends by moving the mode with an arrow key: Decrypt ends on Wipe, and Wipe ends on
    // Decrypt. So the third pass sets Encrypt while the focus is on Decrypt, which is the case
    // where the Tab stop could stay behind on the old button.
    for (QRadioButton* checked : { bp->decryptRadio, bp->wipeRadio, bp->encryptRadio }) {
        SCOPED_TRACE(checked->objectName().toStdString());
        checked->setChecked(true);
        WriteFile(dir / "a.txt", "a");
        AddFiles({ "a.txt" });
        // The count is read and not assumed, because the file mask of the mode decides whether
        // a.txt can be added at all.
        const int listed = window->WorkList().Count();
        for (Qt::Key key : { Qt::Key_Tab, Qt::Key_Backtab }) {
            SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
            bp->workListView->setFocus(Qt::OtherFocusReason);
            std::map<QWidget*, int> visits;
            // Only the places where the focus landed are counted, so it does no harm if the 40
            // presses go round the controls more than once.
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                ++visits[QApplication::focusWidget()];
            }
            EXPECT_GT(visits[checked], 0) << "the checked mode is a stop";
            // count() is 0 for a widget that never had the focus. Unlike operator[] it adds no
            // entry for the button it asks about.
            for (QRadioButton* other : radios)
                if (other != checked)
                    EXPECT_EQ(visits.count(other), 0u) << other->objectName().toStdString();
        }
        checked->setFocus(Qt::TabFocusReason);
        // Space on a radio button that is already checked changes nothing. If it were taken as a
        // mode switch, the page would reset and the row count would drop to 0 wherever a row was
        // listed.
        QTest::keyClick(checked, Qt::Key_Space);
        EXPECT_TRUE(checked->isChecked());
        EXPECT_EQ(window->WorkList().Count(), listed) << "the list stays";
        // The arrows still move the mode, and the stop goes with it.
        const bool last = checked == bp->wipeRadio;
        // Wipe is the last of the three, so from there the step goes left to Decrypt. The others
        // step right: Encrypt to Decrypt, and Decrypt to Wipe.
        QRadioButton* next = last ? bp->decryptRadio : (checked == bp->encryptRadio ? bp->decryptRadio : bp->wipeRadio);
        QTest::keyClick(checked, last ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_TRUE(next->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), next);
        // The policy is a set of flags, so only the Tab bit is tested. The button left behind
        // loses that bit but may still take the focus by a click.
        EXPECT_TRUE(next->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(checked->focusPolicy() & Qt::TabFocus);
    }
}

TEST_F(MainWindowTest, OnlyALeftClickOnTheTabRowSwitches)
{
    WriteFile(dir / "a.txt", "a");
    const TabClickCase cases[] = {
        { Qt::RightButton, PageEncryptDecrypt, PageEncryptDecrypt, true },
        { Qt::MiddleButton, PageEncryptDecrypt, PageEncryptDecrypt, true },
        { Qt::RightButton, PageViewer, PageEncryptDecrypt, true },
        { Qt::MiddleButton, PageLauncher, PageEncryptDecrypt, true },
        { Qt::LeftButton, PageEncryptDecrypt, PageEncryptDecrypt, false }, // the showing tab resets its page
        { Qt::LeftButton, PageViewer, PageViewer, false },
    };
    QTabBar* bar = fr->notebook->tabBar();
    for (const auto& s : cases) {
        SCOPED_TRACE(std::to_string(int(s.button)) + " on tab " + std::to_string(s.tab));
        // Each case starts from the first page with one row, whatever page the click before it led
        // to.
        fr->notebook->setCurrentIndex(PageEncryptDecrypt);
        AddFiles({ "a.txt" });
        ASSERT_EQ(window->WorkList().Count(), 1);
        // tabRect() is in the tab bar's own coordinates, so the click is sent to the bar and not
        // to the notebook.
        QTest::mouseClick(bar, s.button, {}, bar->tabRect(s.tab).center());
        EXPECT_EQ(fr->notebook->currentIndex(), s.pageAfter);
        EXPECT_EQ(window->WorkList().Count(), s.workListKept ? 1 : 0);
        EXPECT_EQ(bp->runButton->isVisibleTo(window.get()), s.workListKept);
        // A right or middle click leaves its row in the list; it is removed so that the next case
        // counts from zero again.
        window->WorkListHandlers().OnClearPressed();
    }
}

TEST_F(MainWindowTest, EncryptDecryptAndWipeRunsEndToEnd)
{
    WriteFile(dir / "one.txt", "first file");
    WriteFile(dir / "Two.jpg", "second file");
    AddFiles({ "one.txt", "Two.jpg" });
    ASSERT_EQ(window->WorkList().Count(), 2);

    // The answer has to be queued first, as OnRunPressed() returns only after the dialog and the
    // run are over.
    driver.Then(TypePassword("good password"));
    window->OnRunPressed();
    // Nothing left in the queue proves that the password was in fact asked; an answer never used
    // would otherwise go to the next dialog.
    EXPECT_EQ(driver.Remaining(), 0);
    // The new extension follows the kind of file, .txt to .QLD and .jpg to .QLP, while the base
    // name keeps its capitals.
    EXPECT_TRUE(Exists(dir / "one.QLD"));
    EXPECT_TRUE(Exists(dir / "Two.QLP"));
    EXPECT_FALSE(Exists(dir / "one.txt"));
    EXPECT_EQ(window->WorkList().Count(), 0);
    EXPECT_TRUE(fr->readyLamp->isOn());
    // The gauge is visible at the start but hidden after a run, so it does not simply return to
    // its first state.
    EXPECT_FALSE(fr->progressGauge->isVisible());
    EXPECT_TRUE(bp->runButton->isHidden());
    EXPECT_TRUE(fr->fileList->findItems("one.QLD", Qt::MatchExactly).size() == 1) << "the file list re-read";

    // A third file under another password, then decrypt all three with the first.
    WriteFile(dir / "three.txt", "third file");
    AddFiles({ "three.txt" });
    driver.Then(TypePassword("other password"));
    window->OnRunPressed();

    bp->decryptRadio->setChecked(true);
    AddFiles({ "one.QLD", "Two.QLP", "three.QLD" });
    ASSERT_EQ(window->WorkList().Count(), 3);
    QStringList boxes;
    driver.Then(TypePassword("good password"));
    // A decrypt run ends with a summary box and needs this second answer; the encrypt runs above
    // queue only the password.
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->OnRunPressed();
    // one.QLD and Two.QLP fit the password, and three.QLD was enciphered under the other one. A
    // wrong key is counted and does not end the run, and that file stays as it is.
    EXPECT_EQ(boxes, QStringList { "2 files decrypted, 1 files with wrong key." });
    EXPECT_EQ(ReadFile(dir / "one.txt"), "first file");
    // The .jpg extension comes back although the name Two.QLP no longer shows it.
    EXPECT_EQ(ReadFile(dir / "Two.jpg"), "second file");
    EXPECT_TRUE(Exists(dir / "three.QLD"));

    bp->wipeRadio->setChecked(true);
    AddFiles({ "one.txt", "Two.jpg", "three.QLD" });
    QStringList asked;
    driver.Then(AnswerQuestion(1, &asked));
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->OnRunPressed();
    EXPECT_EQ(asked, QStringList { "DELETE THE FILES ?" });
    // boxes still holds the summary of the decrypt run, so only its last entry belongs to this
    // one.
    EXPECT_EQ(boxes.last(), "3 files wiped.");
    for (const char* n : { "one.txt", "Two.jpg", "three.QLD" })
        EXPECT_FALSE(Exists(dir / n)) << n;
}

TEST_F(MainWindowTest, EncryptRunStopsAtTheFirstFailure)
{
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "b.txt", "b");
    AddFiles({ "a.txt", "b.txt" });
    unlink((dir / "a.txt").c_str()); // gone between adding and the run
    QStringList boxes, details;
    driver.Then(TypePassword("good password"));
    // The box is read before it is accepted, since it cannot be counted on once the run goes on.
    // ASSERT_TRUE leaves only this function and not the test, and it needs one that returns
    // nothing.
    driver.Then([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        details << box->detailedText() << box->informativeText();
        // AcceptBox() only builds an action; calling it at once with this box records the text in
        // boxes and closes it.
        ModalDriver::AcceptBox (&boxes)(w);
    });
    window->OnRunPressed();
    // a.txt comes first and fails, so the run ends there with this single box: b.txt keeps its
    // content and no b.QLD appears.
    EXPECT_EQ(boxes, QStringList { QString::fromStdString("Error during encryption of " + (dir / "a.txt")) });
    // The box keeps its own words and gives the direction and the reason beside them.
    EXPECT_EQ(details, (QStringList { "Encryption failed: Cannot open: No such file or directory",
                                      "Encryption failed: Cannot open: No such file or directory" }));
    EXPECT_EQ(ReadFile(dir / "b.txt"), "b");
    EXPECT_FALSE(Exists(dir / "b.QLD"));
    // A failed run empties the list too, including the row for b.txt that it never reached. A
    // cancelled password and a stopped run leave rows behind.
    EXPECT_EQ(window->WorkList().Count(), 0);
}

TEST_F(MainWindowTest, ADecryptFailureBoxKeepsItsWordsAndNamesTheDirectionInItsDetails)
{
    WriteFile(dir / "a.QLD", "an enciphered file, said to be");
    bp->decryptRadio->click();
    AddFiles({ "a.QLD" });
    unlink((dir / "a.QLD").c_str()); // gone between adding and the run
    QStringList boxes, details;
    driver.Then(TypePassword("good password"));
    driver.Then([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        details << box->detailedText();
        ModalDriver::AcceptBox (&boxes)(w);
    });
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->OnRunPressed();
    // first() must not be called on an empty list, so the test ends here if no box came.
    ASSERT_FALSE(boxes.isEmpty());
    // The box says "encryption" in a decrypt run as well; the direction can be read only from the
    // detailed text checked next.
    EXPECT_EQ(boxes.first(), QString::fromStdString("Error during encryption of " + (dir / "a.QLD")));
    EXPECT_EQ(details, QStringList { "Decryption failed: Cannot open: No such file or directory" });
}

TEST_F(MainWindowTest, TheStrongFormatIsChosenInTheDialogAndRemembered)
{
    WriteFile(dir / "one.txt", "one");
    WriteFile(dir / "two.txt", "two");
    AddFiles({ "one.txt" });
    bool startedUnticked = false;
    driver.Then([&](QWidget* w) {
        auto* enc = qobject_cast<EncryptionPasswordDialog*>(w);
        ASSERT_TRUE(enc);
        // The first state is noted in a variable outside and checked after the run, before the box
        // is ticked here.
        startedUnticked = !enc->strongFormatCheck->isChecked();
        enc->strongFormatCheck->setChecked(true);
        // This comes last because it presses Return, which confirms the dialog; a tick set
        // afterwards would not count for the run.
        TypePassword("good password")(w);
    });
    window->OnRunPressed();
    EXPECT_TRUE(startedUnticked) << "the program behaves as it always has until the user chooses";
    // The strong format is recognised by its first four bytes. The hex escape ends before Q, which
    // is no hex digit, so the literal is the byte 0x89 followed by Q, L and K.
    EXPECT_EQ(ReadFile(dir / "one.QLD").substr(0, 4), std::string("\x89QLK", 4));

    // The next dialog starts ticked; unticked again, the run writes the legacy format.
    AddFiles({ "two.txt" });
    bool startedTicked = false;
    driver.Then([&](QWidget* w) {
        auto* enc = qobject_cast<EncryptionPasswordDialog*>(w);
        ASSERT_TRUE(enc);
        startedTicked = enc->strongFormatCheck->isChecked();
        enc->strongFormatCheck->setChecked(false);
        TypePassword("good password")(w);
    });
    window->OnRunPressed();
    EXPECT_TRUE(startedTicked);
    // "two" has 3 bytes, so the enciphered file must have 258.
    EXPECT_EQ(ReadFile(dir / "two.QLD").size(), 255u + 3u) << "legacy: 255 bytes more than the original";

    // Reading needs no choice: both come back in one run.
    bp->decryptRadio->click();
    AddFiles({ "one.QLD", "two.QLD" });
    QStringList boxes;
    driver.Then(TypePassword("good password"));
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->OnRunPressed();
    EXPECT_EQ(boxes, QStringList { "2 files decrypted." });
    EXPECT_EQ(ReadFile(dir / "one.txt"), "one");
    EXPECT_EQ(ReadFile(dir / "two.txt"), "two");
}

TEST_F(MainWindowTest, TheOkButtonStopsARunThatWorks)
{
    // One way of stopping a run. The function is called while the run is waiting in a question, so
    // the stop is already requested when the run goes on.
    struct Case
    {
        const char* how;
        std::function<void(MainWindow&, BatchPage&)> stop;
    };
    const Case cases[] = {
        { "the Stop button",
          [](MainWindow&, BatchPage& controls) {
              ASSERT_TRUE(controls.runButton->isVisible());
              // During a run the same button shows the Stop picture, and a click on it then asks
              // for a stop and starts no second run.
              EXPECT_EQ(controls.runButton->picture(), widgets::PictureButton::Picture::Stop);
              QTest::mouseClick(controls.runButton, Qt::LeftButton);
          } },
        { "Escape", [](MainWindow& main, BatchPage&) { QTest::keyClick(&main, Qt::Key_Escape); } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        // Each case has a folder of its own, as the files left by the case before it would change
        // what selectAll() picks.
        TempDir box;
        WriteFile(box / "a.txt", "a");
        WriteFile(box / "b.txt", "b");
        bp->encryptRadio->click();
        fr->folderList->SetDirectory(QString::fromStdString(box.path()));
        fr->fileList->Update();
        fr->fileList->selectAll();
        window->WorkListHandlers().OnAddFilePressed();
        driver.Then(TypePassword("good password"));
        window->OnRunPressed();
        WriteFile(box / "a.txt", "a, again"); // the restored name is taken: the run asks, and is stopped then
        bp->decryptRadio->click();
        fr->fileList->Update();
        fr->fileList->selectAll();
        window->WorkListHandlers().OnAddFilePressed();
        QStringList boxes;
        driver.Then(TypePassword("good password"));
        driver.Then([&](QWidget* w) {
            k.stop(*window, *bp);
            // The question about a.QLD still needs an answer after the stop. No keeps the existing
            // a.txt, and the run then ends before it takes up b.QLD.
            AnswerQuestion(2)(w);
        });
        driver.Then(ModalDriver::AcceptBox(&boxes));
        driver.Then(ModalDriver::AcceptBox(&boxes));
        window->OnRunPressed();
        // a.QLD was reached but declined, so it counts neither as done nor as not processed; the
        // one file not processed is b.QLD. The summary comes first and the notice of the stop
        // second, hence the two answers queued above.
        EXPECT_EQ(boxes, (QStringList { "0 files decrypted.", "Stopped: 0 files done, 1 files not processed." }));
        EXPECT_TRUE(Exists(box / "b.QLD")) << "the file after the stop is untouched";
        EXPECT_FALSE(Exists(box / "b.txt"));
        // The row the run did not reach stays, and OK goes on with it.
        ASSERT_EQ(window->WorkList().Count(), 1);
        EXPECT_EQ(window->WorkList().PathAt(0), QString::fromStdString(box / "b.QLD"));
        EXPECT_TRUE(bp->runButton->isVisible());
        EXPECT_EQ(bp->runButton->picture(), widgets::PictureButton::Picture::Ok);
        EXPECT_EQ(Panel(0), "1 File(s)");
        window->WorkListHandlers().OnClearPressed();
        bp->encryptRadio->click();
    }
}

TEST_F(MainWindowTest, AStopDuringAWipesOverwriteSaysTheWipeIsBeingFinished)
{
    // 4 << 20 is 4194304 bytes, enough for the overwrite to take more than the six writes that the
    // hook counts.
    WriteFile(dir / "big.bin", std::string(std::size_t(4) << 20, 'x'));
    WriteFile(dir / "next.bin", "next");
    bp->wipeRadio->click();
    AddFiles({ "big.bin", "next.bin" });
    // The run's own thread writes; the Stop button is pressed on the window's thread while the overwrite is
    // under way, and the activity field is read there a few blocks later.
    int writes = 0;
    QString activity;
    platform::SetFaultHook([&](platform::FaultPoint point, const std::string& path) {
        // The hook is called for other operations and files too; only writes to big.bin are
        // counted, so next.bin cannot disturb the numbers.
        if (point != platform::FaultPoint::Write || FileNameOf(path) != "big.bin")
            return 0;
        ++writes;
        // The blocking connection holds the run's thread until the window's thread has handled the
        // click, so the stop is requested before the third write goes on. It works only because
        // the hook runs on another thread than the window; on the same thread such a call would
        // wait for itself.
        if (writes == 3)
            QMetaObject::invokeMethod(
                window.get(), [&] { QTest::mouseClick(bp->runButton, Qt::LeftButton); }, Qt::BlockingQueuedConnection);
        if (writes == 6)
            QMetaObject::invokeMethod(window.get(), [&] { activity = Panel(0); }, Qt::BlockingQueuedConnection);
        // Zero lets the write go ahead: the hook watches here and brings about no fault.
        return 0;
    });
    QStringList boxes;
    driver.Then(AnswerQuestion(1));
    driver.Then(ModalDriver::AcceptBox(&boxes));
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->OnRunPressed();
    // The hook refers to local variables of this test, so it has to be taken out before they go.
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(activity, "Finishing the wipe of big.bin");
    EXPECT_GT(writes, 6) << "the overwrite went on after the Stop";
    EXPECT_FALSE(Exists(dir / "big.bin")) << "the wipe completed";
    EXPECT_EQ(ReadFile(dir / "next.bin"), "next") << "the file after the stop is untouched";
    // The stop takes effect between files: big.bin is finished and counts as done, and next.bin is
    // the one not processed.
    EXPECT_EQ(boxes, (QStringList { "1 files wiped.", "Stopped: 1 files done, 1 files not processed." }));
    ASSERT_EQ(window->WorkList().Count(), 1) << "the row the run did not reach stays";
    EXPECT_EQ(window->WorkList().DisplayNameAt(0), "next.bin");
}

// As a file manager's drag does: enter, then drop.
void DropOn(QWidget* window, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once and returns when the event is handled, so the data on the stack
    // outlives both events.
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

TEST_F(MainWindowTest, DropsDuringARunAreHandledAfterItInTheirOrder)
{
    for (const char* name : { "a.txt", "b.txt", "c.txt" })
        WriteFile(dir / name, name);
    AddFiles({ "a.txt", "b.txt", "c.txt" });
    driver.Then(TypePassword("good password"));
    window->OnRunPressed();
    ASSERT_TRUE(Exists(dir / "c.QLD"));
    WriteFile(dir / "a.txt", "a, again"); // the restored name is taken: the run asks, and the drops come then

    bp->decryptRadio->click();
    AddFiles({ "a.QLD" });
    const QString b = QString::fromStdString(dir / "b.QLD"), cc = QString::fromStdString(dir / "c.QLD");
    int rowsWhileRunning = -1;
    QStringList boxes;
    driver.Then(TypePassword("good password"));
    driver.Then([&](QWidget* w) {
        DropOn(window.get(), { cc });
        // c.QLD is dropped a second time, together with b.QLD, to show that a repeated path adds
        // no second row.
        DropOn(window.get(), { b, cc });
        rowsWhileRunning = window->WorkList().Count();
        AnswerQuestion(2)(w);
    });
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->OnRunPressed();
    EXPECT_EQ(rowsWhileRunning, 1) << "the drops wait for the run's end";
    EXPECT_EQ(window->WorkList().Count(), 0) << "the run's end empties the list first";
    // The drops made during the run are still waiting in the event queue and become rows only when
    // events are handled, which is why the count above is 0.
    QApplication::processEvents();
    ASSERT_EQ(window->WorkList().Count(), 2);
    // Three paths were dropped and two rows remain: c.QLD from the first drop, then b.QLD from the
    // second.
    EXPECT_EQ(window->WorkList().PathAt(0), cc);
    EXPECT_EQ(window->WorkList().PathAt(1), b);
    EXPECT_TRUE(bp->runButton->isVisible());
}

// Paths given with a mode on the command line: the window opens the work list's page in that mode with
// them as rows, ready for OK.
TEST_F(MainWindowTest, StartPathsOpenTheirModeWithTheirRowsReadyForOk)
{
    WriteFile(dir / "a.jpg", "a picture");
    WriteFile(dir / "notes.txt", "some notes");
    WriteFile(dir / "--wipe", "a name like a switch");
    const QString a = QString::fromStdString(dir / "a.jpg"), notes = QString::fromStdString(dir / "notes.txt");
    const struct
    {
        WorkMode mode;
        int page; // the page showing before
        // A pointer to a member and not to a button, because each case makes a new window; a plain
        // pointer would still refer to the controls of the window just destroyed.
        QRadioButton* BatchPage::*radio;
    } cases[] = {
        { WorkMode::Encrypt, PageEncryptDecrypt, &BatchPage::encryptRadio },
        { WorkMode::Wipe, PageViewer, &BatchPage::wipeRadio },
        { WorkMode::Decrypt, PageLauncher, &BatchPage::decryptRadio },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.mode));
        window = std::make_unique<MainWindow>();
        Bind();
        fr->notebook->setCurrentIndex(k.page);
        const QStringList paths = k.mode == WorkMode::Decrypt
            ? QStringList { a, notes }
            : QStringList { a, notes, QString::fromStdString(dir / "--wipe") };
        // The paths are set before the window is shown, and they are opened after that from the
        // event loop, so the rows have to be waited for.
        window->SetStartPaths(k.mode, paths);
        QStringList boxes;
        // Only Decrypt brings up a box here. An answer queued for the other modes would stay
        // behind and meet a later dialog.
        if (k.mode == WorkMode::Decrypt)
            driver.Then(ModalDriver::AcceptBox(&boxes));
        window->show();
        // Decrypt adds no row, so the box ends the wait there; with the row count alone it would
        // run until its time limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->WorkList().Count() > 0 || !boxes.isEmpty(); }, quillock::test::EventWaitMs));
        EXPECT_EQ(fr->notebook->currentIndex(), PageEncryptDecrypt);
        EXPECT_TRUE((bp->*k.radio)->isChecked());
        if (k.mode == WorkMode::Decrypt) {
            // Neither is enciphered: both named in the box, none listed.
            EXPECT_EQ(window->WorkList().Count(), 0);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains(a + ": not an enciphered file")) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains(notes + ": not an enciphered file")) << boxes[0].toStdString();
            continue;
        }
        ASSERT_EQ(window->WorkList().Count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(window->WorkList().PathAt(i), paths[i]);
        EXPECT_TRUE(bp->runButton->isVisible());
        EXPECT_EQ(Panel(0), "3 File(s)");
    }

    // A mode alone (the desktop entry's actions): the page in that mode, its list empty, nothing asked.
    window = std::make_unique<MainWindow>();
    Bind();
    fr->notebook->setCurrentIndex(PageViewer);
    window->SetStartPaths(WorkMode::Decrypt, {});
    const auto dialogsBefore = driver.seen.size();
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bp->decryptRadio->isChecked(); }, quillock::test::EventWaitMs));
    EXPECT_EQ(fr->notebook->currentIndex(), PageEncryptDecrypt);
    EXPECT_EQ(window->WorkList().Count(), 0);
    EXPECT_TRUE(bp->runButton->isHidden());
    // That a dialog does not come cannot be waited for, so a late one is given 50 ms to show
    // itself before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(driver.seen.size(), dialogsBefore);

    // OK and the password encipher them.
    window = std::make_unique<MainWindow>();
    Bind();
    window->SetStartPaths(WorkMode::Encrypt, { a, notes });
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->WorkList().Count() == 2; }, quillock::test::EventWaitMs));
    driver.Then(TypePassword("good password"));
    // The checks can follow at once, since the click's handler returns only after the password has
    // been asked and the run has ended.
    QTest::mouseClick(bp->runButton, Qt::LeftButton);
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_TRUE(Exists(dir / "a.QLP"));
    EXPECT_TRUE(Exists(dir / "notes.QLD"));
    EXPECT_FALSE(Exists(dir / "a.jpg"));
    EXPECT_FALSE(Exists(dir / "notes.txt"));
    EXPECT_EQ(window->WorkList().Count(), 0);
}

TEST_F(MainWindowTest, HandedPathsTurnToTheirModeAndWaitForARunADialogOrAWalk)
{
    for (const char* name : { "a.txt", "b.txt", "c.txt" })
        WriteFile(dir / name, name);
    ASSERT_EQ(::mkdir((dir / "album").c_str(), 0755), 0);
    WriteFile(dir / "album/d.jpg", "d");
    const auto path = [&](const char* name) { return QString::fromStdString(dir / name); };
    const auto native = [&](const char* name) { return dir / name; }; // as a second start hands it

    // From the viewer page: the work list's page in Wipe mode, the paths its rows.
    fr->notebook->setCurrentIndex(PageViewer);
    window->OpenHandedPaths(WorkMode::Wipe, { native("a.txt") });
    EXPECT_EQ(fr->notebook->currentIndex(), PageEncryptDecrypt);
    EXPECT_TRUE(bp->wipeRadio->isChecked());
    ASSERT_EQ(window->WorkList().Count(), 1);
    // The same mode again: the list is kept and grows.
    window->OpenHandedPaths(WorkMode::Wipe, { native("b.txt"), native("a.txt") });
    // One row was there and two paths came in, but a.txt was already listed, so the result is 2
    // and not 3.
    EXPECT_EQ(window->WorkList().Count(), 2);
    // Another mode starts afresh, as the radio button does; what does not fit is named.
    QStringList boxes;
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->OpenHandedPaths(WorkMode::Encrypt, { native("c.txt"), native("b.QLD") });
    EXPECT_TRUE(bp->encryptRadio->isChecked());
    // The change from Wipe to Encrypt dropped the two earlier rows. b.QLD was never made, so c.txt
    // is the only new one.
    ASSERT_EQ(window->WorkList().Count(), 1);
    EXPECT_EQ(window->WorkList().PathAt(0), path("c.txt"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "Not added to the work list:\n" + path("b.QLD") + ": not found");

    // During the sub-folder question a second hand-over waits, then follows in its order.
    window->WorkListHandlers().OnClearPressed();
    int rowsDuringQuestion = -1;
    // A folder leads to a question about its sub-folders. The second hand-over is made from inside
    // that question, when the list is still empty, and must not add its row before the folder's
    // own.
    driver.Then([&](QWidget* w) {
        window->OpenHandedPaths(WorkMode::Encrypt, { native("a.txt") });
        rowsDuringQuestion = window->WorkList().Count();
        AnswerQuestion(1)(w);
    });
    window->OpenHandedPaths(WorkMode::Encrypt, { native("album") });
    // The rows arrive after the call has returned, as the folder is still to be walked and the
    // waiting hand-over follows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->WorkList().Count() == 2; }, quillock::test::EventWaitMs));
    EXPECT_EQ(rowsDuringQuestion, 0);
    EXPECT_EQ(window->WorkList().PathAt(0), path("album/d.jpg"));
    EXPECT_EQ(window->WorkList().PathAt(1), path("a.txt"));

    // During a run (its password is asked on the run's behalf): added once it has ended, in their own mode.
    int rowsWhileRunning = -1;
    driver.Then([&](QWidget* w) {
        // The run counts as running from the moment it asks for the password, so paths handed over
        // this early have to wait as well.
        EXPECT_TRUE(window->IsRunning());
        window->OpenHandedPaths(WorkMode::Wipe, { native("b.txt"), native("c.txt") });
        rowsWhileRunning = window->WorkList().Count();
        TypePassword("good password")(w);
    });
    window->OnRunPressed();
    ASSERT_TRUE(Exists(dir / "album/d.QLP"));
    EXPECT_EQ(rowsWhileRunning, 2) << "the run's own rows, nothing added";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->WorkList().Count() == 2; }, quillock::test::EventWaitMs));
    EXPECT_TRUE(bp->wipeRadio->isChecked());
    // The list had 2 rows during the run and has 2 again now, so the count alone proves little;
    // the paths show that these are the new ones.
    EXPECT_EQ(window->WorkList().PathAt(0), path("b.txt"));
    EXPECT_EQ(window->WorkList().PathAt(1), path("c.txt"));
}

// A file a second start hands over while a dialog is open is opened once that dialog is answered: no password
// dialog of its own over the other.
TEST_F(MainWindowTest, AHandedFileWaitsForTheDialogInHand)
{
    WriteFile(dir / "picture.QLP", "enciphered, said to be");
    ASSERT_EQ(::mkdir((dir / "album").c_str(), 0755), 0);
    WriteFile(dir / "album/d.jpg", "d");
    // A QPointer turns null when the dialog is destroyed, so it can still be asked about the
    // question after that dialog has gone.
    QPointer<QWidget> question;
    // Starts as true so that the check fails if no second dialog ever comes.
    bool questionOpenAtThePassword = true;
    bool passwordAsked = false;
    driver.Then([&](QWidget* w) {
        question = w;
        window->OpenHandedFile(dir / "picture.QLP");
        AnswerQuestion(1)(w);
    });
    driver.Then([&](QWidget* w) {
        questionOpenAtThePassword = question && question->isVisible();
        passwordAsked = qobject_cast<DecryptionPasswordDialog*>(w) != nullptr;
        // Closing the password dialog gives it up, yet the viewer page stays chosen, as the last
        // check shows.
        w->close();
    });
    window->OpenHandedPaths(WorkMode::Encrypt, { dir / "album" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Remaining() == 0; }, quillock::test::EventWaitMs));
    EXPECT_TRUE(passwordAsked);
    EXPECT_FALSE(questionOpenAtThePassword);
    EXPECT_EQ(fr->notebook->currentIndex(), PageViewer);
}

// Every control a user can reach has a name that assistive tools can say, read from the accessibility tree;
// and no two visible controls answer to the same Alt+letter.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleNameAndEachAcceleratorIsOwn)
{
    // Roles that count as usable by themselves. A control with one of them needs a name even if
    // its focus policy keeps the keyboard away from it.
    const QAccessible::Role interactive[]
        = { QAccessible::Button,   QAccessible::CheckBox,    QAccessible::RadioButton, QAccessible::EditableText,
            QAccessible::ComboBox, QAccessible::List,        QAccessible::Tree,        QAccessible::Table,
            QAccessible::PageTab,  QAccessible::ProgressBar, QAccessible::Link };
    WriteFile(dir / "a.txt", "a");
    // Controls on a page that is not showing are skipped below, so every page is brought to the
    // front in turn.
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        fr->notebook->setCurrentIndex(page);
        if (page == 0)
            AddFiles({ "a.txt" }); // the work-list buttons show only for a list with rows
        QStringList unnamed;
        std::map<QChar, QStringList> accelerators;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window.get()) || !w->isVisible())
                continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            if (!face)
                continue;
            const bool reachable = w->focusPolicy() != Qt::NoFocus
                || std::find(std::begin(interactive), std::end(interactive), face->role()) != std::end(interactive);
            if (reachable && face->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << w->objectName() + " (" + w->metaObject()->className() + ")";
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            const int amp = text.indexOf(QLatin1Char('&'));
            // The letter after the mark is the accelerator, taken in lower case because Alt+C and
            // Alt+c are the same key. A mark at the very end has no letter and is passed over.
            if (amp >= 0 && amp + 1 < text.size())
                accelerators[text.at(amp + 1).toLower()] << text;
        }
        // Tab texts are no buttons and are collected separately. The tab row shows on every page,
        // so all its letters compete with the buttons of each: "En&crypt/Decrypt" takes c
        // throughout.
        for (int t = 0; t < fr->notebook->count(); ++t) {
            const QString tab = fr->notebook->tabText(t);
            const int amp = tab.indexOf(QLatin1Char('&'));
            if (amp >= 0)
                accelerators[tab.at(amp + 1).toLower()] << tab;
        }
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
        for (const auto& [letter, owners] : accelerators)
            EXPECT_EQ(owners.size(), 1) << "Alt+" << QString(letter).toStdString() << ": "
                                        << owners.join(", ").toStdString();
    }
}

TEST_F(MainWindowTest, CancelledPasswordKeepsTheList)
{
    WriteFile(dir / "a.txt", "a");
    AddFiles({ "a.txt" });
    driver.Then([](QWidget* w) { w->close(); });
    window->OnRunPressed();
    // Giving up the password leaves both the row and the file as they were, so the run can be
    // started again without adding anything.
    EXPECT_EQ(window->WorkList().Count(), 1);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "a");
}

TEST_F(MainWindowTest, PositionIsSavedAndRestoredButNotTheSize)
{
    window->move(123, 77);
    window->resize(700, 500);
    window->close();
    QSettings settings = test::ProgramSettings();
    EXPECT_EQ(settings.value("FmainQLK/Left").toString(), "123");
    EXPECT_EQ(settings.value("FmainQLK/Top").toString(), "77");
    // A second window is made while the first is only closed, so it can learn the position only
    // from the settings. It is never shown: the constructor alone must restore the place, and the
    // size stays 599 by 411 although 700 by 500 was set before closing.
    MainWindow again;
    EXPECT_EQ(again.pos(), QPoint(123, 77));
    EXPECT_EQ(again.size(), QSize(599, 411));
}

TEST(ApplicationIdentity, NamesTheSettingsFileAndCarriesTheProjectVersion)
{
    // These names hold for the whole process, and a QSettings made without arguments finds its
    // file by them. They are kept here and put back at the end; the checks between are EXPECT and
    // not ASSERT so that a failure cannot skip the restoring.
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    quillock::SetApplicationIdentity();
    EXPECT_EQ(QCoreApplication::organizationName(), "Marlith");
    EXPECT_EQ(QCoreApplication::applicationName(), "QLK32");
    EXPECT_EQ(QCoreApplication::applicationVersion(), QUILLOCK_PROJECT_VERSION);
    // The organisation gives the folder and the application the file name. Only the end of the
    // path is compared, as the part before it depends on the user's configuration folder.
    EXPECT_TRUE(QSettings().fileName().endsWith("/Marlith/QLK32.conf")) << QSettings().fileName().toStdString();
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
    QCoreApplication::setApplicationVersion(version);
}

TEST_F(MainWindowTest, HelpOpensTopic1000)
{
    window->OnHelpPressed();
    // The help window is found as a child of the main window, so it is also destroyed along with
    // it.
    auto* help = window->findChild<HelpWindow*>();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->ShownTopic(), HelpTopicContents);
    EXPECT_TRUE(help->ShownText().contains("Quillock")) << help->ShownText().toStdString();
    // The pages' headings read as words, without the tabs' accelerator marks.
    for (const char* heading : { "Encrypt/Decrypt", "Viewer", "Launcher" })
        EXPECT_TRUE(help->ShownText().split('\n').contains(heading)) << heading;
    // The tabs are written as "En&crypt/Decrypt" and so on, so a heading copied from them
    // unchanged would leave a mark in the text.
    EXPECT_FALSE(help->ShownText().contains('&'));
    help->ShowTopic("/nonexistent/QUILLOCK.HLP", 1000);
    // A help file that cannot be read is reported in the window's own text, so no answer for a
    // message box is queued.
    EXPECT_TRUE(help->ShownText().contains("cannot be opened"));
    help->close();
}

} // namespace

namespace {

// A screen reader names each logo for what it is: the product's opens the program's help, the maker's only shows.
TEST_F(MainWindowTest, EachLogoIsNamedForWhatItDoes)
{
    struct Case
    {
        const char* objectName;
        const char* accessibleName;
    };
    for (const Case& c : { Case { "TransparentButton1", "About the program" },
                           Case { "TransparentButton2", "About the maker" } }) {
        QWidget* logo = window->findChild<QWidget*>(QString::fromLatin1(c.objectName));
        ASSERT_NE(logo, nullptr) << c.objectName;
        // The name is converted so that a failure prints readable text.
        EXPECT_EQ(logo->accessibleName().toStdString(), c.accessibleName) << c.objectName;
    }
}

} // namespace

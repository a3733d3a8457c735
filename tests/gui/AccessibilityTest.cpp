// What an assistive tool finds on the controls we draw ourselves: a push button (or a link) with its name, its
// states and a press action that does what a mouse click does, and nothing while the control is disabled.
#include "app/LogoButton.h"
#include "app/MainWindow.h"
#include "dialogs/DecryptionPasswordDialog.h"
#include "dialogs/EncryptionPasswordDialog.h"
#include "primitives/KeyRing.h"
#include "support/TempDir.h"
#include "widgets/CaptionBar.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/LinkLabel.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/PictureButton.h"
#include "support/Waits.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <gtest/gtest.h>

using quillock::LogoButton;
using quillock::widgets::CaptionBar;
using quillock::widgets::ExplorerButton;
using quillock::widgets::FileListBox;
using quillock::widgets::PanelStatusBar;
using quillock::widgets::LinkLabel;
using quillock::widgets::PictureButton;

namespace {

// Takes the link's address instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Counts the addresses opened since it was last set to 0. The fixture's one catcher serves all
    // rows of the press table, so the loop there has to reset it after each row.
    int opened = 0;
public slots:
    // Has to stay a slot called open that takes one QUrl, because QDesktopServices finds it by
    // that name at run time. The address itself is dropped: the test checks how often one is
    // opened, not which.
    void open(const QUrl&) { ++opened; }
};

// One row of the press table. It holds a factory instead of a finished widget, so that each
// control is made under the fixture's window just before its own checks.
struct PressCase
{
    const char* kind;
    // The result is a child of parent, but the test deletes it itself at the end of the row.
    std::function<QWidget*(QWidget* parent)> make;
    // Kept as text because the signals differ in class and arguments, clicked() against
    // linkActivated(QString), and one QSignalSpy line has to serve both.
    const char* clickSignal; // in SIGNAL() form
    QAccessible::Role role;
    QString name;
    // Besides being compared with the reported state, this decides whether the row goes on to set
    // the focus and check it.
    bool focusable;
};

std::vector<PressCase> PressCases()
{
    // Wraps a picture kind in a factory. The kind is captured by value, since the inner lambda is
    // called long after this function's argument is gone.
    auto picture = [](PictureButton::Picture p) {
        return [p](QWidget* parent) -> QWidget* { return new PictureButton(p, parent); };
    };
    const char* pictureClick = SIGNAL(clicked());
    using P = PictureButton::Picture;
    return {
        { "arrow right", picture(P::ArrowRight), pictureClick, QAccessible::Button, "Add the selected files", true },
        { "double arrow", picture(P::ArrowRightDouble), pictureClick, QAccessible::Button,
          "Add all files of the folder", true },
        { "arrow left", picture(P::ArrowLeft), pictureClick, QAccessible::Button, "Remove the selected rows", true },
        { "OK", picture(P::Ok), pictureClick, QAccessible::Button, "OK", true },
        { "Stop", picture(P::Stop), pictureClick, QAccessible::Button, "Stop", true },
        { "YES", picture(P::Yes), pictureClick, QAccessible::Button, "YES", true },
        { "NO", picture(P::No), pictureClick, QAccessible::Button, "NO", true },
        { "Cancel", picture(P::Cancel), pictureClick, QAccessible::Button, "Cancel", true },
        { "product logo",
          [](QWidget* parent) -> QWidget* {
              auto* logo = new LogoButton(LogoButton::Kind::Product, parent);
              // The name is set here, so this row checks that a name given from outside is the one
              // a tool reads.
              logo->setAccessibleName(QStringLiteral("Help"));
              return logo;
          },
          SIGNAL(clicked()), QAccessible::Button, "Help", false },
        { "link",
          [](QWidget* parent) -> QWidget* { return new LinkLabel(QStringLiteral("www.marlith.example"), parent); },
          SIGNAL(linkActivated(QString)), QAccessible::Link, "www.marlith.example", false },
        // Qt's own tool button, for comparison: the same role and action as ours.
        { "explorer button",
          [](QWidget* parent) -> QWidget* { return new ExplorerButton("&Help", ExplorerButton::Glyph::Help, parent); },
          SIGNAL(clicked()), QAccessible::Button, "Help", true },
    };
}

// Gives each test a fresh window to put controls in, and sends https addresses to the catcher
// while the test runs.
class AccessibilityPress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler is registered for the whole process and by the slot's name, so a renamed
        // slot would show only at run time, as a count that stays 0.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        // Large enough for a control at (10, 10) of 113 by 49, which ends before x 123 and y 59,
        // so that a click on its middle lands inside the window.
        window.resize(300, 200);
    }
    // The catcher is a member and is destroyed after this; the registration has to go first or Qt
    // would keep a handler whose object no longer exists.
    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }

    // Makes the row's control at a fixed place and brings the window to the front. The window has
    // to be active, not just shown, for the later check that a control with the focus reports it.
    QWidget* Make(const PressCase& c)
    {
        QWidget* w = c.make(&window);
        w->setGeometry(10, 10, 113, 49);
        w->show(); // a child made after its window was shown waits to be shown
        window.show();
        window.activateWindow();
        // An EXPECT, since gtest's ASSERT macros return without a value and so cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return w;
    }

    QWidget window;
    UrlCatcher catcher;
};

// For each kind the order is: what the interface reports, a real mouse click, a press through the
// interface, the focus, then the same press while disabled. The click comes first, so it shows
// that the spy and the signal work before the press is measured against them.
TEST_F(AccessibilityPress, EachKindIsAPushButtonWhosePressActsAsAClick)
{
    for (const PressCase& c : PressCases()) {
        SCOPED_TRACE(c.kind);
        QWidget* w = Make(c);
        // The interface belongs to Qt's cache and goes away with its widget, so the test neither
        // deletes it nor uses it after the widget is deleted.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_FALSE(iface->state().disabled);
        // The state's flags are one-bit integer fields; turned into bool, the value is compared
        // with another bool.
        EXPECT_EQ(bool(iface->state().focusable), c.focusable);
        QAccessibleActionInterface* actions = iface->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // The mouse click and the press give the same signal, once each.
        QSignalSpy clicks(w, c.clickSignal);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        // An ASSERT, because the counts below build on it: 1 from the click, then 2 with the
        // press. Without the first signal the rest would only give misleading failures.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }, quillock::test::EventWaitMs));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 2; }, quillock::test::EventWaitMs));
        // The wait above ends as soon as the count is 2. This further pause lets a surplus third
        // signal arrive before the count is read again.
        QTest::qWait(50);
        EXPECT_EQ(clicks.count(), 2);
        if (c.role == QAccessible::Link)
            EXPECT_EQ(catcher.opened, 2); // the press opens the address as the click does

        if (c.focusable) {
            w->setFocus();
            EXPECT_TRUE(iface->state().focused);
        }

        // Disabled: said so, no press offered, and a press asked all the same does nothing.
        w->setEnabled(false);
        EXPECT_TRUE(iface->state().disabled);
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives
        // a wrongly accepted press time to show itself.
        QTest::qWait(150);
        EXPECT_EQ(clicks.count(), 2);
        // The next row's control goes into the same rectangle, so this one is removed first. From
        // here on iface and actions must not be used.
        delete w;
        // Back to 0 so that the link row's expected 2 counts that row's click and press alone.
        catcher.opened = 0;
    }
}

// Uses one button throughout and one running count of its clicks: 0 through the disabled and
// hidden stages, 1 once it is shown again, and still 1 after the modal dialog.
TEST_F(AccessibilityPress, APressThatFindsTheButtonDisabledOrHiddenByThenDoesNothing)
{
    auto* button = new PictureButton(PictureButton::Picture::Ok, &window);
    button->setGeometry(10, 10, 113, 49);
    window.show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    QSignalSpy clicks(button, &PictureButton::clicked);

    // The press is carried out once the tool has its answer; a run that disabled the button meanwhile wins.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // No events have run since the press was asked, so 0 here shows that the signal does not come
    // from inside doAction. That gap is what lets the next line disable the button in time.
    EXPECT_EQ(clicks.count(), 0);
    button->setEnabled(false);
    QTest::qWait(50);
    EXPECT_EQ(clicks.count(), 0);

    // A hidden button (the live OK of a password dialog before the input is acceptable) offers no press.
    button->setEnabled(true);
    button->hide();
    EXPECT_TRUE(iface->state().invisible);
    EXPECT_FALSE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(50);
    EXPECT_EQ(clicks.count(), 0);
    // The count has to reach exactly 1 from the press that follows. The two refused presses were
    // dropped, not kept until the button could take them; the later check for 1 under the dialog
    // confirms it.
    button->show();
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }, quillock::test::EventWaitMs));

    // While a modal dialog is open, the window under it takes no press, as it takes no click.
    {
        // Shown with show() instead of exec(), so the test goes on while the dialog is modal. The
        // end of the block destroys the dialog and with it the blocking.
        QDialog dialog(&window);
        dialog.setModal(true);
        dialog.show();
        EXPECT_FALSE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
        EXPECT_EQ(clicks.count(), 1);
        // The counterpart of the refusal above: the dialog's own button still takes a press, so it
        // is the blocked window that counts, not the mere presence of a modal dialog. Made after
        // the dialog was shown, it needs its own show().
        auto* inDialog = new PictureButton(PictureButton::Picture::Yes, &dialog);
        inDialog->show();
        QSignalSpy dialogClicks(inDialog, &PictureButton::clicked);
        QAccessible::queryAccessibleInterface(inDialog)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogClicks.count() == 1; }, quillock::test::EventWaitMs));
    }

    // The greyed OK under it does nothing when clicked: the tool hears it unavailable and cannot press it.
    auto* greyed = new PictureButton(PictureButton::Picture::OkGreyed, &window);
    // Placed at y 70, clear of the first button, which ends before y 59.
    greyed->setGeometry(10, 70, 110, 50);
    greyed->show();
    QAccessibleInterface* greyedIface = QAccessible::queryAccessibleInterface(greyed);
    ASSERT_NE(greyedIface, nullptr);
    EXPECT_EQ(greyedIface->role(), QAccessible::Button);
    EXPECT_EQ(greyedIface->text(QAccessible::Name), "OK");
    // Nothing here calls setEnabled(false) on this button: the disabled state reported to the tool
    // comes from its picture kind.
    EXPECT_TRUE(greyedIface->state().disabled);
    EXPECT_FALSE(greyedIface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy greyedClicks(greyed, &PictureButton::clicked);
    greyedIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(50);
    EXPECT_EQ(greyedClicks.count(), 0);
}

// Reads the pressed state between a press and its release, for the mouse and for the Space key,
// then checks a logo kind that has no click.
TEST_F(AccessibilityPress, AButtonHeldDownIsPressedAndTheMakersLogoIsNoButton)
{
    auto* button = new PictureButton(PictureButton::Picture::Yes, &window);
    button->setGeometry(10, 10, 113, 49);
    auto* maker = new LogoButton(LogoButton::Kind::Maker, &window);
    maker->setGeometry(10, 80, 153, 33);
    window.show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_FALSE(iface->state().pressed);
    // Press and release are sent separately, since a full click would be over before the state
    // could be read. The point is in the button's own coordinates and lies within its 113 by 49.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(iface->state().pressed);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_FALSE(iface->state().pressed);
    button->setFocus();
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_TRUE(iface->state().pressed);
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_FALSE(iface->state().pressed);

    // The maker's name only shows: a click on it does nothing, so it offers no press.
    QAccessibleInterface* makerIface = QAccessible::queryAccessibleInterface(maker);
    ASSERT_NE(makerIface, nullptr);
    // Says only what the role must not be, so the logo may report another role that suits it.
    EXPECT_NE(makerIface->role(), QAccessible::Button);
    // The action interface still has to exist; what is missing is the press in its list. A caller
    // may therefore ask for the list without first checking what kind of logo it has.
    ASSERT_NE(makerIface->actionInterface(), nullptr);
    EXPECT_FALSE(makerIface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// The frameless window's own title bar: its drawn buttons are push buttons a tool can press.
TEST(AccessibilityCaption, TheDrawnButtonsArePushButtonsThatDoWhatAClickDoes)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new CaptionBar(&window);
    bar->setButtons(CaptionBar::Minimize | CaptionBar::Maximize | CaptionBar::Close | CaptionBar::RollUp);
    layout->addWidget(bar);
    // Without this the layout would hold the bar alone, and rolling up would have nothing below
    // the bar to act on.
    auto* content = new QWidget;
    content->setMinimumHeight(200);
    layout->addWidget(content);
    window.resize(400, 300);
    window.show();
    // The rectangles below are compared in screen coordinates, so the window has to be laid out
    // and on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::TitleBar);
    // Asks the interface anew at each call, so it gives the children as they are at that moment.
    auto names = [&] {
        QStringList n;
        for (int i = 0; i < iface->childCount(); ++i)
            n << iface->child(i)->text(QAccessible::Name);
        return n;
    };
    // The children's order is fixed and differs from the order of the flags passed to setButtons,
    // where RollUp came last. The indexes used below, 0 for Roll up and 3 for Close, depend on it.
    ASSERT_EQ(names(), QStringList({ "Roll up", "Minimize", "Maximize", "Close" }));
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* b = iface->child(i);
        EXPECT_EQ(b->role(), QAccessible::Button);
        // Parent and index have to agree with child(), since a tool walks the tree in both
        // directions.
        EXPECT_EQ(b->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(b), i);
        // The array holds the CaptionBar::Button value for each child index: child 0, named Roll
        // up, is compared with the rectangle of button 8, and child 3, named Close, with that of
        // button 4. A change in the children's order has to be made both here and in the list of
        // names above.
        EXPECT_EQ(b->rect().center(),
                  bar->mapToGlobal(bar->buttonRect(CaptionBar::Button(std::array { 8, 1, 2, 4 }[i])).center()));
        ASSERT_NE(b->actionInterface(), nullptr);
        // Compared as a whole list, so a drawn button offers the press and no other action.
        EXPECT_EQ(b->actionInterface()->actionNames(), QStringList { QAccessibleActionInterface::pressAction() });
    }

    // Roll up, pressed by the tool, rolls the window up as the click does, and says what it does next.
    QAccessibleInterface* rollUp = iface->child(0);
    rollUp->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isRolledUp(); }, quillock::test::EventWaitMs));
    // Read through the interface taken before the press: it stays valid while the window rolls up,
    // and its name follows the state.
    EXPECT_EQ(rollUp->text(QAccessible::Name), "Roll down");
    rollUp->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isRolledUp(); }, quillock::test::EventWaitMs));

    // A disabled bar offers no press; a press asked all the same does nothing.
    QAccessibleInterface* close = iface->child(3);
    // The buttons are drawn parts of the bar and not widgets, so disabling the bar has to show on
    // each of them.
    bar->setEnabled(false);
    EXPECT_TRUE(close->state().disabled);
    EXPECT_TRUE(close->actionInterface()->actionNames().isEmpty());
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(50);
    // A window that is still visible is the evidence that Close was refused; there is no signal to
    // count here.
    EXPECT_TRUE(window.isVisible());
    bar->setEnabled(true);

    // Nor while a modal dialog keeps the window from the mouse.
    {
        QDialog dialog(&window);
        dialog.setModal(true);
        dialog.show();
        EXPECT_TRUE(close->actionInterface()->actionNames().isEmpty());
        close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
        EXPECT_TRUE(window.isVisible());
    }

    // A dialog's bar shows only its close box, and Close closes the window.
    bar->setButtons(CaptionBar::Close);
    ASSERT_EQ(iface->childCount(), 1);
    // Fetched again because the position changed: with only the close box left, Close is child 0
    // and no longer child 3.
    close = iface->child(0);
    EXPECT_EQ(close->text(QAccessible::Name), "Close");
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The window is on the stack and closing it merely hides it, so it can still be asked whether
    // it is visible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, quillock::test::EventWaitMs));
}

// ---- The file list: its items, and choosing a file through them ---------------------------------------

class AccessibilityFileList : public ::testing::Test
{
protected:
    // The files are made before the folder is set, so the list has its three rows from the start.
    // The interface is asked for last, once the list is on the screen.
    void SetUp() override
    {
        for (const char* name : { "a.QLP", "b.QLP", "c.QLP" }) {
            QFile file(QString::fromStdString(dir / name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        list.resize(150, 150);
        list.SetDirectory(QDir::cleanPath(QString::fromStdString(dir / "")));
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        iface = QAccessible::queryAccessibleInterface(&list);
        ASSERT_NE(iface, nullptr);
    }
    // An empty string means that there is no current item, which no file name here can be mistaken
    // for.
    QString Current() const { return list.currentItem() ? list.currentItem()->text() : QString(); }

    // Declared before the list, so the list is destroyed first, while the folder object still
    // exists.
    quillock::test::TempDir dir;
    FileListBox list;
    QAccessibleInterface* iface = nullptr;
};

// The steps build on each other: the selection left by the press is where the toggling starts, and
// the item kept before the removal is looked for again after it.
TEST_F(AccessibilityFileList, ItsItemsAreTheFilesAndAnItemsPressChoosesItAsAClickDoes)
{
    EXPECT_EQ(iface->role(), QAccessible::List);
    ASSERT_EQ(iface->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = iface->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), list.item(i)->text());
        EXPECT_EQ(item->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(item), i);
        // Compares pointers, not contents: child() has to hand out one lasting interface for each
        // row, since a tool may hold on to it.
        EXPECT_EQ(iface->child(i), item) << "asked again, the same item";
        // visualItemRect is in the viewport's coordinates, so it is mapped from the viewport;
        // mapped from the list, it would be off by the frame.
        EXPECT_EQ(item->rect().center(), list.viewport()->mapToGlobal(list.visualItemRect(list.item(i)).center()));
        ASSERT_NE(item->actionInterface(), nullptr);
        EXPECT_TRUE(item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    // The table has one column, so row 2, column 0 has to be the very object that is child 2 of
    // the list.
    EXPECT_EQ(table->cellAt(2, 0), iface->child(2));

    QSignalSpy chosen(&list, &FileListBox::fileChosen);
    // Starts on a.QLP, so the press on b.QLP has to move both the selection and the current row to
    // be seen working.
    list.setCurrentRow(0);
    // Press: the file becomes the only one selected and the current one, and is chosen once.
    iface->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Stops at the first signal, so that the next line can tell a file chosen twice from one not
    // chosen at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.count() > 0; }, quillock::test::EventWaitMs));
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(list.SelectedNames(), QStringList { "b.QLP" });
    EXPECT_EQ(Current(), "b.QLP");
    EXPECT_TRUE(iface->child(1)->state().selected);
    EXPECT_TRUE(iface->child(1)->state().focused);

    // Toggle only selects or unselects; selecting a row through the table makes it current too, so that
    // Return then opens the file the tool selected.
    iface->child(2)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(list.SelectedNames(), (QStringList { "b.QLP", "c.QLP" }));
    EXPECT_TRUE(table->unselectRow(1));
    EXPECT_EQ(list.SelectedNames(), QStringList { "c.QLP" });
    EXPECT_TRUE(table->selectRow(0));
    EXPECT_EQ(Current(), "a.QLP");
    EXPECT_EQ(table->selectedRows(), (QList<int> { 0, 2 }));
    // A press is carried out later from the event loop, so pending events are run before the count
    // is taken as final.
    QApplication::processEvents();
    EXPECT_EQ(chosen.count(), 1) << "neither toggling nor selecting chooses";

    // A file gone from the folder takes its item with it; the others keep theirs.
    QAccessibleInterface* last = iface->child(2);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(dir / "a.QLP")));
    // The test never asks for a refresh: the list has to notice the removal by itself, which takes
    // a moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 2; }, quillock::test::EventWaitMs));
    ASSERT_EQ(iface->childCount(), 2);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), "b.QLP");
    EXPECT_EQ(iface->child(1), last);
    EXPECT_EQ(iface->indexOfChild(last), 1);

    // Nothing is pressed in a disabled list, nor behind a modal dialog.
    list.setEnabled(false);
    EXPECT_TRUE(iface->child(0)->actionInterface()->actionNames().isEmpty());
    iface->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    list.setEnabled(true);
    {
        // Has no parent, yet setModal(true) blocks all other windows of the application, the list
        // among them.
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        iface->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
    }
    // Still the 1 from the press on b.QLP, so neither of the two refused presses chose anything.
    EXPECT_EQ(chosen.count(), 1);
}

// Return, Enter and Space on the current file choose it as a click does, once; a double click is one click.
TEST_F(AccessibilityFileList, KeysOnTheCurrentFileChooseItOnceAsAClickDoes)
{
    QSignalSpy chosen(&list, &FileListBox::fileChosen);
    // Each row is one way of giving input, run from the same starting point. The lambdas hold
    // references and are called in the loop below, so positions such as visualItemRect are worked
    // out at that time.
    const struct
    {
        const char* way;
        std::function<void()> give;
        int chosen;
        QString selected; // afterwards, starting from a.QLP current and selected
    } cases[] = {
        { "Down", [&] { QTest::keyClick(&list, Qt::Key_Down); }, 0, "b.QLP" },
        { "Down, Return", [&] { QTest::keyClick(&list, Qt::Key_Down); QTest::keyClick(&list, Qt::Key_Return); }, 1,
          "b.QLP" },
        { "Down, Enter",
          [&] {
              QTest::keyClick(&list, Qt::Key_Down);
              // The number pad's Enter is a different key from Return in Qt and comes with the
              // keypad modifier, so it needs its own row.
              QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
          },
          1, "b.QLP" },
        { "Down, Space", [&] { QTest::keyClick(&list, Qt::Key_Down); QTest::keyClick(&list, Qt::Key_Space); }, 1,
          "b.QLP" },
        { "Return on a current file not selected",
          [&] {
              // Clears the selection but leaves a.QLP current, so Return has to select the file as
              // well as choose it.
              list.clearSelection();
              QTest::keyClick(&list, Qt::Key_Return);
          },
          1, "a.QLP" },
        { "Return held down",
          [&] {
              // One real press and two automatic repeats. Of the three, only the first may choose
              // the file, hence the expected count of 1.
              for (bool repeated : { false, true, true }) {
                  // Built by hand because the last argument, the repeat flag, cannot be given
                  // through keyClick.
                  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeated);
                  QApplication::sendEvent(&list, &press);
              }
              QTest::keyRelease(&list, Qt::Key_Return);
          },
          1, "a.QLP" },
        { "Ctrl+Space toggles only", [&] { QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier); }, 0, "" },
        { "click",
          [&] { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center()); },
          1, "c.QLP" },
        // As the system gives it: a click, then a press that is a double click, and its release.
        { "double click",
          [&] {
              const QPoint at = list.visualItemRect(list.item(2)).center();
              QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
              QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
              QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
          },
          1, "c.QLP" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        // ClearAndSelect makes a.QLP both current and the only one selected, whatever the row
        // before left behind. It comes before chosen.clear(), so that nothing the reset itself
        // might signal is counted.
        list.setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        chosen.clear();
        c.give();
        // Read with no wait: for keys and clicks the signal has to be out by the time give()
        // returns.
        EXPECT_EQ(chosen.count(), c.chosen);
        // Joined into one text, so that an empty string stands for nothing selected and an extra
        // selected file would show after a comma.
        EXPECT_EQ(list.SelectedNames().join(','), c.selected);
    }
}

// ---- The status bar's panels, the main window, the password dialogs -----------------------------------

TEST(AccessibilityStatusBar, ThePanelsAreLabelsReadingTheirTexts)
{
    QWidget window;
    auto* bar = new PanelStatusBar(&window);
    bar->setGeometry(0, 0, 589, 19);
    auto* child = new ExplorerButton("&Help", ExplorerButton::Glyph::Help, bar);
    child->setGeometry(453, 3, 20, 15);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar->setPanelText(0, "3 File(s)");
    bar->setPanelText(1, "12 KB");
    bar->setPanelText(2, "Encryption in Progress...");

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::StatusBar);
    // The drawn panels come first, then the one real child widget, so the button's index is
    // PanelCount.
    ASSERT_EQ(iface->childCount(), PanelStatusBar::PanelCount + 1);
    QStringList texts;
    for (int i = 0; i < PanelStatusBar::PanelCount; ++i) {
        QAccessibleInterface* panel = iface->child(i);
        EXPECT_EQ(panel->role(), QAccessible::StaticText);
        EXPECT_EQ(panel->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(panel), i);
        // panelRect is in the bar's coordinates; only its corner is mapped to the screen, and the
        // size is kept as it is.
        EXPECT_EQ(panel->rect(), QRect(bar->mapToGlobal(bar->panelRect(i).topLeft()), bar->panelRect(i).size()));
        texts << panel->text(QAccessible::Name);
    }
    // Three texts were set; the two panels never given one still have to be there, with empty
    // names.
    EXPECT_EQ(texts, (QStringList { "3 File(s)", "12 KB", "Encryption in Progress...", "", "" }));
    EXPECT_EQ(iface->child(PanelStatusBar::PanelCount)->object(), child);
    EXPECT_EQ(iface->indexOfChild(QAccessible::queryAccessibleInterface(child)), PanelStatusBar::PanelCount);
    // The button covers x 453 to 472 and y 3 to 17 of the bar, so (460, 8) lies inside it, and the
    // hit has to give the button and not the panel drawn beneath it.
    EXPECT_EQ(iface->childAt(bar->mapToGlobal(QPoint(460, 8)).x(), bar->mapToGlobal(QPoint(460, 8)).y())->object(),
              child);
    bar->setPanelText(2, "320x240");
    EXPECT_EQ(iface->child(2)->text(QAccessible::Name), "320x240");
}

// Every control the user can reach has a name, in the main window and in its dialogs; a dialog's controls are
// called by the words shown beside them.
void ExpectEveryControlNamed(QAccessibleInterface* node, const QString& where)
{
    // A node with one of these roles needs a name even if it cannot take the focus, as is the case
    // for links and title bars.
    static const QList<QAccessible::Role> controls { QAccessible::Button, QAccessible::CheckBox,
                                                     QAccessible::RadioButton, QAccessible::EditableText,
                                                     QAccessible::ComboBox, QAccessible::List,
                                                     QAccessible::ListItem, QAccessible::Link,
                                                     QAccessible::PageTab, QAccessible::Slider,
                                                     QAccessible::TitleBar };
    const QAccessible::State state = node->state();
    // A focusable widget of any other role counts as well. Drawn parts have no object, so that is
    // checked before it is asked whether it is a widget.
    const bool control = controls.contains(node->role()) || (state.focusable && node->object() && node->object()->isWidgetType());
    // An invisible node is let off itself, but its children are still visited below.
    if (control && !state.invisible)
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty())
            << where.toStdString() << ": a " << int(node->role()) << " without a name: "
            << (node->object() ? node->object()->objectName().toStdString() : std::string("(drawn)"));
    for (int i = 0; i < node->childCount(); ++i) {
        // child() may give no interface for an index; such a gap is skipped and the walk goes on.
        if (QAccessibleInterface* child = node->child(i))
            ExpectEveryControlNamed(child, where);
    }
}

TEST(AccessibilityDialogs, ThePasswordDialogsControlsAreNamedByTheWordsShownBesideThem)
{
    // The key ring and the two values after it are declared before the dialogs that are given
    // them, so they outlive both.
    quillock::KeyRing keys;
    bool keep = false;
    quillock::format::Kind strong = quillock::format::Kind::Legacy;
    quillock::EncryptionPasswordDialog encryption(keys, keep, nullptr, &strong);
    quillock::DecryptionPasswordDialog decryption(keys);
    // control and label are object names looked up with findChild, so renaming a widget in a
    // dialog breaks the row, while changing the words on its label does not.
    const struct
    {
        QDialog* dialog;
        const char* control;
        const char* label;
        QAccessible::Role role;
    } cases[] = {
        { &encryption, "Password1", "Label6", QAccessible::EditableText },
        { &encryption, "Password2", "Label1", QAccessible::EditableText },
        { &encryption, "CheckOriginal", "Label2", QAccessible::CheckBox },
        { &encryption, "CheckStrong", "LabelStrong", QAccessible::CheckBox },
        { &decryption, "Password1", "Label6", QAccessible::EditableText },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        c.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));
        auto* control = c.dialog->findChild<QWidget*>(c.control);
        auto* label = c.dialog->findChild<QLabel*>(c.label);
        ASSERT_TRUE(control && label);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        EXPECT_EQ(iface->role(), c.role);
        // Compared with the label's present text, which would also hold if both were empty; the
        // next line rules that out.
        EXPECT_EQ(iface->text(QAccessible::Name), label->text());
        EXPECT_FALSE(label->text().isEmpty());
        if (c.role == QAccessible::EditableText)
            EXPECT_TRUE(iface->state().passwordEdit);
        // Checked apart from the name, since a matching name could also have been set on the
        // control directly.
        EXPECT_EQ(label->buddy(), control);
    }
    // Both dialogs are still shown from the loop above. That is needed, because the walk makes no
    // demand on controls that are invisible.
    for (QDialog* d : { static_cast<QDialog*>(&encryption), static_cast<QDialog*>(&decryption) }) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(d);
        EXPECT_EQ(iface->role(), QAccessible::Dialog);
        ExpectEveryControlNamed(iface, d->objectName());
    }
}

// Sets a text through the window's shell and reads it back by searching the accessible tree, so it
// covers the whole way from the window down to a drawn panel.
TEST(AccessibilityMainWindow, TheWindowIsAFrameWhoseStatusPanelsAreRead)
{
    quillock::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), window.windowTitle());
    window.Shell().SetStatusText(2, "Encryption in Progress...");
    // A depth-first search that gives null when no node has the role. It is a std::function and
    // not auto because the lambda calls itself by name.
    std::function<QAccessibleInterface*(QAccessibleInterface*)> statusBar = [&](QAccessibleInterface* node) {
        if (node->role() == QAccessible::StatusBar)
            return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = node->child(i) ? statusBar(node->child(i)) : nullptr)
                return found;
        }
        // The cast keeps the lambda's return types alike; a bare nullptr would not agree with the
        // pointers returned above.
        return static_cast<QAccessibleInterface*>(nullptr);
    };
    QAccessibleInterface* bar = statusBar(iface);
    ASSERT_NE(bar, nullptr);
    // The status bar's panels are its first children, so child 2 is the panel whose text was set
    // with index 2.
    EXPECT_EQ(bar->child(2)->text(QAccessible::Name), "Encryption in Progress...");
    ExpectEveryControlNamed(iface, "main window");
}

} // namespace

#include "AccessibilityTest.moc"

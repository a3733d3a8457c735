// What an assistive tool finds on the controls we draw ourselves: a push button (or a link) with its name, its
// states and a press action that does what a mouse click does, and nothing while the control is disabled.
#include "app/LogoButton.h"
#include "widgets/CaptionBar.h"
#include "widgets/ExplorerButton.h"
#include "widgets/LinkLabel.h"
#include "widgets/PictureButton.h"
#include "support/Waits.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDesktopServices>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <gtest/gtest.h>

using quillock::LogoButton;
using quillock::widgets::CaptionBar;
using quillock::widgets::ExplorerButton;
using quillock::widgets::LinkLabel;
using quillock::widgets::PictureButton;

namespace {

// Takes the link's address instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    int opened = 0;
public slots:
    void open(const QUrl&) { ++opened; }
};

struct PressCase
{
    const char* kind;
    std::function<QWidget*(QWidget* parent)> make;
    const char* clickSignal; // in SIGNAL() form
    QAccessible::Role role;
    QString name;
    bool focusable;
};

std::vector<PressCase> PressCases()
{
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

class AccessibilityPress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        window.resize(300, 200);
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }

    QWidget* Make(const PressCase& c)
    {
        QWidget* w = c.make(&window);
        w->setGeometry(10, 10, 113, 49);
        w->show(); // a child made after its window was shown waits to be shown
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return w;
    }

    QWidget window;
    UrlCatcher catcher;
};

TEST_F(AccessibilityPress, EachKindIsAPushButtonWhosePressActsAsAClick)
{
    for (const PressCase& c : PressCases()) {
        SCOPED_TRACE(c.kind);
        QWidget* w = Make(c);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_FALSE(iface->state().disabled);
        EXPECT_EQ(bool(iface->state().focusable), c.focusable);
        QAccessibleActionInterface* actions = iface->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // The mouse click and the press give the same signal, once each.
        QSignalSpy clicks(w, c.clickSignal);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }, quillock::test::EventWaitMs));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 2; }, quillock::test::EventWaitMs));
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
        QTest::qWait(150);
        EXPECT_EQ(clicks.count(), 2);
        delete w;
        catcher.opened = 0;
    }
}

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
    button->show();
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }, quillock::test::EventWaitMs));

    // While a modal dialog is open, the window under it takes no press, as it takes no click.
    {
        QDialog dialog(&window);
        dialog.setModal(true);
        dialog.show();
        EXPECT_FALSE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
        EXPECT_EQ(clicks.count(), 1);
        auto* inDialog = new PictureButton(PictureButton::Picture::Yes, &dialog);
        inDialog->show();
        QSignalSpy dialogClicks(inDialog, &PictureButton::clicked);
        QAccessible::queryAccessibleInterface(inDialog)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogClicks.count() == 1; }, quillock::test::EventWaitMs));
    }

    // The greyed OK under it does nothing when clicked: the tool hears it unavailable and cannot press it.
    auto* greyed = new PictureButton(PictureButton::Picture::OkGreyed, &window);
    greyed->setGeometry(10, 70, 110, 50);
    greyed->show();
    QAccessibleInterface* greyedIface = QAccessible::queryAccessibleInterface(greyed);
    ASSERT_NE(greyedIface, nullptr);
    EXPECT_EQ(greyedIface->role(), QAccessible::Button);
    EXPECT_EQ(greyedIface->text(QAccessible::Name), "OK");
    EXPECT_TRUE(greyedIface->state().disabled);
    EXPECT_FALSE(greyedIface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy greyedClicks(greyed, &PictureButton::clicked);
    greyedIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(50);
    EXPECT_EQ(greyedClicks.count(), 0);
}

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
    EXPECT_NE(makerIface->role(), QAccessible::Button);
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
    auto* content = new QWidget;
    content->setMinimumHeight(200);
    layout->addWidget(content);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::TitleBar);
    auto names = [&] {
        QStringList n;
        for (int i = 0; i < iface->childCount(); ++i)
            n << iface->child(i)->text(QAccessible::Name);
        return n;
    };
    ASSERT_EQ(names(), QStringList({ "Roll up", "Minimize", "Maximize", "Close" }));
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* b = iface->child(i);
        EXPECT_EQ(b->role(), QAccessible::Button);
        EXPECT_EQ(b->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(b), i);
        EXPECT_EQ(b->rect().center(),
                  bar->mapToGlobal(bar->buttonRect(CaptionBar::Button(std::array { 8, 1, 2, 4 }[i])).center()));
        ASSERT_NE(b->actionInterface(), nullptr);
        EXPECT_EQ(b->actionInterface()->actionNames(), QStringList { QAccessibleActionInterface::pressAction() });
    }

    // Roll up, pressed by the tool, rolls the window up as the click does, and says what it does next.
    QAccessibleInterface* rollUp = iface->child(0);
    rollUp->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isRolledUp(); }, quillock::test::EventWaitMs));
    EXPECT_EQ(rollUp->text(QAccessible::Name), "Roll down");
    rollUp->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isRolledUp(); }, quillock::test::EventWaitMs));

    // A disabled bar offers no press; a press asked all the same does nothing.
    QAccessibleInterface* close = iface->child(3);
    bar->setEnabled(false);
    EXPECT_TRUE(close->state().disabled);
    EXPECT_TRUE(close->actionInterface()->actionNames().isEmpty());
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(50);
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
    close = iface->child(0);
    EXPECT_EQ(close->text(QAccessible::Name), "Close");
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, quillock::test::EventWaitMs));
}

} // namespace

#include "AccessibilityTest.moc"

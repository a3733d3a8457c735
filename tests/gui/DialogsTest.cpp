// The question dialog and the two password dialogs, driven as a user drives them: keys into the edit
// boxes, clicks on the picture buttons and the close box, modal dialogs answered from a timer.
#include "primitives/KeyRing.h"
#include "dialogs/DecryptionPasswordDialog.h"
#include "dialogs/EncryptionPasswordDialog.h"
#include "dialogs/PasswordEdits.h"
#include "dialogs/QuestionDialog.h"
#include "widgets/CaptionBar.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace quillock {
namespace {

using widgets::CaptionBar;
using widgets::PictureButton;

// Finds a control at whatever depth below the dialog by type and object name. A miss is recorded
// as a non-fatal failure and null is returned, because an ASSERT needs a function returning void.
// Callers either test the result first or rely on the control being there.
template<class T> T* Control(QWidget* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Types any characters (QTest::keyClicks knows ASCII only): a press and a release carrying each one.
void TypeText(QWidget* edit, const QString& text)
{
    // The key code is taken from the upper-case character, since Qt numbers its Latin-1 keys that
    // way, while the text keeps the real case: 'a' goes out as Qt::Key_A with the text "a". The
    // edit box inserts the text. Each UTF-16 unit gets its own key here, so characters outside the
    // BMP go through TypeCharacters instead.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
}

// Types UTF-8 text one character per key, as a keyboard or an input method gives a character outside the
// BMP: both of its UTF-16 units in one key event.
void TypeCharacters(QWidget* edit, const char* utf8)
{
    const QString text = QString::fromUtf8(utf8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate takes the following unit with it, unless it is the last unit of the
        // text. For "ab" GRIN "d", which is five units long, the loop sends units 0 and 1 singly,
        // units 2 and 3 together and then unit 4: four key events for four characters. The loop's
        // own increment covers one unit, so the extra one is added at the end.
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
        i += units - 1;
    }
}

// A character outside the BMP, and thirty of them.
#define GRIN "\xF0\x9F\x98\x80"
// Adjacent literals join into one, so GRIN5 is 20 bytes of UTF-8, or ten UTF-16 units for five
// characters, and GRIN30 is 60 units for thirty. The length tests depend on units and characters
// giving different counts.
#define GRIN5 GRIN GRIN GRIN GRIN GRIN
#define GRIN30 GRIN5 GRIN5 GRIN5 GRIN5 GRIN5 GRIN5

// The click lands in the middle of the button, as QTest does when no position is given. With the
// button missing, Control has already recorded the failure and nothing is clicked.
void ClickButton(QWidget* dialog, const char* name)
{
    if (auto* b = Control<PictureButton>(dialog, name))
        QTest::mouseClick(b, Qt::LeftButton);
}

// The close box has no widget of its own to click, so the caption bar is asked where it lies and
// the click goes to the bar at that spot. A failed ASSERT leaves this function alone, not the
// calling test; in a modal test the dialog then stays open until ModalScript closes it.
void ClickCloseBox(QWidget* dialog)
{
    auto* bar = dialog->findChild<CaptionBar*>();
    ASSERT_NE(bar, nullptr);
    const QRect box = bar->buttonRect(CaptionBar::Close);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, box.center());
}

// Runs `answer` on the next modal dialog once it is up; a dialog still open long after is closed so
// that a broken dialog fails the test instead of hanging it.
class ModalScript : public QObject
{
public:
    // Must be constructed before the call that opens the dialog, because that call blocks until
    // the dialog is answered. The zero timer fires once an event loop runs, which is the dialog's
    // own loop. The script has to live until the dialog has returned, as its destruction cancels
    // the pending timers.
    explicit ModalScript(std::function<void(QWidget*)> answer)
        : m_answer(std::move(answer))
    {
        QTimer::singleShot(0, this, &ModalScript::poll);
    }

private:
    // Looks for the dialog up to 300 times, ten milliseconds apart, so it gives up after about
    // three seconds. The answer runs once, on the first modal widget found.
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++m_tries < 300)
                QTimer::singleShot(10, this, &ModalScript::poll);
            else
                ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        // The answer usually closes the dialog, but exec can't return before this slot does, so
        // the pointer is still good when the guard below is set up. By the time that timer fires
        // the dialog may be destroyed; the QPointer then reads null and nothing happens.
        m_answer(modal);
        QTimer::singleShot(3000, this, [modal = QPointer<QWidget>(modal)] {
            if (modal && modal->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                modal->close();
            }
        });
    }

    std::function<void(QWidget*)> m_answer;
    int m_tries = 0;
};

// A widget's geometry is relative to its parent, so the rectangle can be compared with the design
// only if the parent is the client area itself. That is why the parent is checked as well. A
// missing widget gives a failure and an empty rectangle.
QRect PlaceInClient(QWidget* dialog, const char* name)
{
    QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    if (!w)
        return {};
    EXPECT_EQ(w->parentWidget()->objectName(), QStringLiteral("ClientArea")) << name;
    return w->geometry();
}

// One row of a layout table: a control's object name and the x, y, width and height expected of it
// in client area coordinates.
struct Place
{
    const char* name;
    QRect rect;
};

// ---------------------------------------------------------------------------------------------------------------
// Question dialog

TEST(AskQuestionTest, EachWayOfAnsweringGivesItsAnswer)
{
    struct Case
    {
        const char* how;
        std::function<void(QWidget*)> act;
        int expected;
    };
    // The answers are 1 for yes and 2 for no, while Cancel and the close box both give 0, so a
    // caller can't tell those two apart.
    const Case cases[] = {
        { "YES", [](QWidget* d) { ClickButton(d, "ButOk"); }, 1 },
        { "NO", [](QWidget* d) { ClickButton(d, "ButNo"); }, 2 },
        { "Cancel", [](QWidget* d) { ClickButton(d, "CancelBtn"); }, 0 },
        { "close box", [](QWidget* d) { ClickCloseBox(d); }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // AskQuestion hands back nothing but the answer, so what the dialog displayed has to be
        // copied out while it is up. The variables are declared before the script that writes to
        // them by reference.
        QString shown;
        QString objectName;
        ModalScript script([&](QWidget* d) {
            objectName = d->objectName();
            if (auto* label = Control<QLabel>(d, "Label1"))
                shown = label->text();
            c.act(d);
        });
        EXPECT_EQ(AskQuestion(QStringLiteral("DELETE THE FILES ?")), c.expected);
        EXPECT_EQ(objectName, QStringLiteral("Ask"));
        EXPECT_EQ(shown, QStringLiteral("DELETE THE FILES ?"));
    }
}

// The keys go to the dialog itself, with no button focused. Pending events are processed before
// its visibility is read, so that a close still in the queue would show. The final 2 can then come
// from the click on NO and not from one of the keys.
TEST(AskQuestionTest, EnterAndEscapeLeaveTheDialogOpen)
{
    bool openAfterKeys = false;
    ModalScript script([&](QWidget* d) {
        for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space })
            QTest::keyClick(d, key);
        QCoreApplication::processEvents();
        openAfterKeys = d->isVisible();
        ClickButton(d, "ButNo");
    });
    EXPECT_EQ(AskQuestion(QStringLiteral("Include Sub-Directories ?")), 2);
    EXPECT_TRUE(openAfterKeys);
}

TEST(AskQuestionTest, LongQuestionIsCutTo255Characters)
{
    QString question;
    // The letters run from A to Z over and over without a space, which leaves no natural place to
    // wrap. The cut is visible in the text: the 255th character has i = 254, and 254 % 26 = 20
    // makes it a 'U'.
    for (int i = 0; i < 300; ++i)
        question += QChar(u'A' + i % 26);
    QString shown;
    int labelRight = 0;
    int clientWidth = 0;
    ModalScript script([&](QWidget* d) {
        if (auto* label = Control<QLabel>(d, "Label1")) {
            shown = label->text();
            labelRight = label->geometry().right();
            clientWidth = label->parentWidget()->width();
        }
        ClickButton(d, "ButOk");
    });
    EXPECT_EQ(AskQuestion(question), 1);
    EXPECT_EQ(shown, question.left(255));
    // Too long for one line, it is wrapped (inside the word, having no other place) within the box.
    EXPECT_LT(labelRight, clientWidth);
}

TEST(AskQuestionTest, QuestionsThatFitKeepTheDesignAndLongerOnesWrapAndGrowTheBox)
{
    // The flag tells whether the question needs more than the one line of the design, and so
    // whether the box must become higher.
    struct Case
    {
        QString question;
        bool grows;
    };
    const Case cases[] = {
        { QStringLiteral("DELETE THE FILES ?"), false },
        { QStringLiteral("Include Sub-Directories ?"), false },
        { QStringLiteral("note.txt was changed since it was restored; wiping it loses the changes. Wipe it?"), true },
        { QStringLiteral("holiday_pictures_by_the_sea_2026.txt was changed. Encrypt it again, replacing "
                         "holiday_pictures_by_the_sea_2026.QLD?"),
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question.toStdString());
        QuestionState state;
        state.QuestionText = c.question;
        QuestionDialog dialog(state);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* label = Control<QLabel>(&dialog, "Label1");
        QWidget* client = dialog.clientArea();
        EXPECT_EQ(label->text(), c.question);
        const QRect place = label->geometry();
        EXPECT_EQ(place.topLeft(), QPoint(8, 16));
        // The whole text fits in the label, and the label in the box.
        const QSize needed = label->hasHeightForWidth()
            ? QSize(place.width(), label->heightForWidth(place.width()))
            : label->sizeHint();
        // For a wrapping label the needed height is asked for at the width it has now, so the
        // height is what is really tested. A label on one line reports its size hint, and there
        // the width counts too.
        EXPECT_LE(needed.width(), place.width());
        EXPECT_LE(needed.height(), place.height());
        // The right margin is at least the 8 pixels that the label has on its left: in a client
        // area 387 wide the label may reach column 379.
        EXPECT_LE(place.right(), client->width() - 8);
        // The height of one line depends on the font the machine provides, so it is measured on a
        // one-letter label in the same font instead of being written down as a number.
        QLabel probe(QStringLiteral("X"));
        probe.setFont(label->font());
        const int oneLine = probe.sizeHint().height();
        const int grown = client->height() - 121;
        EXPECT_EQ(client->width(), 387);
        EXPECT_EQ(dialog.size(), CaptionedDialog::OuterSize(client->size()));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "still not resizable";
        // The background has to follow the growth, or the added strip at the bottom would be left
        // bare.
        EXPECT_EQ(PlaceInClient(&dialog, "wiaTile3"), client->rect());
        if (!c.grows) {
            EXPECT_EQ(grown, 0);
            EXPECT_EQ(place.height(), oneLine);
        } else {
            EXPECT_GE(place.height(), 2 * oneLine);
            EXPECT_EQ(grown, place.height() - oneLine) << "grown by the label's added lines";
            // The last line is drawn: ink in the label's lowest line.
            const QImage image = label->grab().toImage();
            // The label is rendered to an image and its bottom line searched for one pixel darker
            // than grey 64. The height checks alone would also pass if the label had room for the
            // last line but did not paint it.
            bool ink = false;
            for (int y = image.height() - oneLine; y < image.height() && !ink; ++y)
                for (int x = 0; x < image.width() && !ink; ++x)
                    ink = qGray(image.pixel(x, y)) < 64;
            EXPECT_TRUE(ink);
        }
        // The buttons keep their design, moved down by what the box grew, below the text and inside the box.
        const Place buttons[] = {
            { "ButOk", { 32, 64 + grown, 113, 49 } },
            { "ButNo", { 144, 64 + grown, 105, 49 } },
            { "CancelBtn", { 248, 64 + grown, 105, 49 } },
        };
        // Without growth the buttons take rows 64 to 112 of the 121. When the box grows, their top
        // edges must still come after the label's last row, so that a longer question does not run
        // under them.
        for (const Place& p : buttons) {
            EXPECT_EQ(PlaceInClient(&dialog, p.name), p.rect) << p.name;
            EXPECT_GT(p.rect.top(), place.bottom()) << p.name;
            EXPECT_LE(p.rect.bottom(), client->height()) << p.name;
        }
        dialog.close();
    }
}

TEST(AskQuestionTest, ShowingTheDialogShowsTheQuestionAndForgetsAnOldAnswer)
{
    QuestionState state;
    state.QuestionText = QStringLiteral("Open a.txt with editor");
    // An old answer of 1 is planted so that the reset can be seen. Showing the dialog must clear
    // it; otherwise closing the box without an answer would be taken as a yes to the new question.
    state.QuestionAnswer = 1;
    QuestionDialog dialog(state);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(state.QuestionAnswer, 0);
    EXPECT_EQ(Control<QLabel>(&dialog, "Label1")->text(), state.QuestionText);
    dialog.close();
    EXPECT_EQ(state.QuestionAnswer, 0);
}

// The dialog is not shown here, so these sizes and places must be right straight from the
// constructor. The question is empty, which leaves the box at its designed height.
TEST(AskQuestionTest, LayoutAsDesigned)
{
    QuestionState state;
    QuestionDialog dialog(state);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("ClientArea"))->size(), QSize(387, 121));
    EXPECT_EQ(dialog.size(), CaptionedDialog::OuterSize({ 387, 121 }));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.captionBar()->caption(), QStringLiteral("MARLITH  Quillock 32-bit v 2.6 "));
    EXPECT_EQ(dialog.captionBar()->buttons(), int(CaptionBar::Close));
    const Place places[] = {
        { "wiaTile3", { 0, 0, 387, 121 } },
        { "ButOk", { 32, 64, 113, 49 } },
        { "ButNo", { 144, 64, 105, 49 } },
        { "CancelBtn", { 248, 64, 105, 49 } },
    };
    for (const Place& p : places)
        EXPECT_EQ(PlaceInClient(&dialog, p.name), p.rect) << p.name;
    // Only the corner of the label is fixed, since its size follows the text and the font.
    EXPECT_EQ(PlaceInClient(&dialog, "Label1").topLeft(), QPoint(8, 16));
    // Qt::TabFocus lets the Tab key reach a button while a mouse click leaves the focus where it
    // was.
    for (const char* name : { "ButOk", "ButNo", "CancelBtn" })
        EXPECT_EQ(Control<QWidget>(&dialog, name)->focusPolicy(), Qt::TabFocus) << name;
}

TEST(AskQuestionTest, TabReachesTheButtonsSpaceAnswersAndReturnStaysInert)
{
    struct Case
    {
        int tabs;
        int answer;
    };
    // The number of Tab presses picks the button: one reaches YES with answer 1, two reach NO with
    // answer 2, three reach Cancel with answer 0. Space then presses whichever one has the focus.
    for (const Case c : { Case { 1, 1 }, Case { 2, 2 }, Case { 3, 0 } }) {
        SCOPED_TRACE(c.tabs);
        bool openAfterReturn = false, marked = false;
        ModalScript script([&](QWidget* d) {
            // Keyboard focus takes effect in the active window, so the dialog is activated before
            // focus is moved or its mark is looked for.
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            EXPECT_EQ(d->focusWidget(), d) << "no button holds the focus when the box opens";
            // Each Tab is sent to the widget that holds the focus at that moment, as the previous
            // one has just moved it.
            for (int i = 0; i < c.tabs; ++i)
                QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            QWidget* focused = d->focusWidget();
            ASSERT_TRUE(qobject_cast<PictureButton*>(focused));
            // The focus mark is drawn: the focused button looks different from itself without the focus.
            const QImage withMark = focused->grab().toImage();
            // The focus is taken away for the second picture and given back before the keys are
            // sent, so Return, Enter, Escape and Space meet a focused button again. The state is
            // read before Space, which ends the dialog.
            focused->clearFocus();
            const QImage without = focused->grab().toImage();
            focused->setFocus(Qt::TabFocusReason);
            marked = withMark != without;
            for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape })
                QTest::keyClick(focused, key);
            QCoreApplication::processEvents();
            openAfterReturn = d->isVisible();
            QTest::keyClick(focused, Qt::Key_Space);
        });
        EXPECT_EQ(AskQuestion(QStringLiteral("DELETE THE FILES ?")), c.answer);
        EXPECT_TRUE(openAfterReturn);
        EXPECT_TRUE(marked);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Password dialogs

class PasswordDialogTest : public ::testing::Test
{
protected:
    // Creates a dialog, hands it to the fixture and shows it without blocking. Lvalue arguments
    // are forwarded as references, so the dialog works on the fixture's own keys and
    // keepOriginals. The previous dialog is destroyed here, which makes pointers into it stale;
    // fetch controls again through Edit or Control after each call.
    template<class D, class... Args> D* Open(Args&&... args)
    {
        auto* d = new D(std::forward<Args>(args)...);
        m_dialog.reset(d);
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        return d;
    }
    QLineEdit* Edit(const char* name) { return Control<QLineEdit>(m_dialog.get(), name); }
    // Asks whether the button itself was hidden, not whether it is visible on the screen, so the
    // result does not depend on the state of the dialog around it.
    bool OkShowing() { return !Control<QWidget>(m_dialog.get(), "Key_ok")->isHidden(); }
    // Shares its name with the template above: Open<D>(...) creates a dialog, plain Open() asks
    // whether the current one is still up. A dialog that has ended is hidden but still owned by
    // the fixture, so its result and boxes can be examined afterwards.
    bool Open() const { return m_dialog->isVisible(); }

    KeyRing keys;
    bool keepOriginals = false;
    // Declared last so that it is destroyed first, while the keys and the flag that the dialog was
    // given still exist.
    std::unique_ptr<QDialog> m_dialog;
};

TEST_F(PasswordDialogTest, EncryptionOkShowsOnlyForTwoEqualTextsOfAtLeastFiveCharacters)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool ok;
    };
    // The two texts must match in every character, case included, and have at least five of them.
    // "a |\\." is exactly five. Four GRINs are eight UTF-16 units and "ab" GRIN "d" is five, so
    // both would pass if units were counted; as four characters they must fail.
    const Case cases[] = {
        { "abcd", "abcd", false },
        { "abcde", "abcde", true },
        { "Abcde", "abcde", false },
        { "abcde", "abcdE", false },
        { "abcde", "abcdef", false },
        { "abcdef", "abcde", false },
        { "", "", false },
        { "a |\\.", "a |\\.", true },
        { "123456789012345678901234567890", "123456789012345678901234567890", true },
        // Characters count, not UTF-16 units.
        { GRIN GRIN GRIN GRIN, GRIN GRIN GRIN GRIN, false },
        { "ab" GRIN "d", "ab" GRIN "d", false },
        { GRIN5, GRIN5, true },
        { GRIN30, GRIN30, true },
        { GRIN30 GRIN, GRIN30, true }, // the thirty-first is not taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        Open<EncryptionPasswordDialog>(keys, keepOriginals);
        // The boxes are filled by key events and not by setText, because the dialog judges its
        // texts when a key is released.
        TypeCharacters(Edit("Password1"), c.first);
        TypeCharacters(Edit("Password2"), c.second);
        EXPECT_EQ(OkShowing(), c.ok);
        EXPECT_FALSE(Control<QWidget>(m_dialog.get(), "ButtOk")->isHidden()); // greyed OK always beneath
    }
}

TEST_F(PasswordDialogTest, FifthCharacterInBothBoxesShowsTheWorkingOk)
{
    Open<EncryptionPasswordDialog>(keys, keepOriginals);
    QTest::keyClicks(Edit("Password1"), QStringLiteral("abcd"));
    QTest::keyClicks(Edit("Password2"), QStringLiteral("abcd"));
    EXPECT_FALSE(OkShowing());
    // Now the first box holds "abcde" and the second still "abcd", so OK stays hidden until the
    // second box catches up.
    QTest::keyClicks(Edit("Password1"), QStringLiteral("e"));
    EXPECT_FALSE(OkShowing());
    QTest::keyClicks(Edit("Password2"), QStringLiteral("e"));
    EXPECT_TRUE(OkShowing());
    // The working OK lies over the greyed one.
    QWidget* ok = Control<QWidget>(m_dialog.get(), "Key_ok");
    // childAt gives the topmost visible child at a point. Both OK pictures cover this one, so the
    // result shows which of them a click would reach.
    EXPECT_EQ(ok->parentWidget()->childAt(ok->geometry().center()), ok);
    QTest::keyClick(Edit("Password1"), Qt::Key_Backspace);
    EXPECT_FALSE(OkShowing());
}

TEST_F(PasswordDialogTest, TextChangedWithoutKeysIsJudgedAtTheNextKeyRelease)
{
    Open<EncryptionPasswordDialog>(keys, keepOriginals);
    // setText changes the text without a key event, as pasting with the mouse does, and OK keeps
    // its former state. Releasing Shift is enough to have the texts judged, although it changes
    // nothing in them.
    Edit("Password1")->setText(QStringLiteral("pasted"));
    Edit("Password2")->setText(QStringLiteral("pasted"));
    EXPECT_FALSE(OkShowing());
    QTest::keyRelease(Edit("Password2"), Qt::Key_Shift);
    EXPECT_TRUE(OkShowing());
    // The boxes now differ, yet OK stays until the End key is released. This test pins the rule in
    // both directions, for showing and for hiding.
    Edit("Password1")->setText(QStringLiteral("other"));
    EXPECT_TRUE(OkShowing());
    QTest::keyClick(Edit("Password1"), Qt::Key_End);
    EXPECT_FALSE(OkShowing());
}

TEST_F(PasswordDialogTest, EnterConfirmsOnlyAnAcceptablePassword)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* enterIn;
        bool confirms;
    };
    const Case cases[] = {
        { "Secret5", "Secret5", "Password1", true },
        { "Secret5", "Secret5", "Password2", true },
        { "Secret5", "secret5", "Password2", false },
        { "four", "four", "Password1", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second + " Enter in " + c.enterIn);
        // Emptied for every case, so that a password stored by the one before can't be mistaken
        // for this one's.
        keys.EmptyKey();
        Open<EncryptionPasswordDialog>(keys, keepOriginals);
        QTest::keyClicks(Edit("Password1"), QString::fromLatin1(c.first));
        QTest::keyClicks(Edit("Password2"), QString::fromLatin1(c.second));
        QTest::keyClick(Edit(c.enterIn), Qt::Key_Return);
        EXPECT_EQ(Open(), !c.confirms);
        EXPECT_EQ(std::string(keys.KeyView()), c.confirms ? std::string(c.first) : std::string());
    }
    // The keypad's Enter counts as well.
    keys.EmptyKey();
    Open<EncryptionPasswordDialog>(keys, keepOriginals);
    QTest::keyClicks(Edit("Password1"), QStringLiteral("keypad"));
    QTest::keyClicks(Edit("Password2"), QStringLiteral("keypad"));
    // The keypad's Enter has its own key code, different from that of Return, so it needs a check
    // of its own.
    QTest::keyClick(Edit("Password2"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(Open());
    EXPECT_EQ(std::string(keys.KeyView()), "keypad");
}

TEST_F(PasswordDialogTest, OkStoresThePasswordAsItsWestern8BitBytesAndEmptiesTheBoxes)
{
    Open<EncryptionPasswordDialog>(keys, keepOriginals);
    // ä and € are in the Western 8-bit set, Ω is not and keeps its UTF-8 bytes.
    const QString password = QString::fromUtf8("p\xC3\xA4s\xE2\x82\xACw\xCE\xA9rd");
    TypeText(Edit("Password1"), password);
    TypeText(Edit("Password2"), password);
    // Makes sure the typing itself arrived intact, so a difference in the stored bytes below must
    // come from the storing.
    ASSERT_EQ(Edit("Password1")->text(), password);
    ASSERT_TRUE(OkShowing());
    ClickButton(m_dialog.get(), "Key_ok");
    EXPECT_FALSE(Open());
    // The eight characters become nine bytes: ä is the single byte E4 and € the single byte 80,
    // while Ω keeps its two UTF-8 bytes CE A9.
    EXPECT_EQ(std::string(keys.KeyView()), std::string("p\xE4s\x80w\xCE\xA9rd"));
    EXPECT_TRUE(Edit("Password1")->text().isEmpty());
    EXPECT_TRUE(Edit("Password2")->text().isEmpty());
}

// The password goes to the keys as UTF-8 without a QByteArray on the way: byte for byte what toUtf8 gives,
// or files made before would not open.
TEST(StorePasswordTest, TheCipherHoldsTheTextsUtf8AndTheStringIsWiped)
{
    // Builds a string of one UTF-16 unit, which lets the cases below contain half a surrogate pair
    // at the end, at the start and in the middle of a text.
    const auto unit = [](char16_t u) { return QString(QChar(u)); };
    const QString texts[] = {
        QStringLiteral("plain ascii"),
        QString::fromUtf8("p\xC3\xA4s\xE2\x82\xACw\xCE\xA9rd"), // two and three bytes
        QString::fromUtf8("smile \xF0\x9F\x98\x80 and more"), // a surrogate pair: four bytes
        QStringLiteral("ends high") + unit(0xD83D), // lone surrogates
        unit(0xDE00) + QStringLiteral("starts low"),
        QStringLiteral("high") + unit(0xD83D) + QStringLiteral("then no low"),
    };
    for (const QString& text : texts) {
        const QByteArray expected = text.toUtf8();
        KeyRing keys;
        QString password = text;
        // A copied QString shares its buffer with the original. Detaching gives the password a
        // buffer of its own, so wiping it can't reach the text in the table.
        password.detach();
        StorePassword(keys, password);
        // The view is compared with its exact length, so a missing or additional byte at the end
        // fails too. PasswordView is the UTF-8 form; the Western 8-bit form tested above comes
        // from KeyView.
        EXPECT_EQ(keys.PasswordView(), std::string_view(expected.constData(), std::size_t(expected.size())))
            << expected.toHex().constData();
        EXPECT_TRUE(password.isEmpty());
    }
}

TEST_F(PasswordDialogTest, CancelAndCloseBoxStoreNothing)
{
    const struct
    {
        const char* way;
        std::function<void(QWidget* dialog)> end;
    } ways[] = {
        { "Cancel", [](QWidget* d) { ClickButton(d, "CancelBtn"); } },
        { "close box", [](QWidget* d) { ClickCloseBox(d); } },
        // Escape is Cancel wherever the focus is.
        { "Escape in a box", [](QWidget* d) { QTest::keyClick(Control<QLineEdit>(d, "Password2"), Qt::Key_Escape); } },
        { "Escape on a check box",
          [](QWidget* d) { QTest::keyClick(Control<QCheckBox>(d, "CheckOriginal"), Qt::Key_Escape); } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        keepOriginals = false;
        Open<EncryptionPasswordDialog>(keys, keepOriginals);
        QTest::keyClicks(Edit("Password1"), QStringLiteral("Secret5"));
        QTest::keyClicks(Edit("Password2"), QStringLiteral("Secret5"));
        // Everything is made ready for a successful OK, with an equal pair of passwords and a
        // ticked box. If the keys and the flag stay untouched, that is due to the way the dialog
        // was ended.
        Control<QCheckBox>(m_dialog.get(), "CheckOriginal")->setChecked(true);
        ASSERT_TRUE(OkShowing());
        way.end(m_dialog.get());
        EXPECT_FALSE(Open());
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(keys.HasKey());
        EXPECT_FALSE(keepOriginals);
        EXPECT_TRUE(Edit("Password1")->text().isEmpty());
    }
}

// A click on the words beside a box toggles it as a click on the box does, and gives it the focus.
TEST_F(PasswordDialogTest, AClickOnABoxsLabelTogglesTheBox)
{
    auto* d = Open<EncryptionPasswordDialog>(keys, keepOriginals);
    for (const auto& [boxName, labelName] : { std::pair { "CheckOriginal", "Label2" }, std::pair { "CheckStrong", "LabelStrong" } }) {
        SCOPED_TRACE(boxName);
        auto* box = Control<QCheckBox>(d, boxName);
        auto* label = Control<QLabel>(d, labelName);
        const bool before = box->isChecked();
        // The box is clicked on and back again, and the right button then changes nothing, so each
        // box leaves the loop in the state it started with. The click on "Label2" after the loop
        // relies on that: it turns the unticked box on.
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        EXPECT_EQ(box->isChecked(), !before);
        EXPECT_TRUE(box->hasFocus());
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        EXPECT_EQ(box->isChecked(), before);
        QTest::mouseClick(label, Qt::RightButton, {}, label->rect().center());
        EXPECT_EQ(box->isChecked(), before) << "only the left button clicks";
    }
    // OK stores what the label's click chose.
    QTest::mouseClick(Control<QLabel>(d, "Label2"), Qt::LeftButton);
    QTest::keyClicks(Edit("Password1"), QStringLiteral("Secret5"));
    QTest::keyClicks(Edit("Password2"), QStringLiteral("Secret5"));
    QTest::keyClick(Edit("Password2"), Qt::Key_Return);
    EXPECT_TRUE(keepOriginals);
}

TEST_F(PasswordDialogTest, KeepOriginalsFollowsTheBoxOfTheLastConfirmedDialog)
{
    // The flag is deliberately not reset between the rounds. The second starts with keepOriginals
    // true from the first, the new dialog's box must still open unticked, and confirming it must
    // write false.
    for (bool tick : { true, false }) {
        SCOPED_TRACE(tick ? "ticked" : "not ticked");
        keys.EmptyKey();
        Open<EncryptionPasswordDialog>(keys, keepOriginals);
        auto* box = Control<QCheckBox>(m_dialog.get(), "CheckOriginal");
        EXPECT_FALSE(box->isChecked());
        if (tick)
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        EXPECT_EQ(box->isChecked(), tick);
        QTest::keyClicks(Edit("Password1"), QStringLiteral("Secret5"));
        QTest::keyClicks(Edit("Password2"), QStringLiteral("Secret5"));
        QTest::keyClick(Edit("Password2"), Qt::Key_Return);
        EXPECT_TRUE(keys.HasKey());
        EXPECT_EQ(keepOriginals, tick);
    }
}

TEST_F(PasswordDialogTest, BoxesHoldThirtyCharactersShownAsStarsAndTakeFocusInOrder)
{
    Open<EncryptionPasswordDialog>(keys, keepOriginals);
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    QLineEdit* first = Edit("Password1");
    EXPECT_EQ(QApplication::focusWidget(), first);
    // 36 characters are typed and 30 stay: the 26 letters and the digits 0 to 3. The rest are
    // dropped and do not push out the earlier ones.
    QTest::keyClicks(first, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
    EXPECT_EQ(first->text(), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_EQ(first->displayText(), QString(30, QLatin1Char('*')));
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Edit("Password2"));
    QTest::keyClick(Edit("Password2"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(m_dialog.get(), "CheckOriginal"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Open()); // Escape is Cancel, from the check box too
}

TEST_F(PasswordDialogTest, TabStopsOnOkOnceAndOnlyWhileItCanBePressed)
{
    // The greyed OK is a picture under the live one: never a stop of its own.
    enum class Which { Encryption, Decryption };
    for (Which which : { Which::Encryption, Which::Decryption }) {
        for (bool acceptable : { false, true }) {
            SCOPED_TRACE(which == Which::Encryption ? "encryption" : "decryption");
            SCOPED_TRACE(acceptable ? "acceptable password" : "no password");
            if (which == Which::Encryption)
                Open<EncryptionPasswordDialog>(keys, keepOriginals);
            else
                Open<DecryptionPasswordDialog>(keys);
            m_dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
            QLineEdit* first = Edit("Password1");
            if (acceptable) {
                QTest::keyClicks(first, QStringLiteral("Secret5"));
                if (which == Which::Encryption)
                    QTest::keyClicks(Edit("Password2"), QStringLiteral("Secret5"));
            }
            ASSERT_EQ(OkShowing(), acceptable);
            first->setFocus(Qt::TabFocusReason);
            // One round of Tab, from the first box until the focus comes back to it.
            std::map<QString, int> visits;
            // The round ends when the focus is back on the first box. The limit of 20 keeps a
            // broken tab order from looping for ever, and the ASSERT after the loop tells the two
            // endings apart.
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                if (QApplication::focusWidget() == first)
                    break;
                ++visits[QApplication::focusWidget()->objectName()];
            }
            ASSERT_EQ(QApplication::focusWidget(), first) << "Tab comes round to the first box";
            EXPECT_EQ(visits.count("ButtOk"), 0u);
            // Looking up a missing name in the map adds it with a count of 0, which is the value
            // expected while OK is hidden.
            EXPECT_EQ(visits["Key_ok"], acceptable ? 1 : 0) << "one stop on OK, while it can be pressed";
            EXPECT_EQ(visits["CancelBtn"], 1);
            // Destroyed now because Open constructs the next dialog before it lets go of the old
            // one.
            m_dialog.reset();
        }
    }
}

TEST_F(PasswordDialogTest, EncryptionLayoutAsDesigned)
{
    auto* d = Open<EncryptionPasswordDialog>(keys, keepOriginals);
    EXPECT_EQ(d->clientArea()->size(), QSize(289, 211));
    EXPECT_EQ(d->size(), CaptionedDialog::OuterSize({ 289, 211 }));
    EXPECT_EQ(d->captionBar()->caption(), QStringLiteral("MARLITH  Quillock 32-bit v 2.6 *ENCRYPTION*"));
    // The caption is one string, but the bar can give its mode part separately. That part has its
    // own colour: red for encryption here, green in the decryption dialog.
    EXPECT_EQ(d->captionBar()->captionParts().rest, QStringLiteral("*ENCRYPTION*"));
    EXPECT_EQ(d->captionBar()->modeTextColor(), QColor(Qt::red));
    EXPECT_EQ(d->captionBar()->buttons(), int(CaptionBar::Close));
    // The working OK has exactly the rectangle of the greyed one, so showing or hiding it is
    // enough to switch between the two pictures.
    const Place places[] = {
        { "Password1", { 10, 33, 271, 24 } },    { "Password2", { 10, 89, 271, 24 } },
        { "CheckOriginal", { 9, 121, 12, 12 } }, { "CheckStrong", { 9, 139, 12, 12 } },
        { "ButtOk", { 49, 156, 110, 50 } },      { "Key_ok", { 49, 156, 110, 50 } },
        { "CancelBtn", { 160, 156, 113, 50 } },
    };
    for (const Place& p : places)
        EXPECT_EQ(PlaceInClient(d, p.name), p.rect) << p.name;
    struct LabelDesign
    {
        const char* name;
        QPoint pos;
        const char* text;
    };
    const LabelDesign labels[] = {
        { "Label6", { 10, 11 }, "Password (5 to 30 characters long):" },
        { "Label1", { 10, 66 }, "Repeat It for verification:" },
        { "Label2", { 25, 119 }, "Keep original files" },
    };
    for (const LabelDesign& l : labels) {
        EXPECT_EQ(PlaceInClient(d, l.name).topLeft(), l.pos) << l.name;
        EXPECT_EQ(Control<QLabel>(d, l.name)->text(), QString::fromLatin1(l.text));
    }
    // The words beside the box belong to "Label2", a separate widget, which is why clicking them
    // needs the handling tested above.
    EXPECT_TRUE(Control<QCheckBox>(d, "CheckOriginal")->text().isEmpty());
    EXPECT_FALSE(Control<PictureButton>(d, "ButtOk")->showsPress());
}

TEST_F(PasswordDialogTest, ModalEncryptionDialogAnsweredWithEnter)
{
    ModalScript script([](QWidget* d) {
        QTest::keyClicks(Control<QLineEdit>(d, "Password1"), QStringLiteral("Modal pass"));
        QTest::keyClicks(Control<QLineEdit>(d, "Password2"), QStringLiteral("Modal pass"));
        QTest::keyClick(Control<QLineEdit>(d, "Password2"), Qt::Key_Return);
    });
    // Other tests of this fixture show the dialog and go on; here exec blocks in its own event
    // loop, so the script has to be waiting before it starts.
    EncryptionPasswordDialog dialog(keys, keepOriginals);
    dialog.exec();
    EXPECT_EQ(std::string(keys.KeyView()), "Modal pass");
}

TEST_F(PasswordDialogTest, DecryptionOkShowsFromFiveCharacters)
{
    struct Case
    {
        const char* typed;
        bool ok;
    };
    // There is a single box, so only the length decides. "abc" GRIN has five UTF-16 units but four
    // characters and is refused.
    const Case cases[] = {
        { "", false },         { "abcd", false }, { "abcde", true }, { "a |\\.", true }, { GRIN GRIN GRIN GRIN, false },
        { "abc" GRIN, false }, { GRIN5, true },   { GRIN30, true }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        keys.EmptyKey();
        Open<DecryptionPasswordDialog>(keys);
        TypeCharacters(Edit("Password1"), c.typed);
        EXPECT_EQ(OkShowing(), c.ok);
        QTest::keyClick(Edit("Password1"), Qt::Key_Return);
        EXPECT_EQ(Open(), !c.ok);
        // Comparing with the typed UTF-8 works because the accepted cases are either ASCII or made
        // of a character outside the Western 8-bit set, which is stored as its UTF-8 bytes.
        EXPECT_EQ(std::string(keys.KeyView()), c.ok ? std::string(c.typed) : std::string());
    }
}

TEST_F(PasswordDialogTest, DecryptionPasteJudgedAtKeyReleaseAndCancelStoresNothing)
{
    Open<DecryptionPasswordDialog>(keys);
    Edit("Password1")->setText(QStringLiteral("pasted"));
    EXPECT_FALSE(OkShowing());
    // Home moves the cursor and leaves the text alone; its release is what makes the dialog judge
    // the pasted text.
    QTest::keyClick(Edit("Password1"), Qt::Key_Home);
    EXPECT_TRUE(OkShowing());
    ClickButton(m_dialog.get(), "CancelBtn");
    EXPECT_FALSE(Open());
    EXPECT_FALSE(keys.HasKey());
    EXPECT_TRUE(Edit("Password1")->text().isEmpty());

    // Escape cancels as Cancel does, the box emptied.
    Open<DecryptionPasswordDialog>(keys);
    QTest::keyClicks(Edit("Password1"), QStringLiteral("abcdef"));
    QTest::keyClick(Edit("Password1"), Qt::Key_Escape);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(keys.HasKey());
    EXPECT_TRUE(Edit("Password1")->text().isEmpty());

    // After two cancelled dialogs, a confirmed one must store exactly what was typed into it.
    Open<DecryptionPasswordDialog>(keys);
    QTest::keyClicks(Edit("Password1"), QStringLiteral("abcdef"));
    ClickButton(m_dialog.get(), "Key_ok");
    EXPECT_EQ(std::string(keys.KeyView()), "abcdef");
}

TEST_F(PasswordDialogTest, DecryptionLayoutAsDesigned)
{
    auto* d = Open<DecryptionPasswordDialog>(keys);
    EXPECT_EQ(d->clientArea()->size(), QSize(319, 114));
    EXPECT_EQ(d->size(), CaptionedDialog::OuterSize({ 319, 114 }));
    EXPECT_EQ(d->captionBar()->caption(), QStringLiteral("MARLITH  Quillock 32-bit v 2.6 *DECRYPTION*"));
    EXPECT_EQ(d->captionBar()->modeTextColor(), QColor(0, 255, 0));
    // The working OK is one pixel wider than the greyed one here, 105 against 104, and so covers
    // it completely.
    const Place places[] = {
        { "Password1", { 26, 34, 272, 24 } },
        { "ButtOk", { 65, 64, 104, 49 } },
        { "Key_ok", { 65, 64, 105, 49 } },
        { "CancelBtn", { 168, 64, 113, 49 } },
    };
    for (const Place& p : places)
        EXPECT_EQ(PlaceInClient(d, p.name), p.rect) << p.name;
    EXPECT_EQ(PlaceInClient(d, "Label6").topLeft(), QPoint(26, 12));
    // At most thirty characters, whatever their UTF-16 length.
    TypeCharacters(Edit("Password1"), GRIN30 GRIN);
    // Thirty of the 31 characters stay, which is 60 UTF-16 units. A limit of thirty units would
    // have stopped after fifteen of them.
    EXPECT_EQ(Edit("Password1")->text(), QString::fromUtf8(GRIN30));
    EXPECT_EQ(Edit("Password1")->echoMode(), QLineEdit::Password);
}

TEST(DialogPlacementTest, DialogsAreCentredOnTheScreen)
{
    KeyRing keys;
    QuestionState state;
    QuestionDialog ask(state);
    DecryptionPasswordDialog pass(keys);
    for (QDialog* d : std::initializer_list<QDialog*> { &ask, &pass }) {
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        const QPoint screenCentre = d->screen()->availableGeometry().center();
        const QPoint centre = d->frameGeometry().center();
        // Centres are whole pixels, so halving an odd width or height rounds. A distance of 2
        // allows for one pixel in each direction. The frame geometry is used so that a window
        // manager's frame counts as part of the dialog.
        EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << d->objectName().toStdString();
        d->close();
    }
}

} // namespace
} // namespace quillock

/*
 * Drives a MainWindow through its viewer, launcher and work-list pages and checks what the user
 * would see, which files are on disk and whether the key is still held. A test enciphers its own
 * input in a temporary folder with a separate CipherSubsystem, then opens the result through the
 * window. A modal dialog blocks the call that raised it, so the answers are queued on the
 * ModalDriver before that call, in the order the dialogs will come. Afterwards Remaining() tells
 * whether an expected dialog failed to appear, and seen tells which ones did.
 */
#include "ModalDriver.h"
#include "WindowParts.h"
#include "app/MainWindow.h"
#include "batchpage/BatchPage.h"
#include "viewer/LauncherPage.h"
#include "viewer/PictureDecoder.h"
#include "viewer/ViewerPage.h"
#include "app/PageSwitch.h"
#include "transform/CipherSubsystem.h"
#include "dialogs/DecryptionPasswordDialog.h"
#include "dialogs/QuestionDialog.h"
#include "format/Format.h"
#include "format/Naming.h"
#include "support/LauncherFakes.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "support/ProgramSettings.h"
#include "viewer/GifAnimation.h"
#include "viewer/KeyLifetime.h"
#include "viewer/PictureControl.h"
#include "viewer/PictureWindow.h"
#include "viewer/SecureLauncher.h"
#include "viewer/SecureViewer.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/FlatGauge.h"
#include "widgets/LedLamp.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/TitledPanel.h"
#include "batchpage/WorkListModel.h"

#include <Magick++.h>
#include <algorithm>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace quillock;
using namespace quillock::test;

namespace {

// Default of MakeEnciphered and the right answer to the password dialog; typing anything else
// gives a key that does not open the test files.
const char* const Password = "viewer pass";

// The format name is passed to Qt's image writer, and a format without a writer leaves the array
// empty.
QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture with noise over a colour, so that every format stores it in well over 800 bytes.
QImage Filled(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same noise, and so the same picture, on each run.
    std::uint32_t x = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int i = 0; i < w; ++i) {
            // Unsigned on purpose: the product is meant to wrap at 32 bits, which would be
            // undefined for a signed type.
            x = x * 1103515245u + 12345u;
            // Keeps the top five bits, so n runs from 0 to 31; the low bits of such a generator
            // repeat after short periods.
            const int n = int(x >> 27);
            // The noise is added and capped at 255. For blue with n = 20, the pixel becomes (20,
            // 20, 255): the full channel stays put while the other two vary.
            line[i] = qRgb(qBound(0, color.red() + n, 255), qBound(0, color.green() + n, 255),
                           qBound(0, color.blue() + n, 255));
        }
    }
    return image;
}

// Two frames of different colours are the least that makes a GIF an animation.
QByteArray TwoFrameGif()
{
    std::vector<Magick::Image> frames;
    frames.emplace_back(Magick::Geometry(16, 12), Magick::Color("red"));
    frames.emplace_back(Magick::Geometry(16, 12), Magick::Color("blue"));
    for (auto& f : frames) {
        // Counted in hundredths of a second: 10 holds each frame for 100 ms.
        f.animationDelay(10);
        // Writing to a blob gives no file name to take the format from, so each frame has to name
        // it.
        f.magick("GIF");
    }
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob);
    // Padded past the empty-file limit; readers stop at the trailer.
    return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length())) + QByteArray(1000, '\0');
}

// The action runs later, inside the dialog's own event loop, so it holds a copy of the password
// rather than a reference. Return then accepts the dialog as a user would.
ModalDriver::Action TypeDecryptPassword(const QString& password)
{
    return [password](QWidget* w) {
        if (auto* dec = qobject_cast<DecryptionPasswordDialog*>(w)) {
            QTest::keyClicks(dec->passwordEdit, password);
            QTest::keyClick(dec->passwordEdit, Qt::Key_Return);
        } else {
            // Some other dialog came first: closing it ends its modal loop, so that the test goes
            // on to its checks instead of hanging.
            w->close();
        }
    };
}

// Gives each test a fresh window, an empty folder and its own dialog driver, so no key, setting or
// file passes from one test to the next. The window itself is kept by WindowParts.
class ViewerFlowTest : public ::testing::Test, protected test::WindowParts
{
protected:
    void SetUp() override
    {
        // Comes before the window is made, so that it starts without settings left by an earlier
        // test.
        test::ClearProgramSettings();
        window = std::make_unique<MainWindow>();
        // No file on the command line: the window opens nothing by itself. The command line test
        // makes its own windows instead.
        window->SetArguments({});
        window->show();
        QApplication::processEvents();
        Bind();
    }
    void TearDown() override
    {
        // Picture windows are top-level widgets of their own, so they are closed one by one. The
        // list is returned by value, and closing a window does not disturb the loop.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<PictureWindow*>(w))
                w->close();
        }
        // A test may already have destroyed the window, as the one that closes it during a
        // derivation does.
        if (window)
            window->close();
        window.reset();
    }
    // Enciphers bytes under the test password into NAME's enciphered twin; returns its path.
    std::string MakeEnciphered(const std::string& name, const QByteArray& bytes, const char* password = Password)
    {
        // The name's extension settles that of the twin: "Sea.jpg" becomes "Sea.QLP", while
        // "notes.txt" becomes "notes.QLD".
        WriteFile(dir / name, bytes.toStdString());
        ScriptedUi ui;
        // A subsystem apart from the window's: the password set here leaves the window without a
        // key, so it still has to ask.
        CipherSubsystem core(ui);
        core.keys.SetPassword(password);
        // The plain source is removed, so a plain file found in the folder later can only have
        // been written by the window.
        const TransformResult made = core.transform.Encipher(dir / name, { SourceAfter::Removed });
        // EXPECT and not ASSERT, as ASSERT returns without a value and so does not compile in a
        // function that returns a string.
        EXPECT_TRUE(made.ok());
        return made.outputPath;
    }
    void ToViewerPage()
    {
        fr->notebook->setCurrentIndex(PageViewer);
        fr->folderList->SetDirectory(QString::fromStdString(dir.path()));
    }
    // In these tests, field 0 holds the picture's name or the file being deciphered, field 1 the
    // size in pixels and field 2 the size in bytes.
    QString Panel(int i) const { return fr->statusBar->panelText(i); }
    // Asks the window's own subsystem, not the short-lived ones that encipher the test files.
    bool KeyHeld() { return window->ViewerCore().keys.HasKey(); }
    // A strong picture whose header asks for 16 passes over 64 MiB, as anyone can craft one: made at the lowest
    // cost, then the cost raised. The key derived then no longer opens the header, but only the derivation
    // tells.
    std::string MakeCostly(const std::string& name)
    {
        WriteFile(dir / name, Encoded(Filled(64, 64, Qt::blue), "PNG").toStdString());
        ScriptedUi ui;
        CipherSubsystem core(ui);
        core.keys.SetPassword(Password);
        const TransformResult made
            = core.transform.Encipher(dir / name, { SourceAfter::Removed, format::Kind::Strong, { 1, 8 } });
        EXPECT_TRUE(made.ok());
        const std::string path = made.outputPath;
        std::string bytes = ReadFile(path);
        // Both numbers are stored lowest byte first, at offsets 12 and 16. 16 passes become the
        // bytes 16, 0, 0, 0; 64 * 1024 = 65536 KiB becomes 0, 0, 1, 0. The file keeps its length
        // and the rest of its bytes.
        const std::uint32_t ops = 16, memoryKiB = 64 * 1024;
        for (int i = 0; i < 4; ++i) {
            bytes[std::size_t(12 + i)] = char(ops >> (8 * i));
            bytes[std::size_t(16 + i)] = char(memoryKiB >> (8 * i));
        }
        WriteFile(path, bytes);
        return path;
    }

    // Belongs to the fixture, so the folder still exists while TearDown closes the window.
    TempDir dir;
    // Answers modal dialogs with the queued actions, first in, first out; one dialog uses up one
    // action.
    ModalDriver driver;
};

TEST_F(ViewerFlowTest, ShowsEachPictureKindFromMemoryAndWritesNothing)
{
    struct Kind
    {
        const char* name;
        // The plain bytes with any padding, since field 2 of the status bar counts the padding
        // too.
        QByteArray bytes;
        QSize size;
    };
    const Kind kinds[] = {
        { "Sea.jpg", Encoded(Filled(640, 480, Qt::blue), "JPG"), { 640, 480 } },
        { "Sea.png", Encoded(Filled(300, 200, Qt::green), "PNG"), { 300, 200 } },
        { "Sea.bmp", Encoded(Filled(120, 90, Qt::red), "BMP"), { 120, 90 } },
        { "Sea.tif", Encoded(Filled(100, 80, Qt::yellow), "TIFF"), { 100, 80 } },
        // The sample is smaller than the empty-file limit: padded, as decoders stop at its end record.
        { "Sea.wmf",
          QByteArray::fromStdString(ReadFile(QUILLOCK_TEST_DATA "/shapes-and-text.wmf")) + QByteArray(1000, '\0'),
          { 400, 300 } },
    };
    ToViewerPage();
    bool first = true;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string enc = MakeEnciphered(k.name, k.bytes);
        // Taken after enciphering, when the plain source is already gone, so it is the state the
        // view has to leave untouched.
        const auto before = Names(dir.path());
        // Folder listings made in the midst of the view: a plain copy written and removed again
        // would not show in a listing made afterwards.
        std::vector<std::set<std::string>> during;
        PictureControl::setProgressHook([&](int) {
            during.push_back(Names(dir.path()));
            return 1;
        });
        // One answer for all the pictures; the later ones have to open with the key already held.
        if (first)
            driver.Then(TypeDecryptPassword(Password));
        // Winds the key's life back to full, so that a real timer tick during a slow earlier
        // picture cannot lower the gauge from the 6 expected below.
        window->KeyLife().RestartKeyLife();
        window->Viewer().ViewEncryptedFile(enc);
        EXPECT_EQ(driver.Remaining(), 0);
        first = false;

        const auto info = vp->viewerPicture->pictureInfo();
        EXPECT_EQ(QSize(info.width, info.height), k.size);
        EXPECT_EQ(Panel(0), k.name);
        EXPECT_EQ(Panel(1), QString("%1x%2").arg(k.size.width()).arg(k.size.height()));
        EXPECT_EQ(Panel(2), QString("%1 bytes").arg(k.bytes.size()));
        EXPECT_TRUE(vp->viewerDeleteButton->isEnabled());
        EXPECT_TRUE(vp->viewerWindowButton->isEnabled());
        EXPECT_TRUE(vp->viewerFullScreenButton->isEnabled());
        // isVisibleTo asks whether the button would show whenever its window does, so the answer
        // does not hang on the window really being on screen.
        EXPECT_TRUE(vp->viewerKeyOffButton->isVisibleTo(window.get()));
        EXPECT_EQ(vp->viewerKeyGauge->value(), 6);
        EXPECT_EQ(Names(dir.path()), before) << "no plain copy after the view";
        // Without this, a hook that was not called would let the loop below pass with nothing
        // checked.
        EXPECT_FALSE(during.empty());
        for (const auto& l : during)
            EXPECT_EQ(l, before) << "no plain copy during the view";
    }
    EXPECT_EQ(driver.seen.size(), 1) << "the key was held for the later pictures";
}

TEST_F(ViewerFlowTest, AnimatedGifPlaysAndStillGifShows)
{
    ToViewerPage();
    const std::string anim = MakeEnciphered("anim.gif", TwoFrameGif());
    QByteArray still = Encoded(Filled(50, 40, Qt::cyan), "PNG"); // padded well past the empty-file limit
    QImage one = Filled(60, 30, Qt::magenta);
    // A GIF of a single frame: the format is the same as the animation's, so the number of frames
    // has to decide how it is shown.
    std::vector<Magick::Image> frame(1, Magick::Image(Magick::Geometry(60, 30), Magick::Color("magenta")));
    frame[0].magick("GIF");
    Magick::Blob blob;
    Magick::writeImages(frame.begin(), frame.end(), &blob);
    QByteArray stillGif(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    stillGif.append(QByteArray(1000, '\0'));
    const std::string oneFrame = MakeEnciphered("still.gif", stillGif);

    driver.Then(TypeDecryptPassword(Password));
    // A baseline, so that decoder runs before this view do not count.
    const int runsBefore = decoder_testing::Runs();
    window->Viewer().ViewEncryptedFile(anim);
    EXPECT_EQ(decoder_testing::Runs() - runsBefore, 1) << "an animation is read once, its still picture with it";
    // The still picture kept behind the animation has to match the frame the animation shows.
    EXPECT_EQ(vp->viewerPicture->picture().pixel(0, 0), vp->gifAnimation->currentFrame().pixel(0, 0));
    EXPECT_TRUE(vp->gifAnimation->isVisibleTo(window.get()));
    EXPECT_FALSE(vp->viewerPicture->isVisibleTo(window.get()));
    // An animation can be deleted but not sent to its own window or to full screen; both buttons
    // come back with the still GIF below.
    EXPECT_FALSE(vp->viewerWindowButton->isEnabled());
    EXPECT_FALSE(vp->viewerFullScreenButton->isEnabled());
    EXPECT_TRUE(vp->viewerDeleteButton->isEnabled());

    // The key is held from the first view, so no further password is queued.
    window->Viewer().ViewEncryptedFile(oneFrame);
    EXPECT_FALSE(vp->gifAnimation->isVisibleTo(window.get()));
    EXPECT_TRUE(vp->viewerPicture->isVisibleTo(window.get()));
    EXPECT_TRUE(vp->viewerWindowButton->isEnabled());
    EXPECT_TRUE(vp->viewerFullScreenButton->isEnabled());

    // A file the launcher deciphers to open clears the viewer page: the launcher's page says so, the window
    // passes it on.
    window->Viewer().ViewEncryptedFile(anim);
    // Has to hold first: the still GIF before left the page just as clearing does, and the two
    // checks below would pass with nothing cleared.
    ASSERT_TRUE(vp->gifAnimation->isVisibleTo(window.get()));
    lp->ClearViewerPage();
    EXPECT_FALSE(vp->gifAnimation->isVisibleTo(window.get()));
    EXPECT_TRUE(vp->viewerPicture->isVisibleTo(window.get()));
}

TEST_F(ViewerFlowTest, EightHundredBytesOrLessIsNoData)
{
    ToViewerPage();
    QByteArray png = Encoded(Filled(4, 4, Qt::black), "PNG");
    // The padding below is 800 less this size, so a larger picture could not be brought to exactly
    // 800 bytes.
    ASSERT_LT(png.size(), 800);
    // Zeros after the end of the PNG leave the picture readable. A PNG of 100 bytes would get 700
    // zeros here and 701 in the next array, so the two files differ by a single byte around the
    // limit.
    QByteArray at800 = png + QByteArray(800 - png.size(), '\0');
    QByteArray at801 = png + QByteArray(801 - png.size(), '\0');
    const std::string small = MakeEnciphered("small.png", at800);
    const std::string big = MakeEnciphered("big.png", at801);

    QStringList boxes;
    // One view raises both dialogs: the password comes first, as the size is known only once the
    // file is deciphered.
    driver.Then(TypeDecryptPassword(Password));
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->Viewer().ViewEncryptedFile(small);
    EXPECT_EQ(boxes, QStringList { "File contains no data" });
    EXPECT_TRUE(vp->viewerPicture->picture().isNull());

    // Nothing is queued for this view: the key outlives the "no data" box, and the count of boxes
    // stays at 1.
    window->Viewer().ViewEncryptedFile(big);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_FALSE(vp->viewerPicture->picture().isNull());
    EXPECT_EQ(Panel(2), "801 bytes");
}

TEST_F(ViewerFlowTest, WrongKeyForgetsTheKeyAndMissingFilesSayDeleted)
{
    ToViewerPage();
    const std::string enc = MakeEnciphered("Sea.jpg", Encoded(Filled(64, 64, Qt::blue), "JPG"));
    QStringList boxes;
    driver.Then(TypeDecryptPassword("not the password"));
    driver.Then(ModalDriver::AcceptBox(&boxes));
    window->Viewer().ViewEncryptedFile(enc);
    EXPECT_EQ(boxes, QStringList { "BAD KEY! " + QString::fromStdString(enc) });
    // A wrong key is dropped at once; if it were kept, the next view would fail with it instead of
    // asking again.
    EXPECT_FALSE(KeyHeld());
    EXPECT_FALSE(vp->viewerDeleteButton->isEnabled());
    // The failed view leaves the enciphered file in place and no plain one beside it.
    EXPECT_EQ(Names(dir.path()), std::set<std::string> { "Sea.QLP" });

    // A dangling link is no file either.
    ASSERT_EQ(::symlink((dir / "nowhere.QLP").c_str(), (dir / "dangling.QLP").c_str()), 0);
    // No answer is queued although the key is gone: a missing file is noticed before a password is
    // asked for, so seen stays at the two dialogs above.
    for (const char* missing : { "gone.QLP", "dangling.QLP" }) {
        SCOPED_TRACE(missing);
        window->Viewer().ViewEncryptedFile(dir / missing);
        EXPECT_EQ(Panel(0), "FILE DELETED");
    }
    window->Viewer().ViewEncryptedFile(dir / "Sea.jpg"); // not a .QLP: ignored
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(driver.seen.size(), 2);
}

TEST_F(ViewerFlowTest, AKeyDerivationLeavesTheWindowLiveAndEscapeGivesItUp)
{
    ToViewerPage();
    const std::string costly = MakeCostly("Costly.png");
    const std::string other = MakeEnciphered("Sea.png", Encoded(Filled(200, 100, Qt::red), "PNG"));
    driver.Then(TypeDecryptPassword(Password));
    // A timer of the window's thread, counted while the activity field names the file being deciphered.
    bool inView = false;
    // The last two are measured against ticks: the wait cursor has to show on each counted tick,
    // and the file list must not be enabled on a single one.
    int ticks = 0, waitCursorTicks = 0, listEnabledTicks = 0;
    QTimer timer;
    timer.setInterval(10);
    // Runs in the window's thread while the view call below has not yet returned, which is
    // possible only if that call keeps serving events.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!inView || Panel(0) != "Costly.QLP")
            return;
        ++ticks;
        const QCursor* cursor = QApplication::overrideCursor();
        waitCursorTicks += cursor && cursor->shape() == Qt::WaitCursor;
        listEnabledTicks += fr->fileList->isEnabled();
        if (ticks == 1)
            window->Viewer().ViewEncryptedFile(other); // a second view meanwhile: ignored
        // Escape waits for the third tick, so at least one tick passes after the second view was
        // tried and shows the first still at work.
        if (ticks == 3)
            QTest::keyClick(window.get(), Qt::Key_Escape);
    });
    timer.start();
    inView = true;
    window->Viewer().ViewSelectedFile(costly);
    inView = false;
    timer.stop();
    // Escape comes on tick 3, so a lower count would mean the view ended, or blocked the window,
    // before it could be given up.
    EXPECT_GE(ticks, 3) << "the window's thread went on serving its events during the derivation";
    EXPECT_EQ(waitCursorTicks, ticks);
    EXPECT_EQ(listEnabledTicks, 0);
    // Given up: no picture, no key, the page idle.
    EXPECT_TRUE(vp->viewerPicture->picture().isNull());
    EXPECT_FALSE(KeyHeld());
    // A null pointer here means that each wait cursor set during the view was taken off again.
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(fr->fileList->isEnabled());
    EXPECT_FALSE(fr->progressGauge->isVisible());
    EXPECT_TRUE(fr->readyLamp->isOn());
    EXPECT_FALSE(vp->viewerDeleteButton->isEnabled());
    EXPECT_TRUE(Panel(0).isEmpty());

    // The page goes on: the next picture asks for the password again and shows. Its decipher starts once the
    // given-up derivation has ended, and what that one found is never shown (it would be a BAD KEY box).
    driver.Then(TypeDecryptPassword(Password));
    window->Viewer().ViewEncryptedFile(other);
    EXPECT_FALSE(vp->viewerPicture->picture().isNull());
    EXPECT_EQ(Panel(0), "Sea.png");
    EXPECT_TRUE(KeyHeld());
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(driver.seen.size(), 2) << "the two password dialogs, no other box";
    EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "Costly.QLP", "Sea.QLP" }));
}

TEST_F(ViewerFlowTest, ClosingTheWindowDuringAKeyDerivationGivesItUp)
{
    ToViewerPage();
    const std::string costly = MakeCostly("Costly.png");
    driver.Then(TypeDecryptPassword(Password));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The count goes up only while the field names the costly file, and passes 2 just once, so
        // the window is closed once.
        if (Panel(0) == "Costly.QLP" && ++ticks == 2)
            window->close();
    });
    timer.start();
    window->Viewer().ViewEncryptedFile(costly);
    timer.stop();
    // Still 2 after the view: once the window was closed, no later tick found the derivation on
    // display.
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(KeyHeld());
    EXPECT_TRUE(vp->viewerPicture->picture().isNull());
    // The window goes while the derivation may still run: it waits for that thread, and nothing is shown.
    window.reset();
    EXPECT_EQ(driver.seen.size(), 1) << "the password dialog, no box";
}

TEST_F(ViewerFlowTest, KeyExpiresOnTheSixthTickAndKeyOffForgetsAtOnce)
{
    ToViewerPage();
    const std::string enc = MakeEnciphered("Sea.png", Encoded(Filled(200, 100, Qt::red), "PNG"));
    driver.Then(TypeDecryptPassword(Password));
    window->Viewer().ViewEncryptedFile(enc);
    ASSERT_TRUE(KeyHeld());
    // Ticks are given by hand, so the test need not wait for the real timer.
    KeyLifetime& life = window->KeyLife();
    // The gauge starts at 6. Five ticks take it down to 1 with the key still held, and the gauges
    // of both pages move together.
    for (int expected : { 5, 4, 3, 2, 1 }) {
        life.OnKeyTimerTick();
        EXPECT_EQ(vp->viewerKeyGauge->value(), expected);
        EXPECT_EQ(lp->launcherKeyGauge->value(), expected);
        EXPECT_TRUE(KeyHeld());
    }
    // The sixth tick uses up the last step: key, picture, name and buttons all go together.
    life.OnKeyTimerTick();
    EXPECT_FALSE(KeyHeld());
    EXPECT_TRUE(vp->viewerPicture->picture().isNull());
    EXPECT_TRUE(Panel(0).isEmpty());
    EXPECT_FALSE(vp->viewerDeleteButton->isEnabled());
    EXPECT_TRUE(vp->viewerKeyOffButton->isHidden());
    EXPECT_TRUE(life.KeyTimer().isActive()) << "the timer keeps its rhythm";

    // Viewing again asks again; key off then forgets at once.
    driver.Then(TypeDecryptPassword(Password));
    window->Viewer().ViewEncryptedFile(enc);
    ASSERT_TRUE(KeyHeld());
    life.OnKeyOffPressed();
    EXPECT_FALSE(KeyHeld());
    EXPECT_TRUE(vp->viewerKeyGauge->isHidden());
}

TEST_F(ViewerFlowTest, ForgettingTheKeyClosesThePictureWindows)
{
    ToViewerPage();
    const std::string enc = MakeEnciphered("Sea.png", Encoded(Filled(200, 100, Qt::red), "PNG"));
    auto openWindows = [] {
        int windows = 0;
        // A closed window can stay in this list until it is deleted, so only visible ones count.
        // Each match adds 1, as the condition converts to 0 or 1.
        for (QWidget* w : QApplication::topLevelWidgets())
            windows += qobject_cast<PictureWindow*>(w) && w->isVisible();
        return windows;
    };
    const struct
    {
        const char* how;
        std::function<void(KeyLifetime&)> forget;
    } cases[] = {
        { "key off", [](KeyLifetime& life) { life.OnKeyOffPressed(); } },
        { "expiry",
          [](KeyLifetime& life) {
              // Six ticks are a whole key life, as the gauge starts at 6.
              for (int tick = 0; tick < 6; ++tick)
                  life.OnKeyTimerTick();
          } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        // Needed in both rounds, since the round before ended by forgetting the key.
        driver.Then(TypeDecryptPassword(Password));
        window->Viewer().ViewEncryptedFile(enc);
        ASSERT_TRUE(KeyHeld());
        window->Viewer().OnWindowPressed();
        window->Viewer().ViewEncryptedFile(enc);
        window->Viewer().OnWindowPressed();
        // Two windows have to be open first, or the check for none after the key is forgotten
        // would prove nothing.
        ASSERT_EQ(openWindows(), 2);
        k.forget(window->KeyLife());
        EXPECT_FALSE(KeyHeld());
        EXPECT_EQ(openWindows(), 0);
    }
}

TEST_F(ViewerFlowTest, DropsFollowThePage)
{
    // Not a real JPEG: the work list goes by the file's name here and the content is not needed.
    WriteFile(dir / "plain.JPG", "jpg");
    const std::string enc = MakeEnciphered("pic.png", Encoded(Filled(300, 150, Qt::blue), "PNG"));
    const std::string enc2 = MakeEnciphered("pic2.png", Encoded(Filled(150, 300, Qt::green), "PNG"));
    auto drop = [&](const std::vector<std::string>& paths) {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const auto& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p));
        mime->setUrls(urls);
        // As a file manager's drag does: enter, then drop.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
        // The events do not own the mime data. sendEvent returns once the drop has been handled,
        // so it can go now.
        delete mime;
    };

    bp->decryptRadio->setChecked(true);
    // Both kinds are dropped together, and the mode picks: deciphering takes the .QLP, enciphering
    // below takes the plain file.
    drop({ enc, dir / "plain.JPG" });
    ASSERT_EQ(window->WorkList().Count(), 1);
    EXPECT_EQ(window->WorkList().PathAt(0), QString::fromStdString(enc));
    drop({ enc });
    EXPECT_EQ(window->WorkList().Count(), 1) << "a second drop of the same file adds nothing";
    bp->encryptRadio->setChecked(true);
    drop({ enc, dir / "plain.JPG" });
    // One entry again, not two: the enciphered file listed before has gone with the change of
    // mode.
    ASSERT_EQ(window->WorkList().Count(), 1);
    EXPECT_EQ(window->WorkList().PathAt(0), QString::fromStdString(dir / "plain.JPG"));

    // Viewer page: two pictures, two windows; a .QLD does nothing there.
    ToViewerPage();
    // One password serves both dropped pictures, as the key is held for the second.
    driver.Then(TypeDecryptPassword(Password));
    drop({ enc, enc2 });
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<PictureWindow*>(w) && w->isVisible();
    EXPECT_EQ(windows, 2);
    EXPECT_FALSE(vp->viewerWindowButton->isEnabled());
    EXPECT_TRUE(vp->viewerFullScreenButton->isEnabled());

    // Launcher page: a .QLP is passed over.
    fr->notebook->setCurrentIndex(PageLauncher);
    // Records what it is asked to find, so an empty list shows that the launcher did not even look
    // for a program.
    test::ProgramFinder none;
    window->Launcher().findProgram = none.ByPath();
    drop({ enc });
    EXPECT_TRUE(none.asked.empty());
    EXPECT_TRUE(fr->fileList->isEnabled());
}

TEST_F(ViewerFlowTest, AClickInTheFileListFollowsThePage)
{
    auto click = [&](const char* name) {
        fr->fileList->Update();
        const QList<QListWidgetItem*> found = fr->fileList->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        // ASSERT inside a lambda leaves the lambda, not the test; here it keeps first() from being
        // called on an empty list.
        ASSERT_EQ(found.size(), 1) << name;
        const QRect place = fr->fileList->visualItemRect(found.first());
        // Item views take their mouse events on the viewport, and visualItemRect gives its place
        // in the viewport's coordinates.
        QTest::mouseClick(fr->fileList->viewport(), Qt::LeftButton, {}, place.center());
    };
    WriteFile(dir / "Plain.png", Encoded(Filled(300, 200, Qt::green), "PNG").toStdString());
    const std::string enc = MakeEnciphered("Sea.png", Encoded(Filled(320, 240, Qt::blue), "PNG"));
    const std::string data = MakeEnciphered("notes.txt", QByteArray(2000, 'n'));

    // The work list's page previews a plain picture once "View Pictures" is ticked.
    fr->folderList->SetDirectory(QString::fromStdString(dir.path()));
    // click() acts as the user does and emits clicked as well, which setChecked would not.
    bp->previewCheck->click();
    ASSERT_TRUE(fr->previewPanel->isVisibleTo(window.get()));
    click("Plain.png");
    // The widths tell the pictures apart: 300 for the plain one, 320 for the enciphered one.
    EXPECT_EQ(fr->previewPicture->pictureInfo().width, 300);
    EXPECT_TRUE(fr->progressGauge->isHidden());
    EXPECT_TRUE(fr->fileList->isEnabled());

    // The viewer page shows the enciphered picture and names its original.
    ToViewerPage();
    driver.Then(TypeDecryptPassword(Password));
    click("Sea.QLP");
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(vp->viewerPicture->pictureInfo().width, 320);
    EXPECT_EQ(Panel(0), "Sea.png");
    EXPECT_TRUE(vp->viewerDeleteButton->isEnabled());

    // The launcher page looks for a program for the data file, here none: nothing is deciphered to disk.
    fr->notebook->setCurrentIndex(PageLauncher);
    // Two finders keep apart a search by the original's name and first bytes from a search by a
    // path on disk. The second would need a plain copy first, so it has to stay unasked.
    test::ProgramFinder byHead, onDisk;
    window->Launcher().findProgramForHead = byHead.ByHead();
    window->Launcher().findProgram = onDisk.ByPath();
    // Queued although the password was just typed on the viewer page: the test counts on being
    // asked anew on the launcher's page.
    driver.Then(TypeDecryptPassword(Password));
    driver.Then(ModalDriver::AcceptBox(nullptr)); // no program for it
    click(FileNameOf(data).c_str());
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(std::count(byHead.asked.begin(), byHead.asked.end(), "notes.txt"), 1);
    EXPECT_TRUE(onDisk.asked.empty()) << "a plain copy was written";
    EXPECT_FALSE(Exists(dir / "notes.txt")) << "no program: no plain copy";
    EXPECT_TRUE(fr->fileList->isEnabled());
}

// Keys in the file list, and an item's press action through the accessibility tree, open a file as a click
// does, once; a double click is one click. Each way starts on the first file and chooses the second.
TEST_F(ViewerFlowTest, KeysAndAnItemsPressInTheFileListOpenAsAClickDoes)
{
    // Two files for each page, so that there is a second row to choose: B.QLP on the viewer's, the
    // twin of b.txt on the launcher's.
    MakeEnciphered("A.png", Encoded(Filled(200, 100, Qt::red), "PNG"));
    MakeEnciphered("B.png", Encoded(Filled(320, 240, Qt::blue), "PNG"));
    MakeEnciphered("a.txt", QByteArray(2000, 'a'));
    const std::string second = MakeEnciphered("b.txt", QByteArray(2000, 'b'));
    // Worked out afresh at each call, as the list is filled again before each way.
    auto row = [&](int i) { return fr->fileList->visualItemRect(fr->fileList->item(i)).center(); };
    const struct
    {
        const char* way;
        std::function<void()> give;
    } ways[] = {
        { "Down, Return",
          [&] {
              QTest::keyClick(fr->fileList, Qt::Key_Down);
              QTest::keyClick(fr->fileList, Qt::Key_Return);
          } },
        { "Down, Enter",
          [&] {
              QTest::keyClick(fr->fileList, Qt::Key_Down);
              // The keypad's Enter is a key of its own in Qt, apart from Return.
              QTest::keyClick(fr->fileList, Qt::Key_Enter, Qt::KeypadModifier);
          } },
        { "Down, Space",
          [&] {
              QTest::keyClick(fr->fileList, Qt::Key_Down);
              QTest::keyClick(fr->fileList, Qt::Key_Space);
          } },
        { "the item's press",
          [&] {
              // Child 1 is the second item, the same one the other ways reach.
              QAccessibleInterface* item = QAccessible::queryAccessibleInterface(fr->fileList)->child(1);
              ASSERT_NE(item, nullptr);
              item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
          } },
        { "click", [&] { QTest::mouseClick(fr->fileList->viewport(), Qt::LeftButton, {}, row(1)); } },
        { "double click",
          [&] {
              // A click, the double-click event and the last release, as a user's double click
              // arrives; together they may open the file just once.
              QTest::mouseClick(fr->fileList->viewport(), Qt::LeftButton, {}, row(1));
              QTest::mouseDClick(fr->fileList->viewport(), Qt::LeftButton, {}, row(1));
              QTest::mouseRelease(fr->fileList->viewport(), Qt::LeftButton, {}, row(1));
          } },
    };
    auto startOnTheFirst = [&] {
        window->KeyLife().OnKeyOffPressed(); // each opening asks for the password
        fr->fileList->Update();
        ASSERT_GE(fr->fileList->count(), 2);
        fr->fileList->setFocus();
        fr->fileList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        // Emptied so that the comparison after each way sees the dialogs of that way alone.
        driver.seen.clear();
    };

    ToViewerPage();
    for (const auto& way : ways) {
        SCOPED_TRACE(std::string("viewer page, ") + way.way);
        startOnTheFirst();
        // Escape gives up the password, as Cancel does: a second opening would ask again.
        driver.Then([](QWidget* w) {
            auto* dialog = qobject_cast<DecryptionPasswordDialog*>(w);
            // Escape goes to the password field, where the focus would be; for some other dialog
            // it goes to the dialog itself.
            QTest::keyClick(dialog ? static_cast<QWidget*>(dialog->passwordEdit) : w, Qt::Key_Escape);
            if (w->isVisible()) {
                ADD_FAILURE() << "Escape left the dialog open";
                // Ends the modal loop even though the check has failed, so that the run does not
                // hang.
                w->close();
            }
        });
        way.give();
        // A way may open the file from the event loop, after its call has returned, so the dialog
        // is waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Remaining() == 0; }, EventWaitMs));
        // Gives a second, unwanted opening the chance to raise its dialog, which the next check
        // would see.
        QApplication::processEvents();
        EXPECT_EQ(driver.seen, QStringList { "FPass2" });
        EXPECT_FALSE(KeyHeld());
        EXPECT_FALSE(vp->viewerDeleteButton->isEnabled()) << "nothing shown after Escape";
        EXPECT_EQ(fr->fileList->SelectedNames(), QStringList { "B.QLP" });
    }
    // With the password, the second picture is shown.
    startOnTheFirst();
    driver.Then(TypeDecryptPassword(Password));
    QTest::keyClick(fr->fileList, Qt::Key_Down);
    QTest::keyClick(fr->fileList, Qt::Key_Return);
    EXPECT_EQ(driver.Remaining(), 0);
    EXPECT_EQ(vp->viewerPicture->pictureInfo().width, 320);
    EXPECT_EQ(Panel(0), "B.png");
    EXPECT_EQ(Panel(1), "320x240");

    fr->notebook->setCurrentIndex(PageLauncher);
    lp->keepEncryptedCheck->setChecked(true); // the list keeps its files from one way to the next
    // The program is looked for before anything is written; none is found, so nothing is.
    test::ProgramFinder none;
    window->Launcher().findProgramForHead = none.ByHead();
    // The desktop's type database is not what is tried here (GIO reloads it now and then, and drops the old).
    window->Launcher().describeHead = [](const std::string&, const std::uint8_t*, std::size_t) {
        return platform::ContentType { "text/plain", "plain text document" };
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(std::string("launcher page, ") + way.way);
        startOnTheFirst();
        none.asked.clear();
        driver.Then(TypeDecryptPassword(Password)); // the key held then: a second launch would not ask
        driver.Then(ModalDriver::AcceptBox(nullptr)); // no program for the file
        way.give();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !none.asked.empty(); }, EventWaitMs));
        QApplication::processEvents();
        // One entry proves two things: the second file was chosen, and it was opened once.
        EXPECT_EQ(none.asked, std::vector<std::string> { "b.txt" });
        EXPECT_TRUE(Exists(second));
        EXPECT_TRUE(fr->fileList->isEnabled());
    }
}

// One start of the program: the argument it is given and what the window should show after its
// activation.
struct CommandLineCase
{
    const char* argument; // file name inside the test folder; "" for none
    int page;
    bool asksPassword;
    bool panelsShowItsFolder; // otherwise the folder the program started in
};

TEST_F(ViewerFlowTest, CommandLineTurnsToThePageOfItsFirstArgument)
{
    const std::string pic = MakeEnciphered("cmd.png", Encoded(Filled(320, 240, Qt::blue), "PNG"));
    // Ten bytes only: the viewer's limit of 800 does not keep the launcher from looking for a
    // program.
    const std::string data = MakeEnciphered("notes.txt", "some notes");
    WriteFile(dir / "readme.txt", "text");
    const CommandLineCase cases[] = {
        { "cmd.QLP", PageViewer, true, true },
        { "notes.QLD", PageLauncher, true, true },
        { "readme.txt", PageEncryptDecrypt, false, true },
        { "", PageEncryptDecrypt, false, false },
    };
    test::ProgramFinder none;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.argument);
        // A window of its own for each case, as the fixture's window was already given an empty
        // command line.
        MainWindow w;
        // An empty name means no arguments at all. Otherwise "second.QLP" follows, and with
        // "readme.txt" in front the page must still not turn to the viewer: the first argument
        // alone decides.
        w.SetArguments(*k.argument ? QStringList { QString::fromStdString(dir / k.argument), "second.QLP" }
                                   : QStringList {});
        // Put in place before the activation, since that is what opens the file.
        w.Launcher().findProgram = none.ByPath();
        w.Launcher().findProgramForHead = none.ByHead();
        const int seenBefore = driver.seen.size();
        if (k.asksPassword)
            driver.Then(TypeDecryptPassword(Password));
        // No program takes the launched file: a box says so.
        QStringList told;
        if (k.page == PageLauncher)
            driver.Then(ModalDriver::AcceptBox(&told));
        w.OnActivated();
        w.OnActivated(); // only the first activation looks at the command line
        EXPECT_EQ(w.Frame().notebook->currentIndex(), k.page);
        // Dialogs over both activations: one for the viewer, 1 + 1 = 2 for the launcher with its
        // box, none for the other two cases.
        EXPECT_EQ(driver.seen.size() - seenBefore, (k.asksPassword ? 1 : 0) + (k.page == PageLauncher ? 1 : 0));
        if (k.page == PageLauncher) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].startsWith("No program is associated with files of type")) << told[0].toStdString();
        }
        const QString folder = k.panelsShowItsFolder ? QString::fromStdString(dir.path()) : QDir::currentPath();
        // cleanPath evens out spellings such as a trailing slash, so that the folders themselves
        // are compared.
        EXPECT_EQ(QDir::cleanPath(w.Frame().folderList->Directory()), QDir::cleanPath(folder));
        EXPECT_EQ(QDir::cleanPath(w.Frame().fileList->Directory()), QDir::cleanPath(folder));
        if (k.page == PageViewer) {
            // The filter has to follow the kind of file as well, or the list would not show the
            // one just opened.
            EXPECT_EQ(w.Frame().filterBox->Filter(), QString::fromLatin1(EncryptedPicsFilter));
            EXPECT_EQ(w.ViewerTab().viewerPicture->pictureInfo().width, 320);
        }
        if (k.page == PageLauncher) {
            EXPECT_EQ(w.Frame().filterBox->Filter(), QString::fromLatin1(EncryptedDataFilter));
            EXPECT_FALSE(Exists(dir / "notes.txt")) << "no program: the plain copy is wiped";
            EXPECT_TRUE(Exists(data));
        }
        w.close();
    }
}

} // namespace

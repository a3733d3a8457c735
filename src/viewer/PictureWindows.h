// Two more ways to look at the viewer's picture: resizable windows that keep the picture's proportions,
// and one borderless form that fills the screen until the user clicks or presses a key. Both hold their
// own copy of the picture; nothing is read from disk.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

class QEventLoop;

namespace quillock {

class TPMultiMedia;

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

// The client height that keeps a window's proportions after its client size changed: the height follows
// the width (clientWidth × H div W), but never beyond the screen (then screenHeight − 50). A picture of
// width 0 leaves clientHeight as it is.
int FollowHeight(int clientWidth, int clientHeight, QSize picture, int screenHeight);

// The client size a new picture window ends up with on a screen of the given size: the window starts at
// its create-time client size and sets its height and width in turn, and every change of its client size
// runs FollowHeight at once (so a picture that fits gets a client area of exactly its size, a tall one a
// width of createClientWidth unless its height would pass the screen).
QSize PictureWindowClientSize(QSize picture, QSize screen, int createClientWidth = 291, int createClientHeight = 263);

// A resizable window showing a copy of a picture; the height follows the width whenever the client size
// changes (the user's dragging too). Freed when closed.
class TWindowView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CreateLeft = 322;
    static constexpr int CreateTop = 17;
    static constexpr int CreateClientWidth = 291;
    static constexpr int CreateClientHeight = 263;

    explicit TWindowView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    TPMultiMedia* MultiMedia1 = nullptr;

    // Handlers.
    void FormResize();
    void FormClose(QCloseEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int screenHeight() const;
    QSize m_pictureSize { 0, 0 };
    // The last height asked for and the size the window had then: a window system that keeps refusing
    // it is not asked again and again.
    QSize m_lastRequest;
    QSize m_sizeAtRequest;
};

// Opens a new resizable window (not modal) on a copy of picture, sized for the screen it is on.
TWindowView* ShowPictureWindow(const QImage& picture, QWidget* parent);
// Closes (and so frees) every resizable picture window.
void CloseAllPictureWindows();

// The full-screen form: borderless, black, on top, at 0,0 over the whole screen. Created once, hidden,
// and reused.
class TFullSlide : public QWidget
{
    Q_OBJECT
public:
    explicit TFullSlide(QWidget* parent = nullptr);
    ~TFullSlide() override;

    TPMultiMedia* MultiMedia1 = nullptr;
    bool FullScreenDone = false;

    // Shows a copy of picture over the whole screen and waits, while the application's events keep
    // running, until the user clicks or presses a key (or the application quits); then hides the form.
    void RunFullScreen(const QImage& picture);

    // Handlers; each ends the view.
    void ImageClick();
    void MultiMedia1Click();
    void FormKeyDown(QKeyEvent* event);
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Done();
    QEventLoop* m_wait = nullptr;
};

} // namespace quillock

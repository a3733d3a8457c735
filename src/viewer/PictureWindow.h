// One more way to look at the viewer's picture: resizable windows that keep the picture's proportions.
// Each holds its own copy of the picture; nothing is read from disk. (The full-screen form is in
// FullScreenPicture.h.)
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

class QScreen;

namespace quillock {

class PictureControl;

// The screen a widget is on, or the primary one when it is on none yet.
QScreen* ScreenOf(const QWidget* widget);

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
class PictureWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CreateLeft = 322;
    static constexpr int CreateTop = 17;
    static constexpr int CreateClientWidth = 291;
    static constexpr int CreateClientHeight = 263;

    explicit PictureWindow(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    PictureControl* pictureControl = nullptr;

    // Handlers.
    void OnResized();
    void OnClosing(QCloseEvent* event);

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
PictureWindow* ShowPictureWindow(const QImage& picture, QWidget* parent);
// Closes (and so frees) every resizable picture window.
void CloseAllPictureWindows();

} // namespace quillock

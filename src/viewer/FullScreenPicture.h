// The borderless form that fills the screen with the viewer's picture until the user clicks or presses a
// key. It holds its own copy of the picture; nothing is read from disk.
#pragma once

#include <QImage>
#include <QWidget>

class QEventLoop;

namespace quillock {

class PictureControl;

// The full-screen form: borderless, black, on top, at 0,0 over the whole screen. Created once, hidden,
// and reused.
class FullScreenPicture : public QWidget
{
    Q_OBJECT
public:
    explicit FullScreenPicture(QWidget* parent = nullptr);
    ~FullScreenPicture() override;

    PictureControl* pictureControl = nullptr;
    bool FullScreenDone = false;

    // Shows a copy of picture over the whole screen and waits, while the application's events keep
    // running, until the user clicks or presses a key (or the application quits); then hides the form.
    void RunFullScreen(const QImage& picture);

    // Handlers; each ends the view.
    void OnFormClicked();
    void OnPictureClicked();
    void OnKeyPressed(QKeyEvent* event);
    void OnShown();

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

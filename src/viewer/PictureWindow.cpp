/*
 * Shows a picture in its own window, whose height follows its width in the picture's proportions.
 * The opening size is worked out on plain numbers and applied before the window is shown. After
 * that, every resize event refits the control and requests the matching height by the same rule,
 * FollowHeight, so changing it affects both.
 */
#include "viewer/PictureWindow.h"

#include "quillock/Identity.h"
#include "viewer/PictureControl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace quillock {

namespace {

// Room kept free when a window would be taller than the screen.
constexpr int ScreenMargin = 50;

} // namespace

QScreen* ScreenOf(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where std::lround would give 3 for
// the first.
int RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        rounded = floor + 1.0;
    return int(rounded);
}

int FollowHeight(int clientWidth, int clientHeight, QSize picture, int screenHeight)
{
    // Handing back the current height means no change to the callers, and keeps the division below
    // from a zero width.
    if (picture.width() <= 0)
        return clientHeight;
    // Multiplied in 64 bits before dividing, so large sizes cannot overflow an int. On a
    // 1080-pixel screen a result of 1060 stays, but 1200 becomes 1030.
    const qint64 h = qint64(clientWidth) * picture.height() / picture.width();
    return h > screenHeight ? screenHeight - ScreenMargin : int(h);
}

QSize PictureWindowClientSize(QSize picture, QSize screen, int createClientWidth, int createClientHeight)
{
    const int W = picture.width();
    const int H = picture.height();
    const int sw = screen.width();
    const int sh = screen.height();
    int width = createClientWidth;
    int height = createClientHeight;

    // Every change of the client size runs the window's resize handler at once; its own change of the
    // height runs it again, which then changes nothing.
    const auto formResize = [&] {
        for (int h = FollowHeight(width, height, picture, sh); h != height;
             h = FollowHeight(width, height, picture, sh))
            height = h;
    };
    const auto setHeight = [&](int h) {
        if (h != height) {
            height = h;
            formResize();
        }
    };
    const auto setWidth = [&](int w) {
        if (w != width) {
            width = w;
            formResize();
        }
    };

    if (H + ScreenMargin > sh && H + ScreenMargin > W) {
        // A 1000 x 2000 picture on a 1080-pixel-high screen, starting 600 wide: the height settles
        // at 1030, the width becomes 515, and 515 gives 1030 again.
        setHeight(sh - ScreenMargin);
        setWidth(RoundHalfEven(double(W) / H * height));
    } else if (W > sw && W > H) {
        setWidth(sw);
        setHeight(RoundHalfEven(double(H) / W * width));
    } else {
        // The height set here is at once recomputed from the old width; setting the width last
        // brings it back to the picture's own.
        setHeight(H);
        setWidth(W);
    }
    return QSize(width, height);
}

// ---------------------------------------------------------------------------------------------------

PictureWindow::PictureWindow(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("WindowView"));
    // The short caption: no "32-bit" here.
    setWindowTitle(tr("%1  %2 v %3 *Resizable Window*")
                       .arg(QString::fromLatin1(identity::MakerCaps), QString::fromLatin1(identity::ProductName),
                            QString::fromLatin1(identity::ShortVersion)));
    setAttribute(Qt::WA_DeleteOnClose);
    pictureControl = new PictureControl(this);
    pictureControl->setObjectName(QStringLiteral("MultiMedia1"));
    pictureControl->setAutoSize(true);
    pictureControl->setBorderStyleSingle(true);
    move(CreateLeft, CreateTop);
    resize(CreateClientWidth, CreateClientHeight);
    // Qt holds back the resize event of a hidden window until it is shown, so the control is
    // fitted by hand here.
    pictureControl->setGeometry(rect());
}

void PictureWindow::setPicture(const QImage& picture)
{
    pictureControl->setPicture(picture);
    m_pictureSize = picture.size();
}

int PictureWindow::screenHeight() const
{
    const QScreen* screen = ScreenOf(this);
    return screen ? screen->geometry().height() : 0;
}

void PictureWindow::OnResized()
{
    const int h = FollowHeight(width(), height(), m_pictureSize, screenHeight());
    if (h == height())
        return;
    const QSize target(width(), h);
    // The same request from the same size means the earlier one did not last, and repeating it
    // could go on forever.
    if (target == m_lastRequest && size() == m_sizeAtRequest)
        return;
    // Recorded before resize(), which on a visible window re-enters this method through
    // resizeEvent.
    m_lastRequest = target;
    m_sizeAtRequest = size();
    resize(target);
}

void PictureWindow::OnClosing(QCloseEvent* event)
{
    event->accept(); // and the window is freed (WA_DeleteOnClose)
}

void PictureWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pictureControl->setGeometry(rect());
    OnResized();
}

void PictureWindow::closeEvent(QCloseEvent* event)
{
    OnClosing(event);
}

// The window deletes itself on closing, so the returned pointer must not be used after that.
PictureWindow* ShowPictureWindow(const QImage& picture, QWidget* parent)
{
    auto* window = new PictureWindow(parent);
    window->setPicture(picture);
    const QScreen* screen = ScreenOf(window);
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    window->resize(PictureWindowClientSize(picture.size(), screenSize, window->width(), window->height()));
    window->show();
    return window;
}

void CloseAllPictureWindows()
{
    // Closing only schedules the deletion, so the listed pointers stay valid during the loop.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<PictureWindow*>(w))
            view->close();
    }
}

} // namespace quillock

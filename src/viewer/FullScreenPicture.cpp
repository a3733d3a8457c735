#include "viewer/FullScreenPicture.h"

#include "viewer/PictureControl.h"
#include "viewer/PictureWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

namespace quillock {

FullScreenPicture::FullScreenPicture(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FullSlide"));
    setWindowTitle(QStringLiteral("FullSlide"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    pictureControl = new PictureControl(this);
    pictureControl->setObjectName(QStringLiteral("MultiMedia1"));
    pictureControl->setAutoSize(true);
    pictureControl->setBorderStyleSingle(true);
    pictureControl->raise();

    connect(pictureControl, &PictureControl::clicked, this, &FullScreenPicture::OnPictureClicked);
    // The other mouse buttons end the view as well.
    pictureControl->installEventFilter(this);
}

FullScreenPicture::~FullScreenPicture()
{
    // Destroyed during a view: quitting the loop lets RunFullScreen return to its caller.
    if (m_wait)
        m_wait->quit();
}

void FullScreenPicture::RunFullScreen(const QImage& picture)
{
    if (m_wait) // already showing
        return;
    FullScreenDone = false;
    pictureControl->setPicture(picture);
    QPointer<FullScreenPicture> self(this);
    // Asked of the window system as full screen: a Wayland compositor places a window itself and would keep
    // its panels over one that is only as large as the screen.
    showFullScreen();
    if (!FullScreenDone && !QCoreApplication::closingDown()) {
        QEventLoop wait;
        m_wait = &wait;
        connect(qApp, &QCoreApplication::aboutToQuit, &wait, &QEventLoop::quit);
        wait.exec();
        if (!self)
            return;
        m_wait = nullptr;
    }
    hide();
    pictureControl->setPicture(QImage()); // no copy of the picture stays behind for the next use
}

void FullScreenPicture::Done()
{
    FullScreenDone = true;
    if (m_wait)
        m_wait->quit();
}

void FullScreenPicture::OnFormClicked()
{
    Done();
}

void FullScreenPicture::OnPictureClicked()
{
    Done();
}

void FullScreenPicture::OnKeyPressed(QKeyEvent*)
{
    Done();
}

void FullScreenPicture::OnShown()
{
    const QScreen* screen = ScreenOf(parentWidget());
    const QRect whole = screen ? QRect(QPoint(0, 0), screen->geometry().size()) : QRect(0, 0, 1024, 768);
    setGeometry(whole);
    pictureControl->setGeometry(rect());
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void FullScreenPicture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    OnShown();
}

void FullScreenPicture::keyPressEvent(QKeyEvent* event)
{
    OnKeyPressed(event);
}

void FullScreenPicture::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    OnFormClicked();
}

void FullScreenPicture::closeEvent(QCloseEvent* event)
{
    // Closed by the window system: the view is over; closing only hides the form, ready for the next use.
    event->accept();
    Done();
}

void FullScreenPicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pictureControl->setGeometry(rect());
}

bool FullScreenPicture::eventFilter(QObject* watched, QEvent* event)
{
    // The left button is left to the control's clicked signal. The base filter returns false, so
    // the control still gets the event.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        OnFormClicked();
    return QWidget::eventFilter(watched, event);
}

} // namespace quillock

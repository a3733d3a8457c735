/*
 * Runs a job on a worker thread and waits for it in a local event loop, so the caller sees a
 * blocking call while the GUI thread goes on serving events. Meanwhile an application-wide event
 * filter swallows mouse and key input for the main window.
 */
#include "app/RunController.h"

#include "widgets/Log.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <exception>

namespace quillock {

RunController::RunController(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
}

void RunController::Run(const std::function<void()>& job)
{
    // Written by the worker and read only after wait(), so it needs no lock. The captures by
    // reference hold because Run outlives the worker.
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* worker = QThread::create([&job, &failure] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The quit is queued to this thread, so a job that ends before exec() is entered still ends
    // the loop.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    m_running = true;
    qCDebug(lcQuillock) << "run started";
    qApp->installEventFilter(this);
    worker->start();
    loop.exec();
    // The signal comes shortly before the thread itself has ended, and a QThread must not be
    // deleted while running.
    worker->wait();
    delete worker;
    qApp->removeEventFilter(this);
    m_running = false;
    qCDebug(lcQuillock) << (failure ? "run ended with an error" : "run ended");
    if (failure)
        std::rethrow_exception(failure);
}

bool RunController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride: {
        // Only the main window is held still; the run's own dialogs are windows of their own. Its Stop button
        // and Escape stay live. Drops get through: the window keeps them until the run has ended.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && m_window && w->window() == m_window) {
            if (m_stopButton && w == m_stopButton && m_stopButton->isVisible())
                break;
            // The callback runs on the GUI thread while the job may still be working, and a held
            // key calls it repeatedly.
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
                && m_onStop) {
                m_onStop();
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillock

// Runs a batch on a worker thread while the window keeps repainting but takes no input.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace quillock {

class RunController : public QObject
{
    Q_OBJECT
public:
    explicit RunController(QWidget* window, QObject* parent = nullptr);

    // Runs job on a worker thread and returns when it has ended; the GUI thread meanwhile serves
    // repaints, the window manager and the run's own dialogs. An exception of the job is rethrown here.
    void Run(const std::function<void()>& job);
    bool IsRunning() const { return m_running; }
    // While a run works, this button of the window still takes clicks, and Escape on the window calls onStop.
    void SetStopControl(QWidget* stopButton, std::function<void()> onStop)
    {
        m_stopButton = stopButton;
        m_onStop = std::move(onStop);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_stopButton;
    std::function<void()> m_onStop;
    bool m_running = false;
};

} // namespace quillock

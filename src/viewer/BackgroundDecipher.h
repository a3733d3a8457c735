// The viewer's and the launcher's decipher on a thread of its own. A strong file's key derivation may take
// many seconds (its header names the cost, and anyone can craft a header): meanwhile the window repaints,
// its input waits (so nothing starts a second decipher), and Escape gives the decipher up at once.
//
// The thread works on copies of its own (the key in hand, a transform, a wipe) and is the one the core asks
// whether to give up, so a decipher given up ends as soon as the core can tell, and otherwise finishes in
// the background while the window goes on: its events are then no longer shown, its questions get
// "Cancel", nothing it made is taken up, and its plain bytes and derived keys are zeroed with it.
#pragma once

#include "transform/FileTransform.h"
#include "transform/WorkItem.h"
#include "platform/SecureMemory.h"

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QEventLoop;
class QWidget;

namespace quillock {

struct CipherSubsystem;

class BackgroundDecipher : public QObject
{
    Q_OBJECT
public:
    // core: whose key the thread copies, whose user interface hears its events (carried over to this thread),
    // and whose transform and key take up what a finished decipher found.
    explicit BackgroundDecipher(CipherSubsystem& core, QObject* parent = nullptr);
    // Gives up whatever still runs and waits for its thread: no thread outlives the window it reports to.
    ~BackgroundDecipher() override;

    enum class Ending {
        Done, // finished: the result is in hand, and the core's key keeps the keys it derived
        GivenUp, // Escape, or the application is quitting: nothing of it is kept
        Busy, // a decipher runs already (this one or another): nothing was started
    };

    // window: the window whose input waits and where Escape gives up, as its closing does (nullptr: Escape
    // anywhere gives up, no input waits). Each returns once the decipher has ended or was given up; the window's events are
    // served meanwhile.

    // FileTransform::DecipherToMemory; memory is its answer.
    Ending ToMemory(QWidget* window, const std::string& path, PlainInMemory& memory);
    // FileTransform::DecipherHead; memory is its answer.
    Ending Head(QWidget* window, const std::string& path, PlainInMemory& memory);
    // FileTransform::Decipher restoring item beside itself, the enciphered file kept.
    Ending Restore(QWidget* window, const WorkItem& item, NamingContext context, TransformResult& result);

    bool IsRunning() const { return m_running; }
    // Whether any decipher of the window runs (the viewer's or the launcher's): one at a time.
    static bool AnyRunning() { return s_running > 0; }

    // A decipher given up that still restored its copy (the request came too late for the core to meet)
    // wipes that copy itself; when the wipe fails, this hears why.
    std::function<void(const std::string& reason)> onLateFailure;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Job;
    class Relay;
    // work runs on the thread; late on the thread too, when the decipher finished after it was given up.
    Ending Run(QWidget* window, const std::shared_ptr<Job>& job, std::function<void(Job&)> work,
               std::function<void(Job&)> late);
    std::shared_ptr<Job> NewJob();
    // ToMemory and Head: decipher (one of FileTransform's deciphers into memory) on the thread.
    Ending IntoMemory(QWidget* window, const std::string& path,
                      PlainInMemory (FileTransform::*decipher)(const WorkItem&), PlainInMemory& memory);
    // False when the decipher had already finished (its result then stands).
    bool GiveUp(Job& job);
    void Delivered(const std::shared_ptr<Job>& job);
    void TakeUp(Job& job);

    CipherSubsystem& m_core;
    // The latest thread; each waits for the one before, so that one key derivation at most uses the memory.
    std::thread m_thread;
    std::vector<std::shared_ptr<Job>> m_jobs; // every job whose thread may still run
    std::shared_ptr<Job> m_job; // the one the window waits for
    QPointer<QWidget> m_window;
    QEventLoop* m_loop = nullptr;
    bool m_running = false;
    static int s_running; // the window's thread only
};

} // namespace quillock

#include "viewer/BackgroundDecipher.h"

#include "primitives/KeyRing.h"
#include "transform/CipherSubsystem.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "platform/Files.h"
#include "widgets/Log.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace quillock {

// The thread's user interface: events go over to the window's thread and to the core's own user interface,
// questions wait there for their answer; once the decipher is given up nothing more is shown. It is also
// what the core asks whether to give up.
class BackgroundDecipher::Relay : public UserInterface
{
public:
    Relay(Job& job, UserInterface& target, BackgroundDecipher& owner)
        : m_job(job)
        , m_target(target)
        , m_owner(owner)
    {
    }

    void FileWorkStarted(std::int64_t bytes) override
    {
        Post([bytes](UserInterface& ui) { ui.FileWorkStarted(bytes); });
    }
    void FileWorkAdvanced(int percent) override
    {
        Post([percent](UserInterface& ui) { ui.FileWorkAdvanced(percent); });
    }
    void FileWorkFinished() override
    {
        Post([](UserInterface& ui) { ui.FileWorkFinished(); });
    }
    void ShowStatus(StatusField field, const std::string& text) override
    {
        Post([field, text](UserInterface& ui) { ui.ShowStatus(field, text); });
    }
    void WipeFinishing(const std::string& name) override
    {
        Post([name](UserInterface& ui) { ui.WipeFinishing(name); });
    }
    int AskQuestion(const std::string& question) override
    {
        return Ask([question](UserInterface& ui) { return ui.AskQuestion(question); }, AnswerCancel);
    }
    void ShowInformation(const std::string& text, int helpContext) override
    {
        Ask(
            [text, helpContext](UserInterface& ui) {
                ui.ShowInformation(text, helpContext);
                return 0;
            },
            0);
    }
    void ShowFileError(const FileProblem& problem) override
    {
        Ask(
            [problem](UserInterface& ui) {
                ui.ShowFileError(problem);
                return 0;
            },
            0);
    }
    // The window asks for the password before the thread starts; the thread itself never does.
    void ShowPasswordDialog(PasswordDialog, KeyRing&, bool&) override { }
    bool StopRequested() const override;
    bool AbandonRequested() const override;

private:
    void Post(std::function<void(UserInterface&)> show);
    // A question already on screen is waited for; one not shown yet when the decipher is given up never
    // comes, and gets fallback.
    int Ask(std::function<int(UserInterface&)> show, int fallback);

    Job& m_job;
    UserInterface& m_target;
    BackgroundDecipher& m_owner;
};

// What one decipher shares between the window's thread and its own.
struct BackgroundDecipher::Job : std::enable_shared_from_this<Job>
{
    Job(UserInterface& target, BackgroundDecipher& owner)
        : owner(owner)
        , relay(*this, target, owner)
        , wipe(relay)
        , transform(keys, wipe, relay)
    {
    }

    BackgroundDecipher& owner; // posted to only while closing is false
    std::mutex mutex;
    std::condition_variable answered;
    // Guarded by mutex.
    bool givenUp = false; // nothing more is shown, questions get their fallback
    bool closing = false; // the owner goes: nothing is posted to it any more
    bool delivered = false; // finished before it was given up: the result stands
    bool ended = false; // the thread is done with this job
    std::atomic<bool> abandon { false }; // what the core asks

    // The thread's own copies.
    KeyRing keys;
    Relay relay;
    SecureWipe wipe;
    FileTransform transform;

    // Written by the thread, read by the window's thread once delivered.
    PlainInMemory memory;
    TransformResult result;
    std::exception_ptr failure;
    std::string lateFailure;

    bool seen = false; // the window's thread: the delivery arrived
};

bool BackgroundDecipher::Relay::StopRequested() const
{
    return m_job.abandon;
}

bool BackgroundDecipher::Relay::AbandonRequested() const
{
    return m_job.abandon;
}

void BackgroundDecipher::Relay::Post(std::function<void(UserInterface&)> show)
{
    std::shared_ptr<Job> job = m_job.shared_from_this();
    UserInterface* target = &m_target;
    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->givenUp)
        return;
    QMetaObject::invokeMethod(
        &m_owner,
        [job, target, show = std::move(show)] {
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                if (job->givenUp)
                    return;
            }
            show(*target);
        },
        Qt::QueuedConnection);
}

int BackgroundDecipher::Relay::Ask(std::function<int(UserInterface&)> show, int fallback)
{
    struct Pending
    {
        bool started = false;
        bool done = false;
        int answer = 0;
    };
    std::shared_ptr<Job> job = m_job.shared_from_this();
    auto pending = std::make_shared<Pending>();
    pending->answer = fallback;
    UserInterface* target = &m_target;
    std::unique_lock<std::mutex> lock(job->mutex);
    if (job->givenUp)
        return fallback;
    QMetaObject::invokeMethod(
        &m_owner,
        [job, pending, target, show = std::move(show)] {
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                if (job->givenUp) {
                    pending->done = true;
                    job->answered.notify_all();
                    return;
                }
                pending->started = true;
            }
            const int answer = show(*target);
            std::lock_guard<std::mutex> lock(job->mutex);
            pending->answer = answer;
            pending->done = true;
            job->answered.notify_all();
        },
        Qt::QueuedConnection);
    job->answered.wait(lock, [&] { return pending->done || (job->givenUp && !pending->started); });
    // An answer that came after the decipher was given up is not acted on.
    return job->givenUp ? fallback : pending->answer;
}

int BackgroundDecipher::s_running = 0;

BackgroundDecipher::BackgroundDecipher(CipherSubsystem& core, QObject* parent)
    : QObject(parent)
    , m_core(core)
{
}

BackgroundDecipher::~BackgroundDecipher()
{
    for (const std::shared_ptr<Job>& job : m_jobs) {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->givenUp = true;
        job->closing = true;
        job->abandon = true;
        job->answered.notify_all();
    }
    // The latest thread waits for the ones before it.
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<BackgroundDecipher::Job> BackgroundDecipher::NewJob()
{
    auto job = std::make_shared<Job>(m_core.ui, *this);
    job->keys.CopyKeyOf(m_core.keys);
    return job;
}

BackgroundDecipher::Ending BackgroundDecipher::ToMemory(QWidget* window, const std::string& path,
                                                        PlainInMemory& memory)
{
    return IntoMemory(window, path, &FileTransform::DecipherToMemory, memory);
}

BackgroundDecipher::Ending BackgroundDecipher::Head(QWidget* window, const std::string& path, PlainInMemory& memory)
{
    return IntoMemory(window, path, &FileTransform::DecipherHead, memory);
}

BackgroundDecipher::Ending BackgroundDecipher::IntoMemory(QWidget* window, const std::string& path,
                                                          PlainInMemory (FileTransform::*decipher)(const WorkItem&),
                                                          PlainInMemory& memory)
{
    memory = PlainInMemory();
    if (AnyRunning())
        return Ending::Busy;
    const std::shared_ptr<Job> job = NewJob();
    const Ending ending
        = Run(window, job, [path, decipher](Job& j) { j.memory = (j.transform.*decipher)(WorkItem(path)); }, {});
    if (ending == Ending::Done)
        memory = std::move(job->memory);
    return ending;
}

BackgroundDecipher::Ending BackgroundDecipher::Restore(QWidget* window, const WorkItem& item, NamingContext context,
                                                       TransformResult& result)
{
    result = TransformResult();
    if (AnyRunning())
        return Ending::Busy;
    const std::shared_ptr<Job> job = NewJob();
    const Ending ending = Run(
        window, job, [item, context](Job& j) { j.result = j.transform.Decipher(item, { SourceAfter::Kept, context }); },
        [](Job& j) {
            // Placed before the core could meet the request: the plain copy may not stay behind unlisted.
            if (!j.result.ok())
                return;
            try {
                j.wipe.WipeFile(j.result.outputPath);
            } catch (const platform::FileError& error) {
                j.lateFailure = error.what();
            }
        });
    if (ending == Ending::Done)
        result = job->result;
    return ending;
}

BackgroundDecipher::Ending BackgroundDecipher::Run(QWidget* window, const std::shared_ptr<Job>& job,
                                                   std::function<void(Job&)> work, std::function<void(Job&)> late)
{
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(),
                                [](const std::shared_ptr<Job>& j) {
                                    std::lock_guard<std::mutex> lock(j->mutex);
                                    return j->ended;
                                }),
                 m_jobs.end());
    m_jobs.push_back(job);
    m_job = job;
    std::thread previous = std::move(m_thread);
    m_thread = std::thread([job, work = std::move(work), late = std::move(late),
                            previous = std::move(previous)]() mutable {
        // A decipher given up may still be deriving its key: one derivation at a time holds the memory.
        if (previous.joinable())
            previous.join();
        if (!job->abandon) {
            try {
                work(*job);
            } catch (...) {
                job->failure = std::current_exception();
            }
        }
        bool givenUp = false;
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            givenUp = job->givenUp;
            if (!givenUp) {
                job->delivered = true;
                BackgroundDecipher* owner = &job->owner;
                QMetaObject::invokeMethod(owner, [owner, job] { owner->Delivered(job); }, Qt::QueuedConnection);
            }
        }
        if (givenUp) {
            if (late)
                late(*job);
            std::lock_guard<std::mutex> lock(job->mutex);
            if (!job->closing && !job->lateFailure.empty()) {
                BackgroundDecipher* owner = &job->owner;
                QMetaObject::invokeMethod(
                    owner,
                    [owner, job] {
                        if (owner->onLateFailure)
                            owner->onLateFailure(job->lateFailure);
                    },
                    Qt::QueuedConnection);
            }
        }
        std::lock_guard<std::mutex> lock(job->mutex);
        job->ended = true;
    });

    m_running = true;
    ++s_running;
    m_window = window;
    QEventLoop loop;
    m_loop = &loop;
    qApp->installEventFilter(this);
    loop.exec(); // until the delivery, Escape, or the application's end
    qApp->removeEventFilter(this);
    m_loop = nullptr;
    m_window = nullptr;
    m_running = false;
    --s_running;
    m_job.reset();
    // The application may be quitting with the delivery still on its way: a result that is there stands.
    if (!job->seen && GiveUp(*job)) {
        qCDebug(lcQuillock) << "decipher given up";
        return Ending::GivenUp;
    }
    if (job->failure)
        std::rethrow_exception(job->failure);
    TakeUp(*job);
    return Ending::Done;
}

bool BackgroundDecipher::GiveUp(Job& job)
{
    std::lock_guard<std::mutex> lock(job.mutex);
    if (job.delivered)
        return false;
    job.givenUp = true;
    job.abandon = true;
    job.answered.notify_all();
    return true;
}

void BackgroundDecipher::Delivered(const std::shared_ptr<Job>& job)
{
    job->seen = true;
    if (job == m_job && m_loop)
        m_loop->quit();
}

void BackgroundDecipher::TakeUp(Job& job)
{
    // The keys it derived serve the next file; what it came to is in its result.
    m_core.keys.KeepDerivedOf(job.keys);
}

bool BackgroundDecipher::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_running || !m_job)
        return QObject::eventFilter(watched, event);
    const bool escape
        = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!m_window) {
        // No window to hold: Escape anywhere but in a box gives up.
        if (escape && w && !QApplication::activeModalWidget() && GiveUp(*m_job) && m_loop)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }
    // The window closes (a hide the program asked for, not a minimizing): nobody waits for the result any more.
    if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous()) {
        if (GiveUp(*m_job) && m_loop)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // The window waits; its boxes are windows of their own. A drag is refused rather than lost.
        if (w && w->window() == m_window) {
            if (escape && GiveUp(*m_job) && m_loop)
                m_loop->quit();
            if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
                static_cast<QDragMoveEvent*>(event)->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillock

// Answers the modal dialogs and message boxes that a flow opens, one scripted action per dialog.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

namespace quillock::test {

class ModalDriver : public QObject
{
public:
    using Action = std::function<void(QWidget* modal)>;

    ModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(10);
    }
    void Then(Action action) { m_actions.push_back(std::move(action)); }
    int Remaining() const { return int(m_actions.size()); }
    QStringList seen; // object names of the dialogs met, in order

    // Captures a message box's text, then presses its OK.
    static Action AcceptBox(QStringList* texts)
    {
        return [texts](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && texts)
                texts->push_back(box->text());
            if (box)
                box->accept();
        };
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || !modal->isVisible())
            return;
        m_last = modal;
        seen.push_back(modal->objectName());
        if (m_actions.empty()) {
            // An unexpected dialog: closing it gives the "closed" answer. Its text helps to see why it came.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                qWarning("unexpected box: %s", qPrintable(box->text()));
            modal->close();
            return;
        }
        Action a = std::move(m_actions.front());
        m_actions.pop_front();
        a(modal);
    }
    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::deque<Action> m_actions;
};

} // namespace quillock::test

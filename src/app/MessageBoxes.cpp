/*
 * Each box is built on the stack and run modally, so both functions return only after the user has
 * closed it. For a non-zero help topic, an event filter on the box turns F1 into a call to the
 * help window.
 */
#include "app/MessageBoxes.h"

#include "app/HelpWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace quillock {

namespace {
// F1 in a box that has a help context opens that topic.
class HelpKey : public QObject
{
public:
    HelpKey(QMessageBox* box, int topic)
        : QObject(box)
        , m_topic(topic)
    {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            HelpWindow::Open(HelpFilePath(), m_topic, static_cast<QWidget*>(watched)->parentWidget());
            return true;
        }
        return false;
    }

private:
    int m_topic;
};
} // namespace

void ShowInformationBox(QWidget* parent, const QString& text, int helpContext)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("MessageBoxes", "Information"), text,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("InformationBox"));
    // Topic 0 means no help, so F1 then keeps its usual handling. The box is the filter's parent
    // and deletes it when this function ends.
    if (helpContext)
        new HelpKey(&box, helpContext);
    box.exec();
}

void ShowErrorBox(QWidget* parent, const QString& text, const QString& reason)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("MessageBoxes", "Erreur"), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // An empty reason, the default, leaves a box with the text alone.
    if (!reason.isEmpty()) {
        box.setInformativeText(reason);
        box.setDetailedText(reason);
    }
    box.exec();
}

} // namespace quillock

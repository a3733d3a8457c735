/*
 * Finds the help file and shows it in one reusable, non-modal window. Open creates that window
 * when there is none, then has ShowTopic load the file and scroll before the window is shown and
 * raised. The file is read again for each topic.
 */
#include "app/HelpWindow.h"

#include "quillock/Identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace quillock {

QString HelpFilePath()
{
    // Beside the program (the build folder, or an install that keeps it there), else the installed data folder.
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/QUILLOCK.HLP");
    const QString shared = dir + QStringLiteral("/../share/quillock/QUILLOCK.HLP");
    // When neither file exists the path beside the program is returned, so the window's message
    // names that one. From /usr/bin the shared path is cleaned to
    // /usr/share/quillock/QUILLOCK.HLP.
    return QFile::exists(beside) || !QFile::exists(shared) ? beside : QDir::cleanPath(shared);
}

HelpWindow::HelpWindow(QWidget* owner)
    : QDialog(owner)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("%1 Help").arg(QString::fromLatin1(identity::ProductName)));
    setModal(false);
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(560, 480);
}

void HelpWindow::ShowTopic(const QString& helpFile, int topic)
{
    m_topic = topic;
    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_browser->setPlainText(tr("The help file %1 cannot be opened: %2").arg(helpFile, file.errorString()));
        return;
    }
    m_browser->setHtml(QString::fromUtf8(file.readAll()));
    // Anchors are the topic numbers in decimal, so topic 1000 needs an anchor named "1000". The
    // text must be loaded first.
    m_browser->scrollToAnchor(QString::number(topic));
}

QString HelpWindow::ShownText() const
{
    return m_browser->toPlainText();
}

HelpWindow* HelpWindow::Open(const QString& helpFile, int topic, QWidget* owner)
{
    // The pointer turns null when the owner deletes the window, and the next call makes a new one.
    static QPointer<HelpWindow> window;
    if (!window)
        window = new HelpWindow(owner);
    window->ShowTopic(helpFile, topic);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace quillock

// The help window: shows a topic of the help file that lies beside the program.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace quillock {

constexpr int HelpTopicContents = 1000;
constexpr int HelpTopicMessages = 1;

// The program's folder followed by the help file's name.
QString HelpFilePath();

class HelpWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* owner = nullptr);
    // Loads the file and scrolls to the topic; a file that cannot be read gives a message in the window.
    void ShowTopic(const QString& helpFile, int topic);
    QString ShownText() const;
    int ShownTopic() const { return m_topic; }

    // The application's one help window, created on first use, owned by owner.
    static HelpWindow* Open(const QString& helpFile, int topic, QWidget* owner);

private:
    QTextBrowser* m_browser;
    int m_topic = 0;
};

} // namespace quillock

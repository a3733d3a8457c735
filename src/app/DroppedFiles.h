// Files and folders dropped on the main window, handed to the page that is showing.
#pragma once

#include <QStringList>

class QTabWidget;

namespace quillock {

class SecureLauncher;
class SecureViewer;
class WorkListPage;
namespace widgets {
class FileListBox;
}

class DroppedFiles
{
public:
    static constexpr int ViewerDropLimit = 5; // names looked at on the viewer and launcher pages

    DroppedFiles(QTabWidget& pages, widgets::FileListBox& fileList, WorkListPage& workList, SecureViewer& viewer,
                 SecureLauncher& launcher);

    // NameWithPath: the dropped items' full paths in the order the file manager gave them.
    void OnFilesDropped(const QStringList& NameWithPath);

private:
    QTabWidget& m_pages;
    widgets::FileListBox& m_fileList;
    WorkListPage& m_workList;
    SecureViewer& m_viewer;
    SecureLauncher& m_launcher;
};

} // namespace quillock

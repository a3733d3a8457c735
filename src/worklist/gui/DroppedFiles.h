// Files and folders dropped on the main window, handled by the page that is showing.
#pragma once

#include <QStringList>

namespace quillock {

class KeyLifetime;
class SecureLauncher;
class SecureViewer;
class WorkListPage;
struct CipherSubsystem;
struct MainControls;

class DroppedFiles
{
public:
    static constexpr int ViewerDropLimit = 5; // names looked at on the viewer and launcher pages

    DroppedFiles(MainControls& controls, WorkListPage& workList, SecureViewer& viewer, SecureLauncher& launcher,
                 KeyLifetime& life, CipherSubsystem& viewerCore);

    // NameWithPath: the dropped items' full paths in the order the file manager gave them.
    void FileDrag1Drop(const QStringList& NameWithPath);

private:
    MainControls& m_c;
    WorkListPage& m_workList;
    SecureViewer& m_viewer;
    SecureLauncher& m_launcher;
    KeyLifetime& m_life;
    CipherSubsystem& m_core;
};

} // namespace quillock

// Switching pages and modes: every switch resets the window's working state and sets the filter box
// and the file list's mask to the kind of file that the page showing, in its mode, works on.
#pragma once

#include "widgets/WindowPage.h"

#include <QList>
#include <QString>

class QCheckBox;
class QTabWidget;
class QWidget;

namespace quillock {

class KeyRing;
class KeyLifetime;
class PicturePreview;
class SecureViewer;
class ShellDisplays;
class WorkListPage;
namespace widgets {
class FileListBox;
class FilterComboBox;
class TitledPanel;
} // namespace widgets

enum PageIndex { PageEncryptDecrypt = 0, PageViewer = 1, PageLauncher = 2 };

class PageSwitch
{
public:
    // The controls that a switch sets: the notebook, the boxes shared by the pages, the preview panel and the
    // work list's buttons. The pages clear their own.
    struct Controls
    {
        QTabWidget* notebook = nullptr;
        widgets::FilterComboBox* filterBox = nullptr;
        widgets::FileListBox* fileList = nullptr;
        widgets::TitledPanel* previewPanel = nullptr;
        QCheckBox* previewCheck = nullptr;
        QWidget* clearButton = nullptr;
        QWidget* removeButton = nullptr;
        QWidget* runButton = nullptr;
    };

    // pages: the notebook's pages, in its order.
    PageSwitch(Controls controls, QList<WindowPage*> pages, ShellDisplays& shell, WorkListPage& workList,
               SecureViewer& viewer, PicturePreview& preview, KeyLifetime& life, KeyRing& viewerKey,
               const QString& defaultFilter);

    void OnPageChosen();
    void OnPreviewToggled();

private:
    Controls m_c;
    QList<WindowPage*> m_pages;
    ShellDisplays& m_shell;
    WorkListPage& m_workList;
    SecureViewer& m_viewer;
    PicturePreview& m_preview;
    KeyLifetime& m_life;
    KeyRing& m_viewerKey;
    QString m_defaultFilter;
};

} // namespace quillock

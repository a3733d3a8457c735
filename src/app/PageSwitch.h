// Switching pages and modes: every switch resets the window's working state and sets the filter box
// and the file list's mask to the kind of file that the page or mode works on.
#pragma once

#include <QString>

class QCheckBox;
class QRadioButton;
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

constexpr const char* EncryptedFilesFilter = "EnCrypted Files(*.QLP,*.QLD)|*.QLP;*.QLD";
constexpr const char* EncryptedFilesMask = "*.QLP;*.QLD";
constexpr const char* EncryptedPicsFilter = "EnCrypted Pics(*.QLP)|*.QLP";
constexpr const char* EncryptedPicsMask = "*.QLP";
constexpr const char* EncryptedDataFilter = "EnCrypted Data(*.QLD)|*.QLD";
constexpr const char* EncryptedDataMask = "*.QLD";

enum PageIndex { PageEncryptDecrypt = 0, PageViewer = 1, PageLauncher = 2 };

class PageSwitch
{
public:
    // The controls that a switch sets: the notebook and its mode buttons, the boxes shared by the pages,
    // the preview panel and the work list's buttons. The pages clear their own.
    struct Controls
    {
        QTabWidget* notebook = nullptr;
        QRadioButton* encryptRadio = nullptr;
        QRadioButton* decryptRadio = nullptr;
        QRadioButton* wipeRadio = nullptr;
        widgets::FilterComboBox* filterBox = nullptr;
        widgets::FileListBox* fileList = nullptr;
        widgets::TitledPanel* previewPanel = nullptr;
        QCheckBox* previewCheck = nullptr;
        QWidget* clearButton = nullptr;
        QWidget* removeButton = nullptr;
        QWidget* runButton = nullptr;
    };

    PageSwitch(Controls controls, ShellDisplays& shell, WorkListPage& workList, SecureViewer& viewer,
               PicturePreview& preview, KeyLifetime& life, KeyRing& viewerKey, const QString& defaultFilter);

    void OnPageChosen();
    void OnPreviewToggled();

private:
    Controls m_c;
    ShellDisplays& m_shell;
    WorkListPage& m_workList;
    SecureViewer& m_viewer;
    PicturePreview& m_preview;
    KeyLifetime& m_life;
    KeyRing& m_viewerKey;
    QString m_defaultFilter;
};

} // namespace quillock

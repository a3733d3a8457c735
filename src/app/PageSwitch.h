// Switching pages and modes: every switch resets the window's working state and sets the filter box
// and the file list's mask to the kind of file that the page or mode works on.
#pragma once

#include <QString>
#include <functional>

class QTimer;

namespace quillock {

class ByteCipher;
class ShellDisplays;
class WorkListPage;
struct MainControls;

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
    PageSwitch(MainControls& controls, ShellDisplays& shell, WorkListPage& workList, ByteCipher& viewerKey,
               QTimer& keyTimer, const QString& defaultFilter);

    void TabNotebook1Click();
    void PreviewCheckClick();

    // Clearing the picture panes: the viewer's (with its animation) and the preview's.
    std::function<void()> onClearViewer;
    std::function<void()> onClearPreview;

private:
    MainControls& m_c;
    ShellDisplays& m_shell;
    WorkListPage& m_workList;
    ByteCipher& m_viewerKey;
    QTimer& m_keyTimer;
    QString m_defaultFilter;
};

} // namespace quillock

// The "En&crypt/Decrypt" page (TabPage0) as a widget: it builds and owns its controls where the form put
// them, on the window's design canvas. Each member is named for its role; its design name is its
// objectName() (docs/design-names.md).
#pragma once

#include "batchpage/WorkListPage.h"
#include "widgets/WindowPage.h"
#include "worklist/FolderWalk.h"

#include <QWidget>

class QCheckBox;
class QRadioButton;
class QTreeView;

namespace quillock {

class WorkListModel;
namespace widgets {
class ExplorerButton;
class PictureButton;
class ResizerPanel;
} // namespace widgets

class BatchPage : public QWidget, public WorkListHost, public WindowPage
{
    Q_OBJECT

public:
    // parent: the notebook the page goes into, so that its controls start from the window's font.
    BatchPage(widgets::ResizerPanel& canvas, QWidget* parent);

    // The work list's handlers that the page's buttons and drops go to.
    void Attach(WorkListPage& workList);

    // The page in the window's notebook: the mode's files shown; a drop joins the work list; a chosen file is
    // only previewed, in Encrypt mode.
    QString FileFilter() const override;
    QString FileMask() const override;
    bool OffersPreview() const override { return Mode() != WorkMode::Decrypt; }
    bool PreviewsChosenFile() const override { return Mode() == WorkMode::Encrypt; }
    void TakeDrop(const std::vector<std::string>& paths) override;
    void TakeChosenFile(const std::string&) override { }

    // The work list shown in the page's list, its columns as designed and scaled with the canvas.
    void ShowWorkList(WorkListModel& model);
    // The work list's side of its page: the mode the radio buttons are set to, the list's buttons and view.
    WorkMode Mode() const override;
    void SetWorkButtonsVisible(bool visible) override;
    void SetListUpdatesEnabled(bool enabled) override;
    QModelIndexList SelectedRows() const override;
    QRadioButton* RadioFor(WorkMode mode) const;

    widgets::ExplorerButton* helpButton = nullptr;
    widgets::ExplorerButton* clearButton = nullptr;
    widgets::PictureButton* addFileButton = nullptr; // adds the selected file to the work list
    widgets::PictureButton* addFolderButton = nullptr; // adds every file of the folder to the work list
    widgets::PictureButton* removeButton = nullptr;
    QTreeView* workListView = nullptr; // the work list
    QRadioButton* encryptRadio = nullptr;
    QRadioButton* decryptRadio = nullptr;
    QRadioButton* wipeRadio = nullptr;
    QCheckBox* previewCheck = nullptr;
    widgets::PictureButton* runButton = nullptr; // runs the chosen mode over the work list

signals:
    void helpRequested();
    void modeChosen(); // a mode button became checked
    void runRequested(); // the OK button, which is the Stop button while a run works
    void previewToggled(); // "View Pictures" clicked

private:
    void BuildModes(widgets::ResizerPanel& canvas);

    widgets::ResizerPanel& m_canvas;
    WorkListPage* m_workList = nullptr;
};

} // namespace quillock

/*
 * Builds the batch page's controls and turns their clicks into signals for the window or calls
 * into the attached work list. The constructor creates the controls first; Attach and ShowWorkList
 * then add what depends on other objects, the list buttons' handlers and the model with its
 * columns. The checked radio button holds the mode, and Mode(), the filter and the mask read it
 * afresh on each call. Controls and column widths both hang on the one design canvas.
 */
#include "batchpage/BatchPage.h"

#include "batchpage/WorkListModel.h"
#include "widgets/DesignPlacement.h"
#include "widgets/ExplorerButton.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QTreeView>
#include <array>

namespace quillock {

using namespace widgets;

BatchPage::BatchPage(ResizerPanel& canvas, QWidget* parent)
    : QWidget(parent)
    , m_canvas(canvas)
{
    setObjectName(QStringLiteral("TabPage0"));
    resize(DesignPageSize);
    Placer place { &canvas };
    helpButton = place(MakeHelpButton(this), "ButtHelp", 3, 19, 43, 43);
    clearButton = place(new ExplorerButton(tr("Clea&r"), ExplorerButton::Glyph::Clear, this), "Btn_Clear", 3, 63, 43,
                        34, tr("Clear List"));
    addFileButton = place(new PictureButton(PictureButton::Picture::ArrowRight, this), "TransparentButton3", 3, 96, 41,
                          41, tr("Add a File to the list"));
    addFolderButton = place(new PictureButton(PictureButton::Picture::ArrowRightDouble, this), "TransparentButton4", 3,
                            136, 41, 40, tr("Add ALL Files to the list"));
    removeButton = place(new PictureButton(PictureButton::Picture::ArrowLeft, this), "Btn_Remove", 3, 184, 41, 40,
                         tr("Remove a File from the list"));
    workListView = place(new QTreeView(this), "files", 48, 19, 361, 198);
    workListView->setAccessibleName(tr("Work list"));
    BuildModes(canvas);
    previewCheck = place(new QCheckBox(tr("View &Pictures"), this), "PreviewCheck", 6, 232, 99, 13,
                         tr("If Checked Preview Pictures before Encryption"));
    runButton = place(new PictureButton(PictureButton::Picture::Ok, this), "ButtOk", 184, 210, 113, 49);
    // BuildModes has already connected the toggled handlers, so this check runs them: Encrypt
    // becomes the Tab stop and the other two click-only. modeChosen goes out too, before the
    // window can have connected to it.
    encryptRadio->setChecked(true);
    connect(helpButton, &QToolButton::clicked, this, &BatchPage::helpRequested);
    connect(runButton, &PictureButton::clicked, this, &BatchPage::runRequested);
    // clicked is not emitted by setChecked(), so setting the box from code raises no
    // previewToggled.
    connect(previewCheck, &QCheckBox::clicked, this, &BatchPage::previewToggled);
    clearButton->hide();
    removeButton->hide();
    runButton->hide();
}

// Call once: a second call would connect the buttons again and run each handler twice per click.
// The work list is borrowed and must live as long as the buttons can be clicked. Until this call
// TakeDrop ignores its files.
void BatchPage::Attach(WorkListPage& workList)
{
    m_workList = &workList;
    connect(addFileButton, &PictureButton::clicked, this, [this] { m_workList->OnAddFilePressed(); });
    connect(addFolderButton, &PictureButton::clicked, this, [this] { m_workList->OnAddFolderPressed(); });
    connect(removeButton, &PictureButton::clicked, this, [this] { m_workList->OnRemovePressed(); });
    connect(clearButton, &QToolButton::clicked, this, [this] { m_workList->OnClearPressed(); });
}

void BatchPage::BuildModes(ResizerPanel& canvas)
{
    Placer place { &canvas };
    encryptRadio = place(new QRadioButton(tr("&Encrypt"), this), "RadioEncrypt", 72, 0, 81, 17);
    decryptRadio = place(new QRadioButton(tr("&Decrypt"), this), "RadioDecrypt", 184, 0, 89, 17);
    wipeRadio = place(new QRadioButton(tr("&Wipe"), this), "RadioWipe", 296, 0, 89, 17);
    // Only the checked mode is a Tab stop, so that Space on it never changes the mode. The focus makes the
    // focused button the stop; a mode set without the focus (a page switch) moves the stop, and the focus when
    // it was on another mode.
    const std::array<QRadioButton*, 3> modes { encryptRadio, decryptRadio, wipeRadio };
    for (QRadioButton* mode : modes)
        QObject::connect(mode, &QRadioButton::toggled, mode, [modes, mode](bool on) {
            if (!on)
                return;
            bool focusOnOther = false;
            for (QRadioButton* other : modes) {
                // ClickFocus takes a button out of the Tab sequence but still lets the mouse focus
                // it.
                other->setFocusPolicy(other == mode ? Qt::StrongFocus : Qt::ClickFocus);
                focusOnOther = focusOnOther || (other != mode && other->hasFocus());
            }
            // When the focus is outside the three modes it stays where the user left it.
            if (focusOnOther)
                mode->setFocus(Qt::OtherFocusReason);
        });
    // After the Tab stop has moved: the window's switch then sees the mode as set.
    for (QRadioButton* mode : modes)
        connect(mode, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                emit modeChosen();
        });
}

WorkMode BatchPage::Mode() const
{
    if (decryptRadio->isChecked())
        return WorkMode::Decrypt;
    if (wipeRadio->isChecked())
        return WorkMode::Wipe;
    // Also the answer while no button is checked, as during construction.
    return WorkMode::Encrypt;
}

void BatchPage::SetWorkButtonsVisible(bool visible)
{
    runButton->setVisible(visible);
    clearButton->setVisible(visible);
    removeButton->setVisible(visible);
}

void BatchPage::SetListUpdatesEnabled(bool enabled)
{
    workListView->setUpdatesEnabled(enabled);
}

QModelIndexList BatchPage::SelectedRows() const
{
    // The view gets its selection model from setModel(), so ShowWorkList has to come first.
    return workListView->selectionModel()->selectedRows();
}

QString BatchPage::FileFilter() const
{
    return Mode() == WorkMode::Decrypt ? QString::fromLatin1(EncryptedFilesFilter) : QString();
}

QString BatchPage::FileMask() const
{
    return Mode() == WorkMode::Decrypt ? QString::fromLatin1(EncryptedFilesMask) : QString();
}

void BatchPage::TakeDrop(const std::vector<std::string>& paths)
{
    if (m_workList)
        m_workList->AddDroppedFiles(paths);
}

QRadioButton* BatchPage::RadioFor(WorkMode mode) const
{
    return mode == WorkMode::Encrypt ? encryptRadio : mode == WorkMode::Decrypt ? decryptRadio : wipeRadio;
}

void BatchPage::ShowWorkList(WorkListModel& model)
{
    // The header has no sections to measure until the view has a model. The view does not take
    // ownership of it.
    workListView->setModel(&model);
    QTreeView* view = workListView;
    view->setRootIsDecorated(false);
    // Lets the view measure one row and reuse its height, which counts in long lists.
    view->setUniformRowHeights(true);
    view->setItemsExpandable(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->header()->setSectionsClickable(false);
    view->header()->setSectionsMovable(false);
    view->header()->setStretchLastSection(true);
    FitColumnsToCaptions(*view);

    QList<int> designWidths;
    for (int i = 0; i < WorkListModel::ColumnCount; ++i)
        designWidths << view->header()->sectionSize(i);
    // Widths are scaled from the design values, not from the current ones, so rounding does not
    // build up over many resizes. Each call of ShowWorkList would add another scaler.
    m_canvas.addScaler([view, designWidths](double sx, double) {
        // The last column is left out because it stretches. A design width of 101 at sx 0.5 gives
        // int(50.5 + 0.5) = 51, and no column falls below one pixel.
        for (int i = 0; i + 1 < designWidths.size(); ++i)
            view->header()->resizeSection(i, qMax(1, int(designWidths[i] * sx + 0.5)));
    });
}

} // namespace quillock

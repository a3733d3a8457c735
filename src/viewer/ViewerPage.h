// The "&Viewer" page (TabPage1) as a widget: it builds and owns its controls where the form put them, on the
// window's design canvas. Each member is named for its role; its design name is its objectName()
// (docs/design-names.md).
#pragma once

#include "viewer/SecureViewer.h"
#include "widgets/WindowPage.h"

#include <QWidget>

namespace quillock {

class GifAnimation;
class PictureControl;
namespace widgets {
class BlinkLabel;
class ExplorerButton;
class FingerprintTile;
class FlatGauge;
class ResizerPanel;
class TitledPanel;
} // namespace widgets

class ViewerPage : public QWidget, public WindowPage
{
    Q_OBJECT

public:
    static constexpr std::size_t DropLimit = 5; // dropped names looked at
    // parent: the notebook the page goes into, so that its controls start from the window's font.
    ViewerPage(widgets::ResizerPanel& canvas, QWidget* parent);

    // The controls the secure viewer works on, and the viewer that the page's drops and clicks go to.
    ViewerControls ForViewer() const;
    void Attach(SecureViewer& viewer);

    // The page in the window's notebook: enciphered pictures shown; a dropped or chosen one is viewed. A chosen
    // file is also previewed, behind the hidden panel, when the box stayed ticked.
    QString FileFilter() const override { return QString::fromLatin1(EncryptedPicsFilter); }
    QString FileMask() const override { return QString::fromLatin1(EncryptedPicsMask); }
    bool OffersPreview() const override { return false; }
    bool PreviewsChosenFile() const override { return true; }
    void TakeDrop(const std::vector<std::string>& paths) override;
    void TakeChosenFile(const std::string& path) override;
    bool OpensGivenFile(const std::string& path) const override;
    void OpenGivenFile(const std::string& path) override;

    widgets::FingerprintTile* viewerTile = nullptr; // the page's textured background
    widgets::ExplorerButton* viewerHelpButton = nullptr;
    widgets::ExplorerButton* viewerDeleteButton = nullptr;
    widgets::ExplorerButton* viewerWindowButton = nullptr;
    widgets::ExplorerButton* viewerFullScreenButton = nullptr;
    widgets::BlinkLabel* viewerHint = nullptr; // the blinking hint under the picture
    widgets::ExplorerButton* viewerKeyOffButton = nullptr; // forgets the key at once
    widgets::FlatGauge* viewerKeyGauge = nullptr; // the key's remaining life
    widgets::TitledPanel* viewerFrame = nullptr; // the "Secure Viewer" frame around the two picture controls
    GifAnimation* gifAnimation = nullptr;
    PictureControl* viewerPicture = nullptr;

signals:
    void helpRequested();
    void keyOffRequested(); // "Put the Key off"

private:
    void BuildButtons(widgets::ResizerPanel& canvas);
    void BuildPictureFrame(widgets::ResizerPanel& canvas);

    SecureViewer* m_viewer = nullptr;
};

} // namespace quillock

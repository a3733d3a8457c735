// What the main window asks of each page in its notebook: the kind of file the shared file boxes show while
// the page does, whether the plain-picture preview goes with it, and what a drop or a click in the file list
// means on it. The window holds its pages in a list, in the notebook's order, and asks the one showing.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace quillock {

constexpr const char* EncryptedFilesFilter = "EnCrypted Files(*.QLP,*.QLD)|*.QLP;*.QLD";
constexpr const char* EncryptedFilesMask = "*.QLP;*.QLD";
constexpr const char* EncryptedPicsFilter = "EnCrypted Pics(*.QLP)|*.QLP";
constexpr const char* EncryptedPicsMask = "*.QLP";
constexpr const char* EncryptedDataFilter = "EnCrypted Data(*.QLD)|*.QLD";
constexpr const char* EncryptedDataMask = "*.QLD";

class WindowPage
{
public:
    virtual ~WindowPage() = default;

    // The filter box's filter and the file list's mask while the page shows; an empty filter: the window's
    // default filter, the mask left as it is.
    virtual QString FileFilter() const = 0;
    virtual QString FileMask() const = 0;
    // Whether the "View Pictures" check box shows with the page as it is now.
    virtual bool OffersPreview() const = 0;
    // Whether a file chosen in the file list is previewed, when the check box is ticked.
    virtual bool PreviewsChosenFile() const = 0;

    // Paths are the file system's bytes, converted once where they came in (see NativePath.h).
    // Files and folders dropped on the window while the page shows: full paths in the order given.
    virtual void TakeDrop(const std::vector<std::string>& paths) = 0;
    // A click on a file in the file list while the page shows: its full path, empty when none is selected.
    virtual void TakeChosenFile(const std::string& path) = 0;
    // The one file given on the command line (or handed over by a second start): whether it opens on this page,
    // and opening it there once the window has turned to the page.
    virtual bool OpensGivenFile(const std::string&) const { return false; }
    virtual void OpenGivenFile(const std::string&) { }
};

} // namespace quillock

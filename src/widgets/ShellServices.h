// What every page asks of the window it lives in: the status bar's panels and gauge, the busy lamps and the
// cursor, the file boxes that the pages share, the boxes and the password dialogs. The window serves it
// once for all pages; tests stand in for it. A page's own controls are its own, never asked for here.
#pragma once

#include <QString>
#include <QStringList>

class QColor;
class QWidget;

namespace quillock {

class KeyRing;

class ShellServices
{
public:
    virtual ~ShellServices() = default;

    // The status bar.
    virtual void SetStatusText(int panel, const QString& text) = 0; // repaints the status bar at once
    virtual void ClearStatusPanels() = 0; // panels 0, 1 and 2
    virtual void SetBusy(bool busy) = 0; // hourglass cursor and the two LEDs
    // On: one more hourglass. Off: the default cursor, whatever hourglasses are still set.
    virtual void SetWaitCursor(bool on) = 0;
    // The status bar's gauge (progressGauge).
    virtual void ShowGauge(bool visible) = 0;
    virtual void SetGaugeValue(int value) = 0;
    virtual void SetGaugeColor(const QColor& color) = 0;
    virtual void RepaintGauge() = 0;
    virtual void RepaintWindow() = 0;

    // The file boxes shared by the pages.
    virtual QString BaseFolder() const = 0; // the folder list's current folder
    virtual QStringList SelectedFileNames() const = 0; // the file list's selected names, in list order
    virtual QString ShownFilter() const = 0; // the text the filter box shows
    virtual void FocusFileList() = 0;
    virtual void SetFileListEnabled(bool enabled) = 0;
    virtual void RefreshFileList() = 0; // the file list re-reads its folder

    // Boxes and dialogs.
    virtual int AskQuestion(const QString& question) = 0; // 1 YES, 2 NO, 0 Cancel or closed
    virtual void ShowInformation(const QString& text, int helpContext) = 0; // a box with one OK button
    // The window's error box, never an information box: a file error that a page cannot handle.
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowWarning(const QString& text) = 0;
    // The decryption password dialog (DecryptionPasswordDialog): on OK the key is set, on cancel it stays empty.
    virtual void ShowPasswordDialog(KeyRing& key) = 0;
    // The encryption password dialog (EncryptionPasswordDialog), password only: the password is typed twice, so
    // that a typo cannot encipher a file under a password nobody knows. On OK the key is set, on cancel it stays
    // empty.
    virtual void ShowEncryptionPasswordDialog(KeyRing& key) = 0;
    // The window that picture windows belong to, whose input waits while a file is deciphered, and where
    // Escape gives the decipher up; nullptr: Escape anywhere gives it up.
    virtual QWidget* Window() = 0;
};

} // namespace quillock

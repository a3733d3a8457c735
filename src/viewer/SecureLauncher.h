// The launcher page: an enciphered data file is deciphered under its original name beside it and opened
// with the program the desktop associates with that name; the user is reminded that the plain copy is
// now theirs to re-encipher or wipe. Also the viewer's delete into the desktop trash.
#pragma once

#include "platform/desktop/DesktopServices.h"

#include <QCoreApplication>
#include <QString>

class QWidget;
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillock {

class BackgroundDecipher;
class KeyRing;
class KeyLifetime;
class PlainCopies;
struct CipherSubsystem;

// What the launcher needs from the main window.
class LauncherHost
{
public:
    virtual ~LauncherHost() = default;
    // The decryption password dialog (DecryptionPasswordDialog): on OK the key is set, on cancel it stays empty.
    virtual void ShowPasswordDialog(KeyRing& key) = 0;
    // The encryption password dialog (EncryptionPasswordDialog), password only: the password is typed twice, so that a
    // typo cannot encipher a file under a password nobody knows. On OK the key is set, on cancel it stays empty.
    virtual void ShowEncryptionPasswordDialog(KeyRing& key) = 0;
    // 1 YES, 2 NO, 0 Cancel or closed.
    virtual int AskQuestion(const QString& question) = 0;
    virtual void ShowInformation(const QString& text, int helpContext) = 0;
    virtual void SetWaitCursor(bool on) = 0; // every launch that sets it clears it once
    virtual void SetFileListEnabled(bool enabled) = 0; // fileList
    virtual void RefreshFileList() = 0; // fileList re-reads its folder
    virtual bool KeepEncryptedFiles() const = 0; // keepEncryptedCheck
    // The viewer page cleared: picture removed, picture pane shown, animation hidden.
    virtual void ClearViewerPage() = 0;
    virtual void RepaintWindow() = 0;
    // A file error that the launcher cannot handle (a wipe that failed): the window's error box, never an
    // information box.
    virtual void ShowFileError(const QString& text) = 0;
    // The window whose input waits while a file is deciphered, and where Escape gives the decipher up;
    // nullptr: Escape anywhere gives it up.
    virtual QWidget* Window() { return nullptr; }
};

class SecureLauncher
{
    Q_DECLARE_TR_FUNCTIONS(SecureLauncher)

public:
    using FindProgram = std::function<std::optional<platform::AssociatedProgram>(const std::string& path)>;
    // pid receives the started process, 0 when it is not known.
    using Launch = std::function<bool(const platform::AssociatedProgram&, const std::string& path, std::string* error,
                                      long* pid)>;
    using DescribeType = std::function<platform::ContentType(const std::string& path)>;
    using Trash = std::function<bool(const std::string& path, std::string* error)>;

    SecureLauncher(CipherSubsystem& core, KeyLifetime& life, LauncherHost& host);
    ~SecureLauncher();

    // The desktop's services; tests put their own in.
    FindProgram findProgram = platform::DefaultProgramFor;
    Launch launch = platform::LaunchProgram;
    Trash trash = platform::MoveToTrash;
    DescribeType describeType = platform::ContentTypeOf;

    // The list that follows the plain copies handed to programs; none by default.
    void SetPlainCopies(PlainCopies* copies) { m_copies = copies; }

    // Deciphers the ".QLD" at path beside it (asking for the password when no key is held) and offers to
    // open the plain copy.
    void LaunchEncryptedFile(const QString& path);
    // path is the plain copy's, enciphered the file it was restored from (deleted once Y starts, unless the
    // encrypted files are kept). Asks "Open X with Y" and starts Y on it; the plain copy is wiped when no
    // program handles it, the answer is not yes, or the program does not start.
    void OpenWithAssociatedProgram(const QString& path, const std::string& enciphered = std::string());

    // Moves a file into the desktop trash; false with the reason in error.
    bool RecycleFile(const QString& path, QString* error = nullptr);

    // True while a file of the window is being deciphered (its key may take long to derive); another launch
    // meanwhile is ignored.
    bool IsDeciphering() const;

private:
    // False when the wipe failed (and was reported).
    bool WipePlainCopy(const std::string& path);
    // Says why nothing was opened, once the copy is wiped.
    void TellNotOpened(const platform::ContentType& type, const std::string& program, const std::string& error);

    CipherSubsystem& m_core;
    KeyLifetime& m_life;
    LauncherHost& m_host;
    PlainCopies* m_copies = nullptr;
    std::unique_ptr<BackgroundDecipher> m_decipher;
};

} // namespace quillock

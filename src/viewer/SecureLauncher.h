// The launcher page: an enciphered data file is deciphered under its original name beside it and opened
// with the program the desktop associates with that name; the user is reminded that the plain copy is
// now theirs to re-encipher or wipe. Also the viewer's delete into the desktop trash.
#pragma once

#include "platform/desktop/DesktopServices.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace quillock {

class ByteCipher;
class KeyLifetime;
struct CipherSubsystem;

// What the launcher needs from the main window.
class LauncherHost
{
public:
    virtual ~LauncherHost() = default;
    // The decryption password dialog (TFPass2): on OK the key is set, on cancel it stays empty.
    virtual void ShowPasswordDialog(ByteCipher& key) = 0;
    // 1 YES, 2 NO, 0 Cancel or closed.
    virtual int AskQuestion(const QString& question) = 0;
    virtual void ShowInformation(const QString& text, int helpContext) = 0;
    virtual void SetWaitCursor(bool on) = 0; // every launch that sets it clears it once
    virtual void SetFileListEnabled(bool enabled) = 0; // FileListBox1
    virtual void RefreshFileList() = 0; // FileListBox1 re-reads its folder
    virtual bool KeepEncryptedFiles() const = 0; // CheckKeep
    // The viewer page cleared: picture removed, picture pane shown, animation hidden.
    virtual void ClearViewerPage() = 0;
    virtual void RepaintWindow() = 0;
    // A file error that the launcher cannot handle (a wipe that failed); the window's default error
    // display belongs here.
    virtual void ShowFileError(const QString& text) { ShowInformation(text, 0); }
};

class SecureLauncher
{
public:
    using FindProgram = std::function<std::optional<platform::AssociatedProgram>(const std::string& path)>;
    using Launch = std::function<bool(const platform::AssociatedProgram&, const std::string& path, std::string* error)>;
    using Trash = std::function<bool(const std::string& path, std::string* error)>;

    SecureLauncher(CipherSubsystem& core, KeyLifetime& life, LauncherHost& host);

    // The desktop's services; tests put their own in.
    FindProgram findProgram = platform::DefaultProgramFor;
    Launch launch = platform::LaunchProgram;
    Trash trash = platform::MoveToTrash;

    // Deciphers the ".QLD" at path beside it (asking for the password when no key is held) and offers to
    // open the plain copy.
    void LaunchEncryptedFile(const QString& path);
    // path is the plain copy's. Asks "Open X with Y" and starts Y on it; the plain copy is wiped when no
    // program handles it, the answer is not yes, or the program does not start.
    void OpenWithAssociatedProgram(const QString& path);

    // Moves a file into the desktop trash; false with the reason in error.
    bool RecycleFile(const QString& path, QString* error = nullptr);

private:
    void WipePlainCopy(const std::string& path);

    CipherSubsystem& m_core;
    KeyLifetime& m_life;
    LauncherHost& m_host;
};

} // namespace quillock

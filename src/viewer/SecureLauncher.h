// The launcher page: an enciphered data file is deciphered under its original name beside it and opened
// with the program the desktop associates with that name; the user is reminded that the plain copy is
// now theirs to re-encipher or wipe. Also the viewer's delete into the desktop trash.
#pragma once

#include "platform/desktop/DesktopServices.h"
#include "widgets/ShellServices.h"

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

// What the launcher needs of its own page.
class LauncherHost
{
public:
    virtual ~LauncherHost() = default;
    virtual bool KeepEncryptedFiles() const = 0; // keepEncryptedCheck
    // A file was deciphered to be opened: the viewer page is cleared (picture removed, picture pane shown,
    // animation hidden).
    virtual void ClearViewerPage() = 0;
};

class SecureLauncher
{
    Q_DECLARE_TR_FUNCTIONS(SecureLauncher)

public:
    using FindProgram = std::function<std::optional<platform::AssociatedProgram>(const std::string& path)>;
    // A started program's outcome carries its process, 0 when it is not known.
    using Launch = std::function<platform::DesktopOutcome(const platform::AssociatedProgram&, const std::string& path)>;
    using DescribeType = std::function<platform::ContentType(const std::string& path)>;
    using Trash = std::function<platform::DesktopOutcome(const std::string& path)>;
    // The same two for a file not yet on disk: the name it will take and its first plain bytes.
    using FindProgramForHead = std::function<std::optional<platform::AssociatedProgram>(
        const std::string& name, const std::uint8_t* head, std::size_t size)>;
    using DescribeHead
        = std::function<platform::ContentType(const std::string& name, const std::uint8_t* head, std::size_t size)>;

    SecureLauncher(CipherSubsystem& core, KeyLifetime& life, ShellServices& shell, LauncherHost& page);
    ~SecureLauncher();

    // The desktop's services; tests put their own in.
    FindProgram findProgram = platform::DefaultProgramFor;
    Launch launch = platform::LaunchProgram;
    Trash trash = platform::MoveToTrash;
    DescribeType describeType = platform::ContentTypeOf;
    FindProgramForHead findProgramForHead = platform::DefaultProgramForHead;
    DescribeHead describeHead = platform::ContentTypeOfHead;

    // The list that follows the plain copies handed to programs; none by default.
    void SetPlainCopies(PlainCopies* copies) { m_copies = copies; }

    // Paths are the file system's bytes (see NativePath.h).
    // Deciphers the ".QLD" at path beside it (asking for the password when no key is held) and offers to
    // open the plain copy.
    void LaunchEncryptedFile(const std::string& path);
    // path is the plain copy's, enciphered the file it was restored from (deleted once Y starts, unless the
    // encrypted files are kept). Asks "Open X with Y" and starts Y on it; the plain copy is wiped when no
    // program handles it, the answer is not yes, or the program does not start.
    void OpenWithAssociatedProgram(const std::string& path, const std::string& enciphered = std::string());

    // Moves a file into the desktop trash; false with the reason in error.
    bool RecycleFile(const std::string& path, QString* error = nullptr);

    // True while a file of the window is being deciphered (its key may take long to derive); another launch
    // meanwhile is ignored.
    bool IsDeciphering() const;

private:
    // False when the wipe failed (and was reported).
    bool WipePlainCopy(const std::string& path);
    // Says why nothing was opened, once the copy is wiped.
    // copyWiped: a plain copy was written and has been wiped (otherwise none was ever written).
    void TellNotOpened(const platform::ContentType& type, const QString& program, const std::string& error,
                       bool copyWiped);

    CipherSubsystem& m_core;
    KeyLifetime& m_life;
    ShellServices& m_host;
    LauncherHost& m_page;
    PlainCopies* m_copies = nullptr;
    std::unique_ptr<BackgroundDecipher> m_decipher;
};

} // namespace quillock

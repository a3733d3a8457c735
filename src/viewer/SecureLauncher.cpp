#include "viewer/SecureLauncher.h"

#include "transform/CipherSubsystem.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/qt/NativePath.h"
#include "viewer/BackgroundDecipher.h"
#include "viewer/KeyLifetime.h"
#include "viewer/PlainCopies.h"
#include "widgets/Log.h"

#include <QCoreApplication>
#include <exception>

namespace quillock {

namespace {

// The file list box is usable again however the launch ends.
class FileListEnabledAtEnd
{
public:
    explicit FileListEnabledAtEnd(ShellServices& host)
        : m_host(host)
    {
    }
    ~FileListEnabledAtEnd() { m_host.SetFileListEnabled(true); }

private:
    ShellServices& m_host;
};

// The program as the desktop names it in its menus ("Document Viewer"), or its executable's name when its entry
// gives none.
QString ProgramName(const platform::AssociatedProgram& program)
{
    return QString::fromStdString(program.displayName.empty() ? program.executableName : program.displayName);
}

} // namespace

SecureLauncher::SecureLauncher(CipherSubsystem& core, KeyLifetime& life, ShellServices& shell, LauncherHost& page)
    : m_core(core)
    , m_life(life)
    , m_host(shell)
    , m_page(page)
    , m_decipher(std::make_unique<BackgroundDecipher>(core))
{
    m_decipher->onLateFailure = [this](const std::string& reason) { m_host.ShowError(FromNativePath(reason)); };
}

SecureLauncher::~SecureLauncher() = default;

bool SecureLauncher::IsDeciphering() const
{
    return BackgroundDecipher::AnyRunning();
}

void SecureLauncher::LaunchEncryptedFile(const std::string& path)
{
    if (IsDeciphering()) {
        // The window's input waits meanwhile; what still comes (a file handed over) is not stacked up.
        qCDebug(lcQuillock) << "a file is being deciphered: not launching" << FromNativePath(path);
        return;
    }
    qCDebug(lcQuillock) << "launching" << FromNativePath(path);
    m_life.RestartKeyLife();
    if (!m_core.keys.HasKey()) {
        m_host.ShowPasswordDialog(m_core.keys);
        if (!m_core.keys.HasKey())
            return;
    }
    m_life.RestartKeyLife();
    m_host.SetWaitCursor(true);
    m_host.SetFileListEnabled(false);
    FileListEnabledAtEnd enabledAtEnd(m_host);

    // Outside the viewer the plain copy takes its original name beside the enciphered file. The key's
    // derivation may take long: it runs off the window's thread, and Escape gives it up. The key's last tick
    // waits for the decipher's end.
    TransformResult result;
    BackgroundDecipher::Ending ending;
    {
        const DeferredKeyTicks deferred(m_life);
        // The program is found first, from the name the file carries and its first bytes read into locked
        // memory: a file no program opens is never written to disk only to be wiped again.
        PlainInMemory head;
        ending = m_decipher->Head(m_host.Window(), path, head);
        if (ending == BackgroundDecipher::Ending::Done && head.result.ok() && findProgramForHead) {
            const std::string name = FileNameOf(head.result.originalPath);
            if (!findProgramForHead(name, head.plain.Data(), head.size)) {
                const platform::ContentType type = describeHead ? describeHead(name, head.plain.Data(), head.size)
                                                                : platform::ContentType {};
                m_host.SetWaitCursor(false);
                TellNotOpened(type, {}, {}, false);
                return;
            }
        }
        if (ending == BackgroundDecipher::Ending::Done && head.result.ok())
            ending = m_decipher->Restore(m_host.Window(), WorkItem(path), NamingContext::Launcher, result);
        else
            result = head.result;
    }
    if (ending != BackgroundDecipher::Ending::Done) {
        // Given up: nothing is restored and the key is not kept, as when it is put off.
        m_host.SetWaitCursor(false);
        m_life.OnKeyOffPressed();
        return;
    }
    if (result.outcome == TransformResult::Outcome::WrongKey) {
        // The box would otherwise show the busy pointer the whole time it is open.
        m_host.SetWaitCursor(false);
        m_host.ShowInformation(QCoreApplication::translate("SecureLauncher", "BAD KEY! ") + FromNativePath(path), HelpContextMessages);
        m_core.keys.EmptyKey();
        m_life.StopCountdown(); // the next file asks for the password again
        return;
    }
    if (!result.ok()) {
        m_host.SetWaitCursor(false);
        return;
    }
    m_host.SetWaitCursor(false);
    m_life.ShowCountdown(true, false);
    m_host.RepaintWindow();
    m_page.ClearViewerPage();
    m_host.SetFileListEnabled(false);
    m_life.ShowCountdown(false, true);
    m_host.RepaintWindow();
    OpenWithAssociatedProgram(result.outputPath, result.sourcePath);
}

void SecureLauncher::OpenWithAssociatedProgram(const std::string& plain, const std::string& enciphered)
{
    std::optional<platform::AssociatedProgram> program = findProgram ? findProgram(plain) : std::nullopt;
    if (!program) {
        // The type is told from the contents too, so it is read before the wipe.
        const platform::ContentType type = describeType ? describeType(plain) : platform::ContentType {};
        if (WipePlainCopy(plain))
            TellNotOpened(type, {}, {}, true);
        return;
    }
    const QString question = QCoreApplication::translate("SecureLauncher", "Open ") + FromNativePath(FileNameOf(plain))
        + QCoreApplication::translate("SecureLauncher", " with ") + ProgramName(*program);
    if (m_host.AskQuestion(question) != AnswerYes) {
        WipePlainCopy(plain);
        return;
    }
    // Listed, with the copy's size and time as restored, before the program may touch it; and before the
    // .QLD may go, since its first bytes tell the format to encipher the copy back in.
    if (m_copies)
        m_copies->Restored(plain, enciphered);
    const platform::DesktopOutcome started = launch ? launch(*program, plain) : platform::DesktopOutcome {};
    const std::string& error = started.error;
    if (!started) {
        if (m_copies)
            m_copies->Forget(plain);
        const platform::ContentType type = describeType ? describeType(plain) : platform::ContentType {};
        if (WipePlainCopy(plain))
            TellNotOpened(type, ProgramName(*program), error.empty() ? std::string("?") : error, true);
        return;
    }
    if (!m_page.KeepEncryptedFiles()) {
        // Only ciphertext: a plain delete is enough. A delete that fails leaves it listed, as before.
        (void)platform::RemovePath(enciphered);
        m_host.ShowInformation(QCoreApplication::translate("SecureLauncher", "Dont't forget to re-encrypt the file."),
                               HelpContextMessages);
    } else {
        m_host.ShowInformation(QCoreApplication::translate("SecureLauncher", "Dont't forget to wipe the file."),
                               HelpContextMessages);
    }
    m_host.RefreshFileList();
    // Watched from here on, so that the program's end is not met while the reminder is still open.
    if (m_copies)
        m_copies->Started(plain, started.pid);
}

bool SecureLauncher::RecycleFile(const std::string& path, QString* error)
{
    const platform::DesktopOutcome trashed = trash ? trash(path) : platform::DesktopOutcome {};
    const std::string& reason = trashed.error;
    if (!trashed && error)
        *error = reason.empty() ? QCoreApplication::translate("SecureLauncher", "The trash cannot be used.")
                                : QString::fromStdString(reason);
    return bool(trashed);
}

bool SecureLauncher::WipePlainCopy(const std::string& path)
{
    try {
        m_core.wipe.WipeFile(path);
    } catch (const std::exception& e) {
        m_host.ShowError(FromNativePath(e.what()));
        return false;
    }
    return true;
}

void SecureLauncher::TellNotOpened(const platform::ContentType& type, const QString& program,
                                   const std::string& error, bool copyWiped)
{
    const QString description = type.description.empty() ? tr("unknown") : QString::fromStdString(type.description);
    const QString mime = type.type.empty() ? tr("unknown") : QString::fromStdString(type.type);
    if (program.isEmpty() && !copyWiped)
        m_host.ShowInformation(tr("No program is associated with files of type '%1' (%2); nothing was deciphered.")
                                   .arg(description, mime),
                               HelpContextMessages);
    else if (program.isEmpty())
        m_host.ShowInformation(tr("No program is associated with files of type '%1' (%2); the plain copy was wiped.")
                                   .arg(description, mime),
                               HelpContextMessages);
    else
        m_host.ShowInformation(tr("%1, the program for files of type '%2' (%3), did not start (%4); the plain copy "
                                  "was wiped.")
                                   .arg(program, description, mime, FromNativePath(error)),
                               HelpContextMessages);
}

} // namespace quillock

#include "transform/PendingOutput.h"

#include "transform/SecureWipe.h"
#include "format/Naming.h"
#include "platform/Files.h"

namespace quillock {

PendingOutput::~PendingOutput()
{
    // Not committed: whatever ended the transform, nothing of it stays. Reached while an error unwinds, it
    // must not raise another.
    if (m_file.IsCommitted())
        return;
    try {
        Drop();
    } catch (...) {
        m_file.Discard();
    }
}

void PendingOutput::Create(SecureWipe& wipe, const OpenedSource& source, const std::string& sourcePath, bool plain)
{
    m_wipe = &wipe;
    m_shownName = FileNameOf(DecipherTempNameFor(sourcePath));
    m_plainBytes = plain ? 0 : -1;
    m_file = platform::PendingFile::Create(source.folder, m_shownName);
}

void PendingOutput::Drop()
{
    // Plain data is overwritten before the output goes; enciphered data is simply dropped. An output that
    // has no name cannot be left behind by a failed overwrite (a full disk): it vanishes when closed. A
    // named one is removed whatever the overwrite managed.
    if (m_plainBytes >= 0 && m_file.IsOpen() && m_wipe) {
        try {
            // Shown as any wipe is: the temporary output's name and the gauge's steps.
            m_wipe->WipeOutput(m_file, m_plainBytes, m_shownName);
        } catch (const platform::FileError&) {
        }
    }
    m_file.Discard();
}

std::string WhyEncipheredNotRemoved(const OpenedSource& source)
{
    const auto named = source.folder.Stat(source.name);
    int err = 0;
    if (!named || !named->SameContent(source.state))
        return "restored, but its name now holds another file or it changed, so it was not deleted";
    if ((err = source.folder.Remove(source.name).Error()) != 0)
        return "restored, but the enciphered file could not be deleted: " + platform::ErrorReason(err);
    return std::string();
}

std::string NotRemovedDurably(bool enciphered, const std::string& reason)
{
    return std::string(enciphered ? "restored, but the deletion of the enciphered file" : "but the wipe of the original")
        + " could not be made durable, so its name may come back: " + reason;
}

} // namespace quillock

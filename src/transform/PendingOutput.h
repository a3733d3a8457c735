// The two files of one transform, as the one-file path and the grouped commit both hold them: the source opened
// once, and the output in the making.
#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillock {

class SecureWipe;

// The source, opened once: every later step (the checks, the wipe, the delete) acts on this inode through this
// folder.
struct OpenedSource
{
    platform::Folder folder;
    std::string name;
    platform::File file;
    platform::FileState state; // when opened
};

// The output in the making, a guard: unnamed until committed, and dropped unless it is, whatever ends the
// transform (a plain one overwritten first). A failure told drops it at once with Drop, before the error box, as
// the user has always seen it.
class PendingOutput
{
public:
    PendingOutput() = default;
    PendingOutput(PendingOutput&&) = default;
    PendingOutput& operator=(PendingOutput&&) = default;
    ~PendingOutput();
    // Created beside the source; plain: it will hold deciphered bytes.
    void Create(SecureWipe& wipe, const OpenedSource& source, const std::string& sourcePath, bool plain);
    platform::PendingFile& file() { return m_file; }
    void Wrote(std::size_t n)
    {
        if (m_plainBytes >= 0)
            m_plainBytes += std::int64_t(n);
    }
    // Removes it: plain data is overwritten first (shown as any wipe is), even once named.
    void Drop();
    // Removes an output that holds nothing to overwrite.
    void Forget() { m_file.Discard(); }

private:
    SecureWipe* m_wipe = nullptr;
    platform::PendingFile m_file;
    std::int64_t m_plainBytes = -1; // >= 0: plain bytes written
    std::string m_shownName; // the temporary output's name, as a wipe of it shows it
};

// Deletes the enciphered file that was read, once its restored file is durable, telling nothing: why it was not
// deleted, or empty when it was. Only the very file that was read, unchanged.
std::string WhyEncipheredNotRemoved(const OpenedSource& source);
// The reason of a removal done but not made durable (enciphered: the enciphered file a decipher deleted).
std::string NotRemovedDurably(bool enciphered, const std::string& reason);

} // namespace quillock

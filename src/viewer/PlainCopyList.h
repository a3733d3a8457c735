// The plain copies as the settings keep them, so that a copy left on disk at quit is named again at the next
// start: paths, formats, file times and inodes only, never contents. Reading and writing the list, nothing else.
#pragma once

#include "format/Format.h"
#include "platform/Files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillock {

// Which inode a name held; not known for entries an earlier version listed.
struct PlainCopyId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;

    static PlainCopyId Of(const platform::FileState& st) { return { st.device, st.inode, true }; }
    // Whether st is that very inode; never when it is not known.
    bool Is(const platform::FileState& st) const { return known && device == st.device && inode == st.inode; }
};

struct PlainCopy
{
    std::string plainPath;
    std::string encipheredPath; // the .QLD it came from; it may be gone (keepEncryptedCheck off)
    // The format it came in, and goes back in. None when the list names a format this version does not have (a
    // later version's, or a damaged entry): such a copy is never enciphered again, in legacy or any other format.
    std::optional<format::Kind> kind = format::Kind::Legacy;
    std::string unknownFormat; // that name, as the list holds it: written back as it was
    std::int64_t restoredSize = -1; // the plain copy as it was restored
    std::int64_t restoredTime = 0; // modification time, nanoseconds
    // The plain copy as restored; while its program has it, the file that program saved under the name.
    PlainCopyId plainId;
    PlainCopyId encipheredId; // the .QLD as the copy was restored from it
    long pid = 0; // the program started on it, 0 when not known or ended
    bool open = false; // its program has not been seen to end
    bool changed = false;
    bool offered = false; // the user was asked once the program ended
    // A wipe of it began and did not finish: it may hold overwritten bytes, so it is never enciphered again.
    bool wipeUnfinished = false;
};

// Every entry the settings hold, as written (the program, open and offered flags are not kept; an unfinished
// wipe is).
std::vector<PlainCopy> LoadPlainCopyList();
// Puts copies in the settings in place of the list they held, and syncs them.
void SavePlainCopyList(const std::vector<PlainCopy>& copies);

} // namespace quillock

// Points where a test can step in at the exact moment: to change the file system under a run (swap a file,
// append to it) or to make the step fail with an error number of its choosing.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class FaultPoint {
    ReadEnd, // a read of a file reached its end
    Write, // before a write to a file
    Sync, // before a file is synced
    SyncFolder, // before a folder is synced
    Link, // before an unnamed output is given a name
    Rename, // before a rename (path: the name renamed)
    Remove, // before a name is removed
    SyncFileSystem, // before a whole file system is synced (path: the folder it was reached through)
    Watch, // before a watch is added (path: the file or folder watched)
};
// The hook returns 0 to let the step go on, or an errno that the step then fails with. Tests only.
using FaultHook = std::function<int(FaultPoint point, const std::string& path)>;
void SetFaultHook(FaultHook hook);

} // namespace platform

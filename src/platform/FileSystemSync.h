// Making a whole file system durable in one call, for a group of outputs that would otherwise each wait on
// a sync of their own.
#pragma once

#include "platform/Folder.h"

namespace platform {

// Whether SyncFileSystem reports a failed write-back of any file of the file system (Linux 5.8 and later);
// where it does not, each file must be synced by itself.
bool FileSystemSyncReportsErrors();
// Tests: behave as on a kernel whose file-system sync does not report failed write-backs.
void SimulateSilentFileSystemSyncForTests(bool on);
// Makes everything written to the file system that holds folder durable (data, metadata, names) in one
// call, however many files it is. Raises FileError when any write-back on it failed since folder was
// opened or last synced this way, not only ours: the caller then treats all its files as not durable.
void SyncFileSystem(const Folder& folder);

} // namespace platform

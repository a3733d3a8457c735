// Making a whole file system durable in one call, for a group of outputs that would otherwise each wait on
// a sync of their own.
#pragma once

#include "platform/Folder.h"

namespace platform {

// Whether SyncFileSystem makes everything written to folder's file system durable and reports a failed
// write-back of any of its files: only on a local file system that the kernel writes back itself (the ext
// family, XFS, Btrfs, F2FS; tmpfs, which keeps nothing over a power cut anyway), on Linux 5.8 and later. On any
// other file system each file and folder must be synced by itself: the whole-system sync never reaches a FUSE
// daemon (ntfs-3g on an NTFS disk, sshfs, bindfs) and makes nothing durable there, and a network file system
// need not report what the server failed to write.
bool FileSystemSyncReportsErrors(const Folder& folder);
// Tests: how FileSystemSyncReportsErrors answers: as the system says; never (a kernel whose file-system sync does
// not report failed write-backs, or a FUSE file system); or always (a local file system, wherever the test's
// folder lies).
enum class FileSystemSyncForTests { AsTheSystemSays, Never, Always };
void SetFileSystemSyncForTests(FileSystemSyncForTests answer);
// Makes everything written to the file system that holds folder durable (data, metadata, names) in one
// call, however many files it is. Raises FileError when any write-back on it failed since folder was
// opened or last synced this way, not only ours: the caller then treats all its files as not durable.
void SyncFileSystem(const Folder& folder);

} // namespace platform

// Secure wipe: overwrite a file in place with a random block, give it a random name, delete it.
#pragma once

#include "transform/WorkItem.h"
#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillock {

class UserInterface;
class GaugeStepper;

// Block count of a wipe: size / 4096 rounded half to even; B + 1 blocks are written.
std::int64_t WipeBlockCount(std::int64_t size);
// Random capitals, as many as the file name has characters before its extension, + ".~Z~", same folder.
std::string RandomWipeName(const std::string& path);

class SecureWipe
{
public:
    explicit SecureWipe(UserInterface& ui);

    // Size in bytes of a regular file that can be opened for reading and writing; FileError otherwise.
    std::int64_t FileSizeOf(const std::string& path);
    // Raises FileError (with its reason) when the file cannot be wiped; the file then stays under its own
    // name, and a wipe refused before the overwrite leaves it untouched.
    void WipeFile(const std::string& path);
    void WipeFile(const WorkItem& item);
    // A wipe run begins or ends (folders may be kept open in between). During a run the folders a wipe
    // removed names from are synced together, by SyncRemovals, before the run tells its counts; elsewhere each
    // wipe syncs its folder before it returns.
    void BeginRun()
    {
        m_folders.Start();
        m_removals.clear();
        m_notDurable.clear();
        m_inRun = true;
    }
    void EndRun()
    {
        m_folders.Stop();
        m_removals.clear();
        m_notDurable.clear();
        m_inRun = false;
    }
    // Makes the run's removals durable, one sync a folder: the files (path, reason) whose folder could not be
    // synced, and whose names may come back after a power cut.
    struct NotDurable
    {
        std::string path;
        std::string reason;
    };
    std::vector<NotDurable> SyncRemovals();
    // Wipes the file that file holds open (for reading and writing, locked) as name in folder, its removal
    // durable once it returns (in a run: once SyncRemovals did): refuses a
    // file with more than one name, a file whose name now holds another file, and a folder where the name
    // could not be removed, all before anything is written. expected, when given, is the state the file
    // had when it was read (the caller then checked the folder already); a file that changed since is refused.
    void WipeOpened(const platform::Folder& folder, const std::string& name, platform::File& file,
                    const platform::FileState* expected = nullptr);
    // WipeOpened in two steps, so that a group of files shares the wait for their overwrites: the checks and
    // the overwrite in place (not yet durable; the caller syncs the file, FileError when that fails, and the
    // file must then keep its name), returning the state checked; then, once the overwrite is durable, the
    // rename to a random name and the delete.
    platform::FileState OverwriteOpened(const platform::Folder& folder, const std::string& name,
                                        platform::File& file, const platform::FileState* expected);
    // tellFinished: the file's work ends (FileWorkFinished) once renamed; false when the caller told it.
    void RemoveOverwritten(const platform::Folder& folder, const std::string& name, const platform::FileState& state,
                           bool tellFinished = true);

    // The same two steps without a word to the user, so that a group's files may be wiped on several threads
    // at once; the caller tells each file's afterwards, in the group's order, on its own thread.
    // OverwriteQuietly: the checks (expected as for OverwriteOpened) and the overwrite with a pattern of the
    // thread's own; FileError when a check refuses or a write fails, done then saying how far it came.
    struct QuietOverwrite
    {
        platform::FileState state; // checked
        bool begun = false; // the checks passed
        std::int64_t written = 0; // over the old length
    };
    static void OverwriteQuietly(const platform::Folder& folder, const std::string& name, platform::File& file,
                                 const platform::FileState& expected, QuietOverwrite& done);
    // What OverwriteOpened tells of a file whose overwrite wrote written bytes (once its checks passed).
    void TellOverwritten(const std::string& name, std::int64_t size, std::int64_t written);
    // RemoveOverwritten's work; false when the name could not be changed first (tell it with TellNotRenamed).
    static bool RemoveOverwrittenQuietly(const platform::Folder& folder, const std::string& name,
                                         const platform::FileState& state);
    void TellNotRenamed(const std::string& name);
    // Overwrites an open file's first size bytes (and the rest of its last block) in place and syncs it;
    // for outputs that have no name yet.
    // Returns the bytes written. finishingName, when given, is the user's file being wiped: a request to give
    // it up is answered, once, with WipeFinishing, and the overwrite goes on.
    std::int64_t OverwriteOpenFile(platform::File& file, std::int64_t size, bool showProgress,
                                   const std::string& finishingName = std::string());
    // Wipes an output that is about to be dropped (it has no final name): the random block over its first
    // size bytes, shown as a wipe under shownName.
    void WipeOutput(platform::File& file, std::int64_t size, const std::string& shownName);

private:
    void FillRandomBlock();
    static std::string NotDurableReason(const platform::FileError& error);
    // Syncs the folders kept so far, the failures kept for SyncRemovals.
    void SyncRemovalsNow();
    static platform::FileState CheckBeforeOverwrite(const platform::Folder& folder, const std::string& name,
                                                    const platform::File& file, const platform::FileState* expected);
    // Tells a file's overwrite begun; returns the name a request to give it up is answered with (or empty).
    std::string TellOverwriteStarted(const std::string& name, std::int64_t size);
    // The block repeated over the file from its start, as many blocks as a wipe of size bytes writes; afterWrite
    // hears of each write. Returns the bytes written.
    static std::int64_t WritePattern(platform::File& file, std::int64_t size, const std::vector<std::uint8_t>& block,
                                     std::vector<std::uint8_t>& chunk,
                                     const std::function<void(std::size_t)>& afterWrite);
    // The wipe of a file in place: its blocks reserved, the pattern over its size bytes (afterWrite hears of
    // each write), then over what it grew by meanwhile (afterGrowthWrite).
    static void OverwriteInPlace(platform::File& file, std::int64_t size, const std::vector<std::uint8_t>& block,
                                 std::vector<std::uint8_t>& chunk, const std::function<void(std::size_t)>& afterWrite,
                                 const std::function<void(std::size_t)>& afterGrowthWrite);
    // One write's worth told: the gauge (when given) and a request to give the file up (when finishing names it).
    void TellWritten(GaugeStepper* gauge, std::size_t wrote, const std::string& finishing);
    static std::string RenameForRemoval(const platform::Folder& folder, const std::string& name,
                                        const platform::FileState& state);
    static void RemoveRenamed(const platform::Folder& folder, const std::string& name, const std::string& current,
                              const platform::FileState& state);
    // finishing: the name told to the user when a request to give the file up meets this overwrite (empty:
    // an output without a name of its own, nothing told).
    // sync: make the overwrite durable before returning.
    std::int64_t Overwrite(platform::File& file, std::int64_t size, bool showProgress, const std::string& finishing,
                           bool sync);
    std::vector<std::uint8_t> m_block; // the random block every overwrite repeats; no secret
    std::vector<std::uint8_t> m_chunk; // copies of it, one write's worth, kept from file to file
    UserInterface& m_ui;
    platform::FolderCache m_folders;
    bool m_inRun = false;
    // The run's folders that a wipe removed names from, with the paths it wiped there, not yet synced.
    std::vector<std::pair<platform::Folder, std::vector<std::string>>> m_removals;
    std::vector<NotDurable> m_notDurable; // synced early, and failed
    bool m_toldFinishing = false; // the file in hand's wipe was said to be finishing
};

} // namespace quillock

// Grouped committing of a run's small files: each is taken to its unnamed output and held, source open and
// locked; a group's outputs are then made durable and named, and its sources removed, together, on the run's
// thread or on a task's thread while the run reads the next group.
#pragma once

#include "transform/PendingOutput.h"
#include "transform/RetiredFiles.h"
#include "transform/TransformResult.h"
#include "format/Parallel.h"
#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillock {

class RunRestores;
class SecureWipe;
class UserInterface;
class GroupInCommit;

// Grouped enciphering: files up to GroupFileBytes join a group of at most GroupFiles files and GroupBytes
// bytes, whose outputs are made durable, named and whose originals are wiped together.
constexpr std::int64_t GroupFileBytes = std::int64_t(1) << 20;
// Each held file holds two descriptors until its group is committed: a run takes fewer where the process may
// not open that many (GroupFilesWithin).
constexpr std::size_t GroupFiles = 512;
// The files a group may hold when the process may keep openFiles descriptors open: a fifth of what is left after
// a reserve for everything else (the folders, the program's own), at least a few. Each held file holds two
// descriptors, and while one group is read the one before may be committing behind (two more a file) and the
// sources of the one before that still closing (RetiredFiles).
std::size_t GroupFilesWithin(std::size_t openFiles);
constexpr std::int64_t GroupBytes = std::int64_t(64) << 20;

// A small file transformed to its pending output, waiting for its group's commit.
struct HeldFile
{
    OpenedSource source; // the file read: its path is result.sourcePath
    std::string outputPath;
    PendingOutput output;
    bool keepSource = false;
    bool deciphering = false;
    std::string originalName; // deciphering: the name the file carries
    TransformResult result;
    platform::FileState overwritten; // the state the wipe checked, once overwritten
    bool removed = false; // its source's name was removed: its folder is synced before it counts as done
};
using HeldGroup = std::vector<HeldFile>;

// The run's thread calls every member. The group committed behind is an object of its own (GroupInCommit) that
// only its task touches until JoinBehind has waited for it; the worker pool and the closing of removed sources
// serve one commit at a time, since every commit first finishes the one behind.
class GroupCommit
{
public:
    // restores: the run's restored files, which a group's restored names never replace.
    GroupCommit(SecureWipe& wipe, UserInterface& ui, RunRestores& restores);
    ~GroupCommit();

    void BeginRun() { m_groupFiles = GroupFilesWithin(platform::OpenFileLimit()); }
    // A group never committed (the caller's fault) leaves unnamed outputs only: they are dropped (plain ones
    // overwritten first), the originals stay. A group still behind is finished, its results lost; the removed
    // sources are all closed.
    void EndRun();

    // Grouping (a batch run's): while on, FileTransform's Encipher and Decipher take a small file to its unnamed
    // output and hold it here, source open and locked (outcome Held); nothing is named, wiped or deleted until
    // CommitGroup. Large files and the pages' single files take the path of one file at a time.
    void SetGrouping(bool on);
    bool Grouping() const { return m_grouping; }
    bool GroupFull() const { return m_held.size() >= m_groupFiles || m_heldBytes >= GroupBytes; }
    // A transformed file joins the group in hand.
    void Hold(HeldFile held);
    // Why source's name could not be removed afterwards (empty when it can), the folder asked once a group: what
    // each folder allows of removing its entries is kept for the group in hand (a refusal is not: the next file
    // asks again, and is taken if the folder was opened meanwhile); the removal itself still reports a folder
    // that changed meanwhile.
    std::string WhyNotRemovable(const OpenedSource& source);

    // The held files in the order they were held, each Done (durable twin named, original wiped unless
    // kept; a restored file named, its enciphered file deleted unless kept), Failed (reported with its
    // reason; the source kept), NotPlaced (a restored name the user did not let it take) or Abandoned (given
    // up untouched: the user stopped the run when asked about an earlier file's name). The outputs are made
    // durable (their writeback started together, so the waits overlap), each is checked to be still the file
    // read and unchanged, named without replacing anything, then one folder sync per folder; only then are
    // the originals overwritten, synced together, renamed and deleted.
    // A group committed behind the caller's back (CommitGroupBehind) is finished first: its results come first.
    std::vector<TransformResult> CommitGroup();
    // CommitGroup on a thread of its own, so that the next group is read meanwhile: hands the held group over
    // and returns at once (a group handed over before is joined first: its results wait for FinishGroupBehind).
    // Its files are told of (errors, wipe steps) and its results returned only when the caller finishes it
    // (FinishGroupBehind, or the next CommitGroup). A restored file whose name is taken, and the files after it,
    // are left for then: the user is asked on the caller's thread, as in CommitGroup.
    void CommitGroupBehind();
    // Waits for the group committed behind, tells of its files in its order and returns its results (none when
    // no group is behind).
    std::vector<TransformResult> FinishGroupBehind();
    // Waits for the group behind, tells of it, names the files it left (asking as CommitGroup does) and keeps its
    // results for FinishGroupBehind. The restored files it made are the run's from then on.
    void JoinBehind();
    // Gives up the held files: their outputs dropped unnamed, their sources untouched; how many there were.
    std::size_t DropHeld();

private:
    // The held files as a group to commit, the held state reset.
    HeldGroup TakeHeld();
    // A group's commit, on the run's thread or (behind) to be handed to the task.
    std::shared_ptr<GroupInCommit> NewCommit(HeldGroup group, bool behind);
    // Commits group on the run's thread, its results added to results.
    void CommitHere(HeldGroup group, std::vector<TransformResult>& results);
    // For EndRun: a group still behind (the caller's fault) is finished, its results lost.
    void FinishGroupBehindQuietly() noexcept;

    SecureWipe& m_wipe;
    UserInterface& m_ui;
    RunRestores& m_restores;
    bool m_grouping = false;
    std::size_t m_groupFiles = GroupFilesWithin(platform::OpenFileLimit());
    HeldGroup m_held;
    std::int64_t m_heldBytes = 0;
    std::vector<std::pair<platform::Folder, platform::Folder::RemovalRule>> m_removalRules;
    // A group's steps that each file takes apart from the others (its checks, naming, overwrite, removal) run
    // on these threads at once; the user is told of each file afterwards, in the group's order.
    format::WorkerPool m_workers;
    RetiredFiles m_retired; // the removed sources of committed groups, closed behind the run's back
    // The results of the group behind and of the files JoinBehind named for it, until FinishGroupBehind.
    std::vector<TransformResult> m_finished;
    // The group committed behind, its own task's until JoinBehind has waited for it (then empty).
    std::shared_ptr<GroupInCommit> m_inCommit;
    // Last, so that its thread has ended before the rest goes.
    format::BackgroundTask m_task; // commits the group behind the run
};

} // namespace quillock

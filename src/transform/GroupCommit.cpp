#include "transform/GroupCommit.h"

#include "transform/RunRestores.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "format/Naming.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>

namespace quillock {

namespace {
// The folders a group's steps touched, each once however many of its files are in it.
void AddFolderOnce(std::vector<platform::Folder>& folders, const platform::Folder& folder)
{
    for (const platform::Folder& f : folders)
        if (f.SameHandle(folder))
            return;
    folders.push_back(folder);
}

// A group's output not made durable: whatever was made, the source stays.
std::string KeptAfter(bool deciphering, const std::string& reason)
{
    return reason + (deciphering ? "; the enciphered file was kept" : "; the original was kept");
}

std::string NotWiped(const std::string& outputPath, const std::string& reason)
{
    return "enciphered as " + FileNameOf(outputPath) + ", but the original was not wiped: " + reason;
}

bool Pending(const HeldFile& held)
{
    return held.result.outcome == TransformResult::Outcome::Held;
}

// A pending encipher whose original goes: overwritten, renamed and deleted.
bool WipesItsSource(const HeldFile& held)
{
    return Pending(held) && !held.keepSource && !held.deciphering;
}
} // namespace

std::size_t GroupFilesWithin(std::size_t openFiles)
{
    constexpr std::size_t Reserve = 128;
    constexpr std::size_t Fewest = 8;
    return std::clamp(openFiles > Reserve ? (openFiles - Reserve) / 5 : 0, Fewest, GroupFiles);
}

// One group's commit: its steps in their order, on the thread that commits it. On the run's thread every word to
// the user is told as it comes and a restored name that is taken is asked about. Behind the run, on a task's
// thread, nothing is told or asked: the words are kept in order, the files restored are kept to be made the run's,
// and a restored file whose name is taken is left, with the files after it, to the run's thread. While its task
// runs, only the task touches the object; the run's thread takes what it kept once the task has ended.
class GroupInCommit
{
public:
    enum class Where { RunThread, Behind };
    // What a commit uses besides its own: the pool and the closing of removed sources serve one commit at a time.
    struct Tools
    {
        SecureWipe& wipe;
        UserInterface& ui;
        format::WorkerPool& workers;
        RetiredFiles& retired;
    };

    GroupInCommit(const Tools& tools, HeldGroup group, Where where, RunRestores& restores)
        : m_tools(tools)
        , m_group(std::move(group))
        , m_behind(where == Where::Behind)
        , m_restores(m_behind ? nullptr : &restores)
    {
    }

    // The group's steps, in their order; the results of the files it finished (those left to the run's thread
    // have none yet).
    std::vector<TransformResult> Commit();

    // Behind, once the task has ended (on the run's thread): what it kept.
    void TellKept()
    {
        std::vector<std::function<void()>> tells = std::move(m_kept);
        m_kept.clear();
        for (const std::function<void()>& tell : tells)
            tell();
    }
    std::vector<RunRestores::Made> TakeMade() { return std::exchange(m_made, {}); }
    HeldGroup TakeLeft() { return std::exchange(m_left, {}); }
    std::vector<TransformResult> TakeResults() { return std::exchange(m_results, {}); }
    // For the task: Commit, its results kept for TakeResults.
    void CommitBehind() { m_results = Commit(); }

private:
    // What naming the group's outputs came to.
    struct Named
    {
        std::vector<platform::Folder> folders; // to be synced
        std::size_t leftFrom = 0; // behind: the first file left to the run's thread; the group's size otherwise
    };
    // What naming a restored file came to.
    struct RestoredNaming
    {
        bool folderToSync = false; // named, and its folder still to be synced for it
        // Its name was taken, so it went the way of a single file (the user may have been asked), or, behind the
        // run, was left to the run's thread.
        bool nameTaken = false;
    };

    // A word to the user: given now, or kept for the run's thread while committed behind.
    void Tell(std::function<void()> tell)
    {
        if (m_behind)
            m_kept.push_back(std::move(tell));
        else
            tell();
    }
    void Report(Operation operation, const std::string& path, const std::string& reason)
    {
        Tell([&ui = m_tools.ui, operation, path, reason] { ui.ShowFileError({ operation, path, reason }); });
    }
    void MakeOutputsDurable(HeldGroup& group);
    Named NameOutputs(HeldGroup& group);
    // Why each held original of the group is no longer the file read (empty while it is), checked on the group's
    // threads at once; telling nothing.
    std::vector<std::string> CheckSourcesAtOnce(HeldGroup& group);
    // Names a held twin whose original passed CheckSourcesAtOnce.
    bool NameEnciphered(HeldFile& held);
    // Why the held source is no longer the file read, unchanged; empty while it is.
    static std::string WhyNotTheFileRead(const HeldFile& held);
    // Names a held restored file (questions and retries as for a single file); not named, its result says why.
    RestoredNaming NameRestored(HeldFile& held);
    void SyncFolders(HeldGroup& group, const std::vector<platform::Folder>& folders);
    // One sync of each folder; failed(folder, reason) for each that could not be synced.
    static void SyncEachFolder(const std::vector<platform::Folder>& folders,
                               const std::function<void(const platform::Folder&, const std::string&)>& failed);
    // work(i, file) for each file of the group that inStep(file) picks, on the group's threads at once.
    template<class InStep, class Work> void ForEachAtOnce(HeldGroup& group, const InStep& inStep, const Work& work);
    void CloseOutputs(HeldGroup& group);
    void RemoveEncipheredFiles(HeldGroup& group);
    void OverwriteOriginals(HeldGroup& group);
    void RemoveOriginals(HeldGroup& group);
    // One sync of each folder a removal changed; an encipher whose folder fails it is failed, a decipher's told.
    void SyncRemovals(HeldGroup& group);
    // Makes what the pending files of the group wrote durable, through a sync of each file (syncOne), or one
    // sync of each file system they are on where such a sync makes them durable and reports every failed
    // write-back (platform::FileSystemSyncReportsErrors: a local file system, not FUSE or a network one). A
    // failed sync fails every file it was to cover (failure frames the reason).
    void SyncGroup(HeldGroup& group, bool wiping, const std::function<void(HeldFile&)>& syncOne,
                   const std::function<std::string(const HeldFile&, const std::string&)>& failure);
    // Reports a held file as failed (its output dropped, a plain one overwritten first) and takes it out of the group.
    void FailHeld(HeldFile& held, const std::string& reason);

    const Tools m_tools;
    HeldGroup m_group; // until Commit takes it
    const bool m_behind;
    RunRestores* const m_restores; // the run's; none behind the run, which keeps its own in m_made
    // Behind only, until the run's thread takes them:
    std::vector<std::function<void()>> m_kept; // its words to the user, in order
    std::vector<RunRestores::Made> m_made; // the files it restored
    HeldGroup m_left; // the files left to the run's thread (a restored name was taken)
    std::vector<TransformResult> m_results;
};

// --- The group in hand, on the run's thread ---

GroupCommit::GroupCommit(SecureWipe& wipe, UserInterface& ui, RunRestores& restores)
    : m_wipe(wipe)
    , m_ui(ui)
    , m_restores(restores)
{
}

GroupCommit::~GroupCommit() = default;

void GroupCommit::EndRun()
{
    FinishGroupBehindQuietly();
    (void)DropHeld();
    m_retired.Finish();
}

void GroupCommit::SetGrouping(bool on)
{
    m_grouping = on;
    m_removalRules.clear();
    if (!on)
        (void)DropHeld();
}

void GroupCommit::Hold(HeldFile held)
{
    m_heldBytes += held.source.state.size;
    m_held.push_back(std::move(held));
}

std::string GroupCommit::WhyNotRemovable(const OpenedSource& source)
{
    for (const auto& [folder, rule] : m_removalRules)
        if (folder.SameHandle(source.folder))
            return rule.WhyNot(source.state.owner);
    // A refusal is not kept: the next file asks again, and is taken if the folder was opened meanwhile.
    platform::Folder::RemovalRule rule = source.folder.RemovalRuleNow();
    if (!rule.refusal.empty())
        return rule.refusal;
    m_removalRules.emplace_back(source.folder, std::move(rule));
    return m_removalRules.back().second.WhyNot(source.state.owner);
}

HeldGroup GroupCommit::TakeHeld()
{
    HeldGroup group = std::move(m_held);
    m_held.clear();
    m_heldBytes = 0;
    m_removalRules.clear();
    for (HeldFile& h : group)
        h.result.outcome = TransformResult::Outcome::Held;
    return group;
}

std::shared_ptr<GroupInCommit> GroupCommit::NewCommit(HeldGroup group, bool behind)
{
    return std::make_shared<GroupInCommit>(GroupInCommit::Tools { m_wipe, m_ui, m_workers, m_retired },
                                           std::move(group),
                                           behind ? GroupInCommit::Where::Behind : GroupInCommit::Where::RunThread,
                                           m_restores);
}

void GroupCommit::CommitHere(HeldGroup group, std::vector<TransformResult>& results)
{
    for (TransformResult& result : NewCommit(std::move(group), false)->Commit())
        results.push_back(std::move(result));
}

std::vector<TransformResult> GroupCommit::CommitGroup()
{
    std::vector<TransformResult> results = FinishGroupBehind();
    CommitHere(TakeHeld(), results);
    return results;
}

void GroupCommit::CommitGroupBehind()
{
    JoinBehind(); // one group behind at a time
    // The group goes to the task whole, in an object of its own; the files are told of when the caller finishes it.
    m_inCommit = NewCommit(TakeHeld(), true);
    m_task.Run([inCommit = m_inCommit] { inCommit->CommitBehind(); });
}

std::vector<TransformResult> GroupCommit::FinishGroupBehind()
{
    JoinBehind();
    return std::exchange(m_finished, {});
}

void GroupCommit::FinishGroupBehindQuietly() noexcept
{
    try {
        (void)FinishGroupBehind();
    } catch (...) {
    }
}

void GroupCommit::JoinBehind()
{
    if (!m_inCommit)
        return;
    // The task's object is the run's thread's again once the task has ended.
    const std::shared_ptr<GroupInCommit> behind = std::exchange(m_inCommit, nullptr);
    std::exception_ptr failure;
    try {
        m_task.Wait();
    } catch (...) {
        failure = std::current_exception();
    }
    // What the commit would have told as it went, told now, in its order.
    behind->TellKept();
    for (const RunRestores::Made& made : behind->TakeMade())
        m_restores.Add(made);
    HeldGroup left = behind->TakeLeft();
    if (failure)
        std::rethrow_exception(failure);
    for (TransformResult& result : behind->TakeResults())
        m_finished.push_back(std::move(result));
    // Files whose restored names were taken, and those after them: named here, the user asked as for any group.
    CommitHere(std::move(left), m_finished);
}

std::size_t GroupCommit::DropHeld()
{
    return TakeHeld().size(); // the outputs dropped as the group goes
}

// --- One group's commit, on the thread that commits it ---

std::vector<TransformResult> GroupInCommit::Commit()
{
    HeldGroup group = std::move(m_group);
    m_group.clear();
    MakeOutputsDurable(group);
    const Named named = NameOutputs(group);
    if (named.leftFrom < group.size()) {
        for (std::size_t i = named.leftFrom; i < group.size(); ++i)
            m_left.push_back(std::move(group[i]));
        group.erase(group.begin() + std::ptrdiff_t(named.leftFrom), group.end());
    }
    SyncFolders(group, named.folders);
    CloseOutputs(group);
    RemoveEncipheredFiles(group);
    OverwriteOriginals(group);
    RemoveOriginals(group);
    SyncRemovals(group);

    std::vector<TransformResult> results;
    results.reserve(group.size());
    std::vector<platform::File> removed;
    for (HeldFile& h : group) {
        if (Pending(h))
            h.result.outcome = TransformResult::Outcome::Done;
        // A source that was to go: its last close frees it, which need not hold up the next group. A kept one is
        // closed (and unlocked) at once.
        if (h.result.outcome == TransformResult::Outcome::Done && !h.keepSource)
            removed.push_back(std::move(h.source.file));
        results.push_back(std::move(h.result));
    }
    m_tools.retired.Retire(std::move(removed));
    return results;
}

void GroupInCommit::FailHeld(HeldFile& held, const std::string& reason)
{
    // As with a single file: a named twin stays; a restored output's plain bytes are overwritten first (shown as
    // a wipe is, so on the run's thread).
    if (held.deciphering && m_behind)
        Tell([output = std::make_shared<PendingOutput>(std::move(held.output))] { output->Drop(); });
    else if (held.deciphering)
        held.output.Drop();
    else
        held.output.Forget();
    held.result.outcome = TransformResult::Outcome::Failed;
    held.result.reason = reason;
    held.result.outputPath.clear();
    Report(held.deciphering ? Operation::Decryption : Operation::Encryption, held.result.sourcePath, reason);
}

void GroupInCommit::SyncGroup(HeldGroup& group, bool wiping, const std::function<void(HeldFile&)>& syncOne,
                              const std::function<std::string(const HeldFile&, const std::string&)>& failure)
{
    const auto inPhase = [&](const HeldFile& h) { return wiping ? WipesItsSource(h) : Pending(h); };
    const auto fail = [&](HeldFile& h, const platform::FileError& error) { FailHeld(h, failure(h, error.Reason())); };
    // Each file system the group is on, and whether one sync of it covers its files (asked once a group).
    std::vector<std::pair<std::uint64_t, bool>> devices;
    const auto wholeSystem = [&](const HeldFile& h) {
        for (const auto& [device, whole] : devices)
            if (device == h.source.state.device)
                return whole;
        devices.emplace_back(h.source.state.device, platform::FileSystemSyncReportsErrors(h.source.folder));
        return devices.back().second;
    };
    std::vector<HeldFile*> each;
    for (HeldFile& h : group)
        if (inPhase(h) && !wholeSystem(h))
            each.push_back(&h);
    // Synced file by file: the writes go to the disk together; each sync then waits for little more than its own
    // file.
    for (HeldFile* h : each)
        (wiping ? static_cast<platform::File&>(h->source.file) : h->output.file()).StartWriteback(0, 0);
    for (HeldFile* h : each) {
        try {
            syncOne(*h);
        } catch (const platform::FileError& error) {
            fail(*h, error);
        }
    }
    for (const auto& [device, whole] : devices) {
        if (!whole)
            continue;
        const auto on = [&, device = device](const HeldFile& h) {
            return inPhase(h) && h.source.state.device == device;
        };
        const auto first = std::find_if(group.begin(), group.end(), on);
        if (first == group.end())
            continue;
        try {
            platform::SyncFileSystem(first->source.folder);
        } catch (const platform::FileError& error) {
            for (HeldFile& h : group)
                if (on(h))
                    fail(h, error);
        }
    }
}

void GroupInCommit::MakeOutputsDurable(HeldGroup& group)
{
    SyncGroup(
        group, false, [](HeldFile& h) { h.output.file().Sync(); },
        [](const HeldFile& h, const std::string& reason) { return KeptAfter(h.deciphering, reason); });
}

GroupInCommit::Named GroupInCommit::NameOutputs(HeldGroup& group)
{
    Named named;
    named.leftFrom = group.size();
    // Named only if the original is still the file read, unchanged since: one that changed or was replaced
    // while its group waited is kept, and its output dropped.
    const std::vector<std::string> refusals = CheckSourcesAtOnce(group);
    // A stop answered while a restored name was asked about gives up the rest of the group, as it would the
    // files after a single one: their outputs dropped (overwritten first), their enciphered files untouched.
    bool givenUp = false;
    for (std::size_t i = 0; i < group.size(); ++i) {
        HeldFile& h = group[i];
        if (!Pending(h))
            continue;
        if (givenUp) {
            h.output.Drop();
            h.result.outcome = TransformResult::Outcome::Abandoned;
        } else if (h.deciphering) {
            const RestoredNaming naming = NameRestored(h);
            if (naming.folderToSync)
                AddFolderOnce(named.folders, h.source.folder);
            if (naming.nameTaken && m_behind) {
                // Its name was taken: it and the files after it wait for the run's thread, where the user may
                // be asked (and a stop then leaves the rest).
                named.leftFrom = i;
                break;
            }
            givenUp = naming.nameTaken && m_tools.ui.StopRequested();
        } else if (!refusals[i].empty()) {
            FailHeld(h, refusals[i]);
        } else if (NameEnciphered(h)) {
            AddFolderOnce(named.folders, h.source.folder);
        }
    }
    return named;
}

std::vector<std::string> GroupInCommit::CheckSourcesAtOnce(HeldGroup& group)
{
    // The checks only: the names are then given one by one, in order, since each link waits for the folder's
    // lock anyway, and a name two files chose goes to the first.
    std::vector<std::string> refusals(group.size());
    ForEachAtOnce(
        group, [](const HeldFile& h) { return Pending(h) && !h.deciphering && !h.keepSource; },
        [&](std::size_t i, HeldFile& h) { refusals[i] = WhyNotTheFileRead(h); });
    return refusals;
}

std::string GroupInCommit::WhyNotTheFileRead(const HeldFile& h)
{
    try {
        const auto named = h.source.folder.Stat(h.source.name);
        if (!named || !named->SameInode(h.source.state))
            return "its name now holds another file, so it was kept and nothing was written";
        if (!h.source.file.State().SameContent(h.source.state))
            return "it changed while it was read, so it was kept and nothing was written";
    } catch (const platform::FileError& error) {
        return KeptAfter(false, error.Reason());
    }
    return std::string();
}

bool GroupInCommit::NameEnciphered(HeldFile& h)
{
    int err = 0;
    bool named = false;
    try {
        // The name was free when the file was read; if another file took it meanwhile, the next free one.
        for (int attempt = 0; !(named = (err = h.output.file().NameSynced(h.outputPath).Error()) == 0); ++attempt) {
            if (err != EEXIST || attempt >= 100)
                break;
            h.outputPath = UniqueFileName(h.outputPath);
        }
    } catch (const platform::FileError& error) {
        FailHeld(h, KeptAfter(false, error.Reason()));
        return false;
    }
    if (!named) {
        FailHeld(h, "cannot name the enciphered file: " + platform::ErrorReason(err));
        return false;
    }
    h.result.outputPath = h.outputPath;
    return true;
}

GroupInCommit::RestoredNaming GroupInCommit::NameRestored(HeldFile& h)
{
    RestoredNaming naming;
    std::string restoredPath = RestoredPathFor(h.result.sourcePath, h.originalName, false);
    h.result.originalPath = FolderOf(h.result.sourcePath) + h.originalName;
    bool named = false;
    bool synced = false; // the folder too, by the path of one file
    try {
        named = h.output.file().NameSynced(restoredPath).Error() == 0;
        if (!named && m_behind) {
            // Committed behind the run: no question can be asked here; the run's thread takes it from here.
            naming.nameTaken = true;
            return naming;
        }
        if (!named) {
            // The name is taken (or could not be made): the questions and retries of a single file, which
            // sync the folder themselves.
            naming.nameTaken = true;
            if (const std::optional<std::string> placed = m_restores->Place(h.source, restoredPath, h.output)) {
                restoredPath = *placed;
                named = true;
            }
            synced = named;
        }
    } catch (const platform::FileError& error) {
        FailHeld(h, KeptAfter(true, error.Reason()));
        return naming;
    }
    if (!named) {
        h.result.outcome = TransformResult::Outcome::NotPlaced; // told already, and dropped
        return naming;
    }
    h.outputPath = restoredPath;
    h.result.outputPath = restoredPath;
    try {
        // Known at once: a later file of the same group never replaces it.
        const platform::FileState made = h.output.file().State();
        if (m_behind)
            m_made.push_back({ made.device, made.inode }); // known to the run once the group is finished
        else
            m_restores->Add(made);
    } catch (const platform::FileError&) {
    }
    naming.folderToSync = !synced;
    return naming;
}

void GroupInCommit::SyncEachFolder(const std::vector<platform::Folder>& folders,
                                   const std::function<void(const platform::Folder&, const std::string&)>& failed)
{
    for (const platform::Folder& folder : folders) {
        try {
            folder.Sync();
        } catch (const platform::FileError& error) {
            failed(folder, error.Reason());
        }
    }
}

void GroupInCommit::SyncFolders(HeldGroup& group, const std::vector<platform::Folder>& folders)
{
    // The names made durable, one sync a folder; a folder that cannot be synced keeps its originals.
    SyncEachFolder(folders, [&](const platform::Folder& folder, const std::string& reason) {
        for (HeldFile& h : group)
            if (Pending(h) && h.source.folder.SameHandle(folder))
                FailHeld(h, KeptAfter(h.deciphering, reason));
    });
}

template<class InStep, class Work>
void GroupInCommit::ForEachAtOnce(HeldGroup& group, const InStep& inStep, const Work& work)
{
    // Only the files the step is for, so that a step with none wakes no thread.
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < group.size(); ++i)
        if (inStep(group[i]))
            files.push_back(i);
    m_tools.workers.For(files.size(), [&](std::size_t k) { work(files[k], group[files[k]]); });
}

void GroupInCommit::CloseOutputs(HeldGroup& group)
{
    ForEachAtOnce(group, Pending, [](std::size_t, HeldFile& h) {
        try {
            h.output.file().Close();
        } catch (const platform::FileError&) {
            // Already synced and named; a late close error cannot lose the data.
        }
    });
}

void GroupInCommit::RemoveEncipheredFiles(HeldGroup& group)
{
    // A restored file durable under its name: its enciphered file may go (unless the restored file took its
    // name). Only the very file that was read, unchanged; the removals run at once, each told in the group's
    // order.
    std::vector<std::string> refusals(group.size());
    ForEachAtOnce(
        group,
        [](const HeldFile& h) {
            return Pending(h) && h.deciphering && !h.keepSource && h.outputPath != h.result.sourcePath;
        },
        [&](std::size_t i, HeldFile& h) {
            refusals[i] = WhyEncipheredNotRemoved(h.source);
            h.removed = refusals[i].empty();
        });
    for (std::size_t i = 0; i < group.size(); ++i)
        if (!refusals[i].empty())
            Report(Operation::Decryption, group[i].result.sourcePath, refusals[i]);
}

void GroupInCommit::OverwriteOriginals(HeldGroup& group)
{
    // Only now, each enciphered twin durable under its final name, may the originals go: each the very
    // file that was read, unchanged since, overwritten in place; the overwrites made durable together. They
    // run at once on the group's threads; each file's wipe is told afterwards, in the group's order.
    std::vector<SecureWipe::QuietOverwrite> done(group.size());
    std::vector<std::string> failures(group.size());
    ForEachAtOnce(group, WipesItsSource, [&](std::size_t i, HeldFile& h) {
        try {
            SecureWipe::OverwriteQuietly(h.source.folder, h.source.name, h.source.file, h.source.state, done[i]);
        } catch (const platform::FileError& error) {
            failures[i] = error.Reason();
        }
    });
    for (std::size_t i = 0; i < group.size(); ++i) {
        HeldFile& h = group[i];
        if (!WipesItsSource(h))
            continue;
        if (done[i].begun)
            Tell([&wipe = m_tools.wipe, name = h.source.name, size = done[i].state.size, written = done[i].written] {
                wipe.TellOverwritten(name, size, written);
            });
        if (!failures[i].empty()) {
            FailHeld(h, NotWiped(h.outputPath, failures[i]));
            continue;
        }
        h.overwritten = done[i].state;
        Tell([&ui = m_tools.ui] { ui.FileWorkFinished(); });
    }
    SyncGroup(
        group, true, [](HeldFile& h) { h.source.file.SyncData(); },
        [](const HeldFile& h, const std::string& reason) { return NotWiped(h.outputPath, reason); });
}

void GroupInCommit::RemoveOriginals(HeldGroup& group)
{
    // Then each overwritten original renamed and deleted, at once; each told in the group's order.
    enum class Removal { None, Renamed, NotRenamed, Failed };
    std::vector<Removal> removal(group.size(), Removal::None);
    std::vector<std::string> failures(group.size());
    ForEachAtOnce(group, WipesItsSource, [&](std::size_t i, HeldFile& h) {
        try {
            removal[i] = SecureWipe::RemoveOverwrittenQuietly(h.source.folder, h.source.name, h.overwritten)
                ? Removal::Renamed
                : Removal::NotRenamed;
            h.removed = true;
        } catch (const platform::FileError& error) {
            failures[i] = error.Reason();
            removal[i] = Removal::Failed;
        }
    });
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (removal[i] == Removal::NotRenamed)
            Tell([&wipe = m_tools.wipe, name = group[i].source.name] { wipe.TellNotRenamed(name); });
        else if (removal[i] == Removal::Failed)
            FailHeld(group[i], NotWiped(group[i].outputPath, failures[i]));
    }
}

void GroupInCommit::SyncRemovals(HeldGroup& group)
{
    // The removals made durable, one sync a folder, before the group's files count as done: a name removed but
    // not synced may come back after a power cut (a wiped original's, or an enciphered file's beside its restored
    // twin).
    std::vector<platform::Folder> folders;
    for (const HeldFile& h : group)
        if (h.removed)
            AddFolderOnce(folders, h.source.folder);
    SyncEachFolder(folders, [&](const platform::Folder& folder, const std::string& reason) {
        for (HeldFile& h : group) {
            if (!h.removed || !h.source.folder.SameHandle(folder))
                continue;
            if (h.deciphering) {
                // The restored file is durable under its name, and stays; only the enciphered file may come back.
                Report(Operation::Decryption, h.result.sourcePath, NotRemovedDurably(true, reason));
            } else {
                FailHeld(h, "enciphered as " + FileNameOf(h.outputPath) + ", " + NotRemovedDurably(false, reason));
            }
        }
    });
}

} // namespace quillock

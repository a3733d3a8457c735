// Enciphering and deciphering one file, each call telling its caller all it came to in its result.
#pragma once

#include "transform/RetiredFiles.h"
#include "transform/UserInterface.h"
#include "transform/WorkItem.h"
#include "format/Format.h"
#include "format/Parallel.h"
#include "platform/Files.h"
#include "platform/SecureMemory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillock {

class KeyRing;
class FileSource;
class GaugeStepper;
class SecureWipe;
class UserInterface;

// Which page the request comes from: on the viewer page a deciphered picture is named "ar~te" + extension.
// The launcher names its copy as the batch page does, but its copy may be wiped afterwards, so it may
// never take the enciphered file's own name.
enum class NamingContext { Default, ViewerPage, Launcher };

// What becomes of the file read once its output is durable: Removed wipes a plain original or deletes an
// enciphered file (either needs write access, an exclusive lock and a folder that allows the removal).
enum class SourceAfter { Removed, Kept };

struct EncipherOptions
{
    SourceAfter source = SourceAfter::Removed;
    format::Kind kind = format::Kind::Legacy; // the format written (reading tells the format by itself)
    format::StrongCost cost {}; // the strong format's key derivation
};

struct DecipherOptions
{
    SourceAfter source = SourceAfter::Removed;
    NamingContext naming = NamingContext::Default;
};

// What one transform came to: the outcome, the reason in plain words when it did not succeed, and the files
// it concerns. Everything a caller learns of a transform is here.
struct TransformResult
{
    enum class Outcome {
        Done, // the output exists under its final name (or, in memory, holds the whole file)
        WrongKey, // the file is enciphered under another password; nothing was written, nothing reported
        Failed, // refused or failed; reason says why, and it was reported
        NotPlaced, // deciphered, but the user declined to replace a file or the name could not be taken
        Abandoned, // the user stopped the run in the middle of this file: rolled back, the source untouched
        Held, // transformed to an unnamed output that waits for its group's commit (see CommitGroup)
    };
    Outcome outcome = Outcome::Failed;
    std::string reason;
    std::string sourcePath; // the file read
    std::string outputPath; // the enciphered or restored file, when Done
    // Deciphering: the file's own name (the one its header carries) in the enciphered file's folder, once
    // the header opened; the restored file may have been given another name.
    std::string originalPath;
    bool ok() const { return outcome == Outcome::Done; }
    bool wrongKey() const { return outcome == Outcome::WrongKey; }
};

// A decipher into locked memory: the result, and the plain bytes when it is Done (nothing otherwise).
struct PlainInMemory
{
    TransformResult result;
    platform::SecureBuffer plain;
    std::size_t size = 0;
};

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

// Largest enciphered body the viewer deciphers into memory.
constexpr std::int64_t MaxBodyInMemory = std::int64_t(1) << 30;

// Two calls rather than one with a kind: each direction has options of its own (only a restored file has a
// page that names it), and a caller says which it means where it calls.
class FileTransform
{
public:
    FileTransform(KeyRing& keys, SecureWipe& wipe, UserInterface& ui);

    // Enciphers one file beside itself, in the options' format; the original is wiped once the enciphered file
    // is durable, unless kept.
    TransformResult Encipher(const WorkItem& source, const EncipherOptions& options);
    // Restores one enciphered file under the name it carries (as its page names it); the enciphered file is
    // deleted once the restored file is durable, unless kept. A wrong key is an outcome, not a failure told.
    TransformResult Decipher(const WorkItem& source, const DecipherOptions& options);
    // Deciphers an enciphered file into locked memory only: nothing is written to disk. The same key check
    // and messages as Decipher; outputPath stays empty, since no file exists. A request to give the file up
    // ends it with nothing kept (Abandoned).
    PlainInMemory DecipherToMemory(const WorkItem& source);
    // As DecipherToMemory, but only the first format::BodyUnit plain bytes (all of a smaller file) are read: enough
    // to tell the file's kind, with its name in originalPath, before anything is written anywhere.
    PlainInMemory DecipherHead(const WorkItem& source);

    // A run begins: the files it restores are its own, and none of them is ever replaced by a later file
    // of the same run.
    void BeginRun()
    {
        m_produced.clear();
        m_inRun = true;
        m_folders.Start();
        m_groupFiles = GroupFilesWithin(platform::OpenFileLimit());
    }
    void EndRun()
    {
        // A group never committed (the caller's fault) leaves unnamed outputs only: they are dropped (plain ones
        // overwritten first), the originals stay.
        FinishGroupBehindQuietly();
        m_held.clear();
        m_heldBytes = 0;
        m_produced.clear();
        m_inRun = false;
        m_folders.Stop();
        m_retired.Finish();
    }
    // Grouping (a batch run's): while on, Encipher and Decipher take a small file to its unnamed output
    // and hold it, source open and locked (outcome Held); nothing is named, wiped or deleted until
    // CommitGroup. Large files and the pages' single files take the path of one file at a time.
    void SetGrouping(bool on);
    bool GroupFull() const { return m_held.size() >= m_groupFiles || m_heldBytes >= GroupBytes; }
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
    // and returns at once (a group handed over before is finished first: the results returned are its). Its
    // files are told of (errors, wipe steps) and its results returned only when the caller finishes it
    // (FinishGroupBehind, or the next CommitGroup). A restored file whose name is taken, and the files after it,
    // are left for then: the user is asked on the caller's thread, as in CommitGroup.
    std::vector<TransformResult> CommitGroupBehind();
    // Waits for the group committed behind, tells of its files in its order and returns its results (none when
    // no group is behind).
    std::vector<TransformResult> FinishGroupBehind();
    // Waits for the group behind, tells of it, names the files it left (asking as CommitGroup does) and keeps its
    // results for FinishGroupBehind.
    void JoinBehind();
    // Gives up the held files: their outputs dropped unnamed, their sources untouched; how many there were.
    std::size_t DropHeld();
    // For EndRun: a group still behind (the caller's fault) is finished, its results lost.
    void FinishGroupBehindQuietly() noexcept
    {
        try {
            (void)FinishGroupBehind();
        } catch (...) {
        }
    }

private:
    enum class Direction { Encipher, Decipher };
    // The source, opened once: every later step (the checks, the wipe, the delete) acts on this inode
    // through this folder.
    struct Source
    {
        platform::Folder folder;
        std::string name;
        platform::File file;
        platform::FileState state; // when opened
    };
    // The output in the making, a guard: unnamed until committed, and dropped unless it is, whatever ends the
    // transform (a plain one overwritten first). A failure told drops it at once with Drop, before the error
    // box, as the user has always seen it.
    class Output
    {
    public:
        Output() = default;
        Output(Output&&) = default;
        Output& operator=(Output&&) = default;
        ~Output();
        // Created beside the source; plain: it will hold deciphered bytes.
        void Create(SecureWipe& wipe, const Source& source, const std::string& sourcePath, bool plain);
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
    // What streaming found besides the output's bytes.
    struct Streamed
    {
        bool wrongKey = false;
        std::string originalName; // deciphering: the name the file carries
    };
    // The wording of the one error that has no reason of its own.
    enum class Shortage { OnDisk, ToShow };
    // A small file transformed to its pending output, waiting for its group's commit.
    struct Held
    {
        Source source;
        std::string sourcePath;
        std::string outputPath;
        Output output;
        bool keepSource = false;
        bool deciphering = false;
        std::string originalName; // deciphering: the name the file carries
        TransformResult result;
        platform::FileState overwritten; // the state the wipe checked, once overwritten
        bool removed = false; // its source's name was removed: its folder is synced before it counts as done
    };
    using Group = std::vector<Held>;

    // encipher: the format written, when enciphering.
    TransformResult Transform(const WorkItem& item, Direction direction, bool keepSource, NamingContext context,
                              const EncipherOptions& encipher);
    bool Run(const WorkItem& item, Direction direction, bool keepSource, NamingContext context,
             const EncipherOptions& encipher);
    // The first steps of every transform: state reset, the source opened and locked (error box when it
    // cannot be), the gauge red at 0.
    bool Start(const WorkItem& item, Operation operation, bool removeSource, Source& source);
    // Refuses early what an encipher could not finish, picks the encoder and the enciphered file's free name.
    bool PrepareEncipher(const Source& source, bool removeSource, const EncipherOptions& options,
                         std::unique_ptr<format::Encoder>& encoder, std::string& outputPath);
    // Streams the source through the encoder (or a decoder told from its first bytes) into output, and gives
    // the output its mode and times. False when it failed or was given up (told, output dropped).
    // checkedBeforeNaming: the source's size and times are checked later, before its output is named.
    bool Stream(Source& source, format::Encoder* encoder, bool removeSource, bool checkedBeforeNaming, Output& output,
                GaugeStepper& gauge, Streamed& streamed);
    void Encode(format::Encoder& encoder, const format::FileFacts& facts, format::Source& in, format::Sink& sink,
                Output& output, GaugeStepper& gauge);
    // Decodes the body; false on a wrong key (nothing written).
    bool Decode(Source& source, FileSource& in, format::Sink& sink, Output& output, GaugeStepper& gauge,
                Streamed& streamed, format::FileFacts& restored, bool& carriesTimes);
    // Tells the format, reads and checks the header: nullptr on a wrong key; raises Damaged or Refused for a
    // file that cannot be read or carries a name that is not a plain file name.
    std::unique_ptr<format::Decoder> OpenDecoder(Source& source, FileSource& in, std::string& originalName);
    void Hold(Source& source, const std::string& outputPath, Output& output, bool keepSource, bool deciphering,
              const std::string& originalName);
    bool FinishEncipher(Source& source, std::string outputPath, Output& output, bool keepSource);
    bool FinishDecipher(Source& source, const std::string& originalName, bool keepSource, NamingContext context,
                        Output& output);
    // Places the restored file under restoredPath (or the next free name); false (with its message shown)
    // when it is not placed.
    bool PlaceRestored(Source& source, std::string& restoredPath, Output& output);
    // Deletes the enciphered file that was read, once its restored file is durable; tells why it could not.
    void RemoveEnciphered(Source& source, const std::string& sourcePath, TransformResult* result);
    // The same, telling nothing: why it was not deleted, or empty when it was.
    static std::string WhyEncipheredNotRemoved(const Source& source);
    // Reads the body into plain, the whole of it or nothing.
    // limit: the most plain bytes read; a file that has more is read that far only, and its end is not checked.
    void ReadIntoMemory(format::Decoder& decoder, format::Source& in, PlainInMemory& memory, GaugeStepper& gauge,
                        std::int64_t limit);
    PlainInMemory DecipherIntoMemory(const WorkItem& source, std::int64_t limit);

    // The one place where an error in flight (called in a catch block) becomes what the user reads: the
    // system's or the format's reason in plain words; empty, with abandoned set, for a file given up.
    static std::string ReasonOfError(Shortage shortage, bool& abandoned);
    // Ends the file in hand on the error in flight: the output dropped, the reason (between before and
    // after) reported; a file given up is only ended. Always false.
    bool Fail(Operation operation, const std::string& path, Output* output, const std::string& before = {},
              const std::string& after = {}, Shortage shortage = Shortage::OnDisk);
    // The FileProblem of a file, its reason kept in result (when one is given and has none yet).
    void Report(TransformResult* result, Operation operation, const std::string& path, const std::string& reason);

    // Why source's name could not be removed afterwards (empty when it can), the folder asked once a group.
    std::string WhyNotRemovable(const Source& source);

    // The held files as a group to commit, the held state reset.
    Group TakeHeld();
    // A group's steps, in their order, and its results. Nothing is told the user but through Tell.
    std::vector<TransformResult> CommitSteps(Group group);
    // A group's word to the user: given now, or kept for FinishGroupBehind while the group is committed behind.
    void Tell(std::function<void()> tell);
    void MakeOutputsDurable(Group& group);
    // deferFrom: while committed behind, the first file whose restored name was taken (it and those after it
    // are left to JoinBehind); the group's size otherwise.
    std::vector<platform::Folder> NameOutputs(Group& group, std::size_t& deferFrom);
    // Why each held original of the group is no longer the file read (empty while it is), checked on the group's
    // threads at once; telling nothing.
    std::vector<std::string> CheckSourcesAtOnce(Group& group);
    // Names a held twin whose original passed CheckSourcesAtOnce.
    bool NameEnciphered(Held& held);
    // Why the held source is no longer the file read, unchanged; empty while it is.
    static std::string WhyNotTheFileRead(const Held& held);
    // Names a held restored file (questions and retries as for a single file); true when its folder is still
    // to be synced for it, false when that was done or it was not named (its result then says why). asked:
    // its name was taken, so it went the way of a single file (the user may have been asked).
    bool NameRestored(Held& held, bool& asked);
    void SyncFolders(Group& group, const std::vector<platform::Folder>& folders);
    // One sync of each folder; failed(folder, reason) for each that could not be synced.
    void SyncEachFolder(const std::vector<platform::Folder>& folders,
                        const std::function<void(const platform::Folder&, const std::string&)>& failed);
    // work(i, file) for each file of the group that inStep(file) picks, on the group's threads at once.
    template<class InStep, class Work> void ForEachAtOnce(Group& group, const InStep& inStep, const Work& work);
    void CloseOutputs(Group& group);
    void RemoveEncipheredFiles(Group& group);
    void OverwriteOriginals(Group& group);
    void RemoveOriginals(Group& group);
    // One sync of each folder a removal changed; an encipher whose folder fails it is failed, a decipher's told.
    void SyncRemovals(Group& group);
    // The reason of a removal done but not made durable (enciphered: the enciphered file a decipher deleted).
    static std::string NotRemovedDurably(bool enciphered, const std::string& reason);
    // Makes what the pending files of the group wrote durable, through a sync of each file (syncOne), or one
    // sync of each file system they are on where such a sync makes them durable and reports every failed
    // write-back (platform::FileSystemSyncReportsErrors: a local file system, not FUSE or a network one). A
    // failed sync fails every file it was to cover (failure frames the reason).
    void SyncGroup(Group& group, bool wiping, const std::function<void(Held&)>& syncOne,
                   const std::function<std::string(const Held&, const std::string&)>& failure);
    // Reports a held file as failed (its output dropped, a plain one overwritten first) and takes it out of the group.
    void FailHeld(Held& held, const std::string& reason);
    static bool Pending(const Held& held) { return held.result.outcome == TransformResult::Outcome::Held; }
    // A pending encipher whose original goes: overwritten, renamed and deleted.
    static bool WipesItsSource(const Held& held) { return Pending(held) && !held.keepSource && !held.deciphering; }

    KeyRing& m_keys;
    SecureWipe& m_wipe;
    UserInterface& m_ui;
    platform::SecureBuffer m_chunk; // plain data passes through here, so it is locked and zeroed
    std::size_t m_chunkUsed = 0; // how far into m_chunk the file in hand has written
    std::vector<std::uint8_t> m_readAhead; // the head of the enciphered file in hand (no secret)
    platform::SecureBuffer m_tail; // the output's last partial page, plain when deciphering
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_produced; // device and inode of this run's restores
    bool m_inRun = false;
    TransformResult m_result; // the file in hand's
    bool m_abandoned = false;
    bool m_grouping = false;
    std::size_t m_groupFiles = GroupFilesWithin(platform::OpenFileLimit());
    RetiredFiles m_retired; // the removed sources of committed groups, closed behind the run's back
    // A group's steps that each file takes apart from the others (its checks, naming, overwrite, removal) run
    // on these threads at once; the user is told of each file afterwards, in the group's order.
    format::WorkerPool m_groupWorkers;
    // What each folder of the group in hand allows of removing its entries (a refusal is not kept), asked once a
    // folder and group: the next group asks again, and the removal itself still reports a folder that changed
    // meanwhile.
    std::vector<std::pair<platform::Folder, platform::Folder::RemovalRule>> m_removalRules;
    bool m_heldLast = false; // the latest transform held its file
    Group m_held;
    std::int64_t m_heldBytes = 0;
    platform::FolderCache m_folders;
    // The group committed behind: while m_behindRunning, only its task touches these (and m_tells, m_groupWorkers,
    // m_retired) until FinishGroupBehind. Last, so that its thread has ended before the rest goes.
    std::vector<std::function<void()>>* m_tells = nullptr;
    std::vector<std::function<void()>> m_behindTells;
    std::vector<TransformResult> m_behindResults; // also of the files JoinBehind finished, until FinishGroupBehind
    Group m_behindRest; // files left to the run's thread (a restored name was taken)
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_behindProduced; // restored by the group behind
    bool m_behindRunning = false;
    format::BackgroundTask m_behind;
};

} // namespace quillock

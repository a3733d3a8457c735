// Enciphering and deciphering one file, with the state it leaves for its callers.
#pragma once

#include "transform/UserInterface.h"
#include "transform/WorkItem.h"
#include "format/Format.h"
#include "platform/Files.h"
#include "platform/SecureMemory.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillock {

class KeyRing;
class SecureWipe;
class UserInterface;

enum CipherMode { ModeEncipher = 1, ModeDecipher = 2 };

// Which page the request comes from: on the viewer page a deciphered picture is named "ar~te" + extension.
// The launcher names its copy as the batch page does, but its copy may be wiped afterwards, so it may
// never take the enciphered file's own name.
enum class NamingContext { Default, ViewerPage, Launcher };

// What one transform came to: the outcome, the reason in plain words when it did not succeed, and the file
// it made.
struct TransformResult
{
    enum class Outcome {
        Done, // the output exists under its final name (or, in memory, holds the whole file)
        WrongKey, // the file is enciphered under another password; nothing was written
        Failed, // refused or failed; reason says why, and it was reported
        NotPlaced, // deciphered, but the user declined to replace a file or the name could not be taken
        Abandoned, // the user stopped the run in the middle of this file: rolled back, the source untouched
        Held, // enciphered to an unnamed output that waits for its group's commit (see CommitGroup)
    };
    Outcome outcome = Outcome::Failed;
    std::string reason;
    std::string outputPath; // the enciphered or restored file, when Done
    bool ok() const { return outcome == Outcome::Done; }
};

// Grouped enciphering: files up to GroupFileBytes join a group of at most GroupFiles files and GroupBytes
// bytes, whose outputs are made durable, named and whose originals are wiped together.
constexpr std::int64_t GroupFileBytes = std::int64_t(1) << 20;
constexpr std::size_t GroupFiles = 128; // each holds two descriptors until its group is committed
constexpr std::int64_t GroupBytes = std::int64_t(64) << 20;

// Largest enciphered body the viewer deciphers into memory.
constexpr std::int64_t MaxBodyInMemory = std::int64_t(1) << 30;

class FileTransform
{
public:
    FileTransform(KeyRing& cipher, SecureWipe& wipe, UserInterface& ui);

    // Enciphers (mode 1) or deciphers (mode 2) one file. keepSource keeps the plain original (enciphering) or
    // the enciphered file (deciphering); otherwise it is wiped or deleted once the output is durable.
    TransformResult Transform(const WorkItem& source, int mode, bool keepSource,
                              NamingContext context = NamingContext::Default);
    // True when the output exists under its final name.
    bool CipherFile(const std::string& sourcePath, int mode, bool keepSource,
                    NamingContext context = NamingContext::Default)
    {
        return Transform(WorkItem(sourcePath), mode, keepSource, context).ok();
    }
    bool CipherFile(const WorkItem& source, int mode, bool keepSource, NamingContext context = NamingContext::Default)
    {
        return Transform(source, mode, keepSource, context).ok();
    }
    // The result of the latest transform (or decipher into memory).
    const TransformResult& LastResult() const { return m_result; }
    // The format that enciphering writes (reading tells the format by itself).
    void SetEncipherFormat(format::Kind kind, const format::StrongCost& cost)
    {
        m_format = kind;
        m_cost = cost;
    }
    format::Kind EncipherFormat() const { return m_format; }
    const format::StrongCost& EncipherCost() const { return m_cost; }
    // A run begins: the files it restores are its own, and none of them is ever replaced by a later file
    // of the same run.
    void BeginRun()
    {
        m_produced.clear();
        m_inRun = true;
        m_folders.Start();
    }
    void EndRun()
    {
        // A group never committed (the caller's fault) leaves unnamed outputs only: they vanish, the originals stay.
        m_held.clear();
        m_heldBytes = 0;
        m_produced.clear();
        m_inRun = false;
        m_folders.Stop();
    }
    // Grouping (a batch run's): while on, Transform enciphers or deciphers a small file to its unnamed output
    // and holds it, source open and locked (outcome Held); nothing is named, wiped or deleted until
    // CommitGroup. Large files and the pages' single files take the path of one file at a time.
    void SetGrouping(bool on);
    bool GroupFull() const { return m_held.size() >= GroupFiles || m_heldBytes >= GroupBytes; }
    // The held files in the order they were held, each Done (durable twin named, original wiped unless
    // kept; a restored file named, its enciphered file deleted unless kept), Failed (reported with its
    // reason; the source kept), NotPlaced (a restored name the user did not let it take) or Abandoned (given
    // up untouched: the user stopped the run when asked about an earlier file's name). The outputs are
    // synced one by one
    // (their writeback started together, so the waits overlap), each is checked to be still the file read
    // and unchanged, named without replacing anything, then one folder sync per folder; only then are the
    // originals overwritten, synced together, renamed and deleted.
    std::vector<TransformResult> CommitGroup();

    // Deciphers an enciphered file into locked memory only: nothing is written to disk. The same key
    // check, messages and state (WrongKey, WrongKeyCount, OriginalPath) as CipherFile; DecipheredPath
    // is left empty, since no file exists. A request to give the file up ends it with nothing kept
    // (LastResult: Abandoned).
    bool DecipherToMemory(const std::string& sourcePath, platform::SecureBuffer& plain, std::size_t& plainSize);

    bool WrongKey = false;
    std::int32_t WrongKeyCount = 0;
    std::string CurrentSourcePath;
    std::string DecipheredPath;
    std::string OriginalPath;

private:
    // The source, opened once: every later step (the checks, the wipe, the delete) acts on this inode
    // through this folder.
    struct Source
    {
        platform::Folder folder;
        std::string name;
        platform::File file;
        platform::FileState state; // when opened
    };
    // The first steps of every transform: state reset, the source opened and locked (error box when it
    // cannot be), the gauge red at 0.
    bool Start(const WorkItem& item, Operation operation, bool removeSource, Source& source);
    bool Run(const WorkItem& item, int mode, bool keepSource, NamingContext context);
    void Report(Operation operation, const std::string& path, const std::string& reason);
    // Tells the format, reads and checks the header: nullptr on a wrong key (counted); raises Damaged or
    // Refused for a file that cannot be read or carries a name that is not a plain file name.
    std::unique_ptr<format::Decoder> OpenDecoder(Source& source, format::Source& in, std::string& originalName);
    bool FinishEncipher(Source& source, std::string outputPath, platform::PendingFile& output, bool keepSource);
    // A small file enciphered to its pending output, waiting for its group's commit.
    struct Held
    {
        Source source;
        std::string sourcePath;
        std::string outputPath;
        platform::PendingFile output;
        bool keepSource = false;
        bool deciphering = false;
        std::string originalName; // deciphering: the name the file carries
        std::int64_t plainBytes = -1; // deciphering: the plain bytes in the output (overwritten if it is dropped)
        TransformResult result;
        platform::FileState overwritten; // the state the wipe checked, once overwritten
    };
    // Names a held restored file (questions and retries as for a single file); true when its folder is still
    // to be synced for it, false when that was done or it was not named (its result then says why). asked:
    // its name was taken, so it went the way of a single file (the user may have been asked).
    bool NameRestored(Held& held, bool& asked);
    // Reports a held file as failed (its output dropped unless already named) and takes it out of the group.
    void FailHeld(Held& held, const std::string& reason);
    bool FinishDecipher(Source& source, const std::string& originalName, bool keepSource, NamingContext context,
                        platform::PendingFile& output, std::int64_t plainBytes);
    // Places the restored file under DecipheredPath; false (with its message shown) when it is not placed.
    bool PlaceRestored(Source& source, NamingContext context, platform::PendingFile& output, std::int64_t plainBytes);
    // Removes an output that will not be kept; plainBytes >= 0 means it holds plain data to overwrite first.
    void DiscardOutput(platform::PendingFile& output, std::int64_t plainBytes);

    KeyRing& m_cipher;
    SecureWipe& m_wipe;
    UserInterface& m_ui;
    platform::SecureBuffer m_chunk; // plain data passes through here, so it is locked and zeroed
    platform::SecureBuffer m_tail; // the output's last partial page, plain when deciphering
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_produced; // device and inode of this run's restores
    bool m_inRun = false;
    format::Kind m_format = format::Kind::Legacy;
    format::StrongCost m_cost;
    TransformResult m_result;
    bool m_abandoned = false;
    bool m_grouping = false;
    bool m_heldLast = false; // the latest Transform held its file
    std::vector<Held> m_held;
    std::int64_t m_heldBytes = 0;
    platform::FolderCache m_folders;
};

} // namespace quillock

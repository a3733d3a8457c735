// Enciphering and deciphering one file, each call telling its caller all it came to in its result.
#pragma once

#include "transform/GroupCommit.h"
#include "transform/PendingOutput.h"
#include "transform/RunRestores.h"
#include "transform/TransformResult.h"
#include "transform/UserInterface.h"
#include "transform/WorkItem.h"
#include "format/Format.h"
#include "platform/Files.h"
#include "platform/SecureMemory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillock {

class KeyRing;
class FileSource;
class GaugeStepper;
class SecureWipe;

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

// A decipher into locked memory: the result, and the plain bytes when it is Done (nothing otherwise).
struct PlainInMemory
{
    TransformResult result;
    platform::SecureBuffer plain;
    std::size_t size = 0;
};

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
        m_restores.Begin();
        m_folders.Start();
        m_groups.BeginRun();
    }
    void EndRun()
    {
        m_groups.EndRun();
        m_restores.End();
        m_folders.Stop();
    }
    // The run's grouped commit (a batch run's): while its grouping is on, Encipher and Decipher hold a small file
    // there (outcome Held) for its group's commit.
    GroupCommit& Groups() { return m_groups; }

private:
    enum class Direction { Encipher, Decipher };
    // The source and the output as the one-file steps name them.
    using Source = OpenedSource;
    using Output = PendingOutput;
    // What streaming came to besides the output's bytes.
    struct Streamed
    {
        // How the file ended when the stream failed or was given up (told, the output dropped); none when streamed.
        std::optional<TransformResult::Outcome> ended;
        bool wrongKey = false; // nothing written
        std::string originalName; // deciphering: the name the file carries
    };
    // What a decoded header told besides the body.
    struct Decoded
    {
        std::string originalName;
        format::FileFacts restored;
        bool carriesTimes = false;
    };
    // The wording of the one error that has no reason of its own.
    enum class Shortage { OnDisk, ToShow };
    // encipher: the format written, when enciphering.
    TransformResult Transform(const WorkItem& item, Direction direction, bool keepSource, NamingContext context,
                              const EncipherOptions& encipher);
    // The transform's steps; how the file ended (its reason and names in m_result).
    TransformResult::Outcome Run(const WorkItem& item, Direction direction, bool keepSource, NamingContext context,
                                 const EncipherOptions& encipher);
    // The first steps of every transform: the source opened and locked, the gauge red at 0; none (the error box
    // shown) when it cannot be.
    std::optional<Source> Start(const WorkItem& item, Operation operation, bool removeSource);
    // Refuses early what an encipher could not finish, picks the encoder and the enciphered file's free name.
    bool PrepareEncipher(const Source& source, bool removeSource, const EncipherOptions& options,
                         std::unique_ptr<format::Encoder>& encoder, std::string& outputPath);
    // Streams the source through the encoder (or a decoder told from its first bytes) into output, and gives
    // the output its mode and times.
    // checkedBeforeNaming: the source's size and times are checked later, before its output is named.
    Streamed Stream(Source& source, format::Encoder* encoder, bool removeSource, bool checkedBeforeNaming,
                    Output& output, GaugeStepper& gauge);
    void Encode(format::Encoder& encoder, const format::FileFacts& facts, format::Source& in, format::Sink& sink,
                Output& output, GaugeStepper& gauge);
    // Decodes the body; none on a wrong key (nothing written).
    std::optional<Decoded> Decode(Source& source, FileSource& in, format::Sink& sink, Output& output,
                                  GaugeStepper& gauge);
    // Tells the format, reads and checks the header: nullptr on a wrong key; raises Damaged or Refused for a
    // file that cannot be read or carries a name that is not a plain file name.
    // The name the file carries is the decoder's Facts().name.
    std::unique_ptr<format::Decoder> OpenDecoder(Source& source, FileSource& in);
    void Hold(Source& source, const std::string& outputPath, Output& output, bool keepSource, bool deciphering,
              const std::string& originalName);
    TransformResult::Outcome FinishEncipher(Source& source, std::string outputPath, Output& output, bool keepSource);
    TransformResult::Outcome FinishDecipher(Source& source, const std::string& originalName, bool keepSource,
                                            NamingContext context, Output& output);
    // Deletes the enciphered file that was read, once its restored file is durable; tells why it could not.
    void RemoveEnciphered(Source& source, const std::string& sourcePath);
    // Reads the body into plain, the whole of it or nothing.
    // limit: the most plain bytes read; a file that has more is read that far only, and its end is not checked.
    void ReadIntoMemory(format::Decoder& decoder, format::Source& in, PlainInMemory& memory, GaugeStepper& gauge,
                        std::int64_t limit);
    PlainInMemory DecipherIntoMemory(const WorkItem& source, std::int64_t limit);

    // The one place where an error in flight (called in a catch block) becomes what the user reads: the
    // system's or the format's reason in plain words; none for a file given up.
    static std::optional<std::string> ReasonOfError(Shortage shortage);
    // Ends the file in hand on the error in flight: the output dropped, the reason (between before and
    // after) reported; a file given up is only ended (Abandoned).
    TransformResult::Outcome Fail(Operation operation, const std::string& path, Output* output,
                                  const std::string& before = {}, const std::string& after = {},
                                  Shortage shortage = Shortage::OnDisk);
    // How the file in hand ended when a step did not finish it: Failed when a reason was told, NotPlaced when
    // the user (or a name that could not be taken) left a restored file unplaced.
    TransformResult::Outcome NotDone() const
    {
        return m_result.reason.empty() ? TransformResult::Outcome::NotPlaced : TransformResult::Outcome::Failed;
    }
    // The FileProblem of the file in hand, its reason kept in m_result (when it has none yet).
    void Report(Operation operation, const std::string& path, const std::string& reason);

    // Why source's name could not be removed afterwards (empty when it can), the folder asked once a group.
    std::string WhyNotRemovable(const Source& source);

    KeyRing& m_keys;
    SecureWipe& m_wipe;
    UserInterface& m_ui;
    platform::SecureBuffer m_chunk; // plain data passes through here, so it is locked and zeroed
    std::size_t m_chunkUsed = 0; // how far into m_chunk the file in hand has written
    std::vector<std::uint8_t> m_readAhead; // the head of the enciphered file in hand (no secret)
    platform::SecureBuffer m_tail; // the output's last partial page, plain when deciphering
    RunRestores m_restores; // this run's restored files
    TransformResult m_result; // the file in hand's: its steps keep the reason told and the names made
    platform::FolderCache m_folders;
    // Last, so that the group committed behind has ended before the rest goes.
    GroupCommit m_groups;
};

} // namespace quillock

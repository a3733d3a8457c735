#include "transform/FileTransform.h"

#include "primitives/KeyRing.h"
#include "transform/FileSource.h"
#include "transform/GaugeStepper.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "format/Format.h"
#include "format/LegacyHeader.h"
#include "platform/Files.h"
#include "platform/Random.h"
#include "platform/SecureMemory.h"
#include "platform/Status.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <functional>
#include <cstring>
#include <new>

namespace quillock {

namespace {
// Files move in chunks of several runs (small enough to stay in the processor's cache); the cipher still
// works in runs of 4096 bytes inside them. Writeback starts every few MiB so the final sync is short.
constexpr std::size_t ChunkSize = format::BodyUnit;
constexpr std::int64_t WritebackSize = std::int64_t(4) << 20;

// A failure that has already been decided to end the call with the error box.
struct Refused
{
    std::string reason;
};
// The user gave up the file in hand (between blocks, or during the strong format's key derivation).
using format::Abandoned;

// The folders a group's steps touched, each once however many of its files are in it.
void AddFolderOnce(std::vector<platform::Folder>& folders, const platform::Folder& folder)
{
    for (const platform::Folder& f : folders)
        if (f.SameHandle(folder))
            return;
    folders.push_back(folder);
}

std::string DamagedReason(const std::string& what)
{
    return "the enciphered file is damaged (changed, cut short or extended): " + what;
}

// The output as a stream. Writes start on page boundaries of the file: what does not fill a page waits for
// the next piece, and goes out with it in one call. Writeback starts every few MiB so the final sync is short.
class OutputSink : public format::Sink
{
public:
    // tail: locked memory of at least a page, the transform's own (so a run of small files allocates none).
    OutputSink(platform::File& file, platform::SecureBuffer& tail)
        : m_file(file)
        , m_tail(tail)
    {
    }
    ~OutputSink() override { m_tail.Clear(); }
    void Put(const std::uint8_t* data, std::size_t count) override
    {
        const std::size_t total = m_tailSize + count;
        if (total < Page) {
            std::memcpy(m_tail.Data() + m_tailSize, data, count);
            m_tailSize = total;
            return;
        }
        const std::size_t now = total - total % Page;
        m_file.Write(m_tail.Data(), m_tailSize, data, now - m_tailSize);
        const std::size_t rest = count - (now - m_tailSize);
        std::memcpy(m_tail.Data(), data + (now - m_tailSize), rest);
        m_tailSize = rest;
        m_written += std::int64_t(now);
        if (m_written - m_flushed >= WritebackSize) {
            m_file.StartWriteback(m_flushed, m_written - m_flushed);
            m_flushed = m_written;
        }
    }
    void Finish()
    {
        if (m_tailSize)
            m_file.Write(m_tail.Data(), m_tailSize);
        m_written += std::int64_t(m_tailSize);
        m_tailSize = 0;
        m_tail.Clear();
    }

    static constexpr std::size_t Page = 4096;

private:
    platform::File& m_file;
    platform::SecureBuffer& m_tail; // may hold plain bytes
    std::size_t m_tailSize = 0;
    std::int64_t m_written = 0;
    std::int64_t m_flushed = 0;
};
} // namespace

std::size_t GroupFilesWithin(std::size_t openFiles)
{
    constexpr std::size_t Reserve = 128;
    constexpr std::size_t Fewest = 8;
    return std::clamp(openFiles > Reserve ? (openFiles - Reserve) / 5 : 0, Fewest, GroupFiles);
}

FileTransform::FileTransform(KeyRing& keys, SecureWipe& wipe, UserInterface& ui)
    : m_keys(keys)
    , m_wipe(wipe)
    , m_ui(ui)
{
}

// --- The output in the making ---

FileTransform::Output::~Output()
{
    // Not committed: whatever ended the transform, nothing of it stays. Reached while an error unwinds, it
    // must not raise another.
    if (m_file.IsCommitted())
        return;
    try {
        Drop();
    } catch (...) {
        m_file.Discard();
    }
}

void FileTransform::Output::Create(SecureWipe& wipe, const Source& source, const std::string& sourcePath, bool plain)
{
    m_wipe = &wipe;
    m_shownName = FileNameOf(DecipherTempNameFor(sourcePath));
    m_plainBytes = plain ? 0 : -1;
    m_file = platform::PendingFile::Create(source.folder, m_shownName);
}

void FileTransform::Output::Drop()
{
    // Plain data is overwritten before the output goes; enciphered data is simply dropped. An output that
    // has no name cannot be left behind by a failed overwrite (a full disk): it vanishes when closed. A
    // named one is removed whatever the overwrite managed.
    if (m_plainBytes >= 0 && m_file.IsOpen() && m_wipe) {
        try {
            // Shown as any wipe is: the temporary output's name and the gauge's steps.
            m_wipe->WipeOutput(m_file, m_plainBytes, m_shownName);
        } catch (const platform::FileError&) {
        }
    }
    m_file.Discard();
}

// --- Errors: one place turns them into reasons, one reports them ---

std::string FileTransform::ReasonOfError(Shortage shortage, bool& abandoned)
{
    abandoned = false;
    try {
        throw;
    } catch (const platform::FileError& error) {
        return error.Reason();
    } catch (const Refused& refused) {
        return refused.reason;
    } catch (const format::Damaged& damaged) {
        // Nothing of a damaged file is restored or shown; the enciphered file stays as it is.
        return DamagedReason(damaged.what());
    } catch (const std::bad_alloc&) {
        return shortage == Shortage::ToShow ? "there is not enough memory to show it" : "there is not enough memory";
    } catch (const Abandoned&) {
        abandoned = true;
        return std::string();
    }
}

bool FileTransform::Fail(Operation operation, const std::string& path, Output* output, const std::string& before,
                         const std::string& after, Shortage shortage)
{
    bool abandoned = false;
    const std::string reason = ReasonOfError(shortage, abandoned);
    m_chunk.Clear();
    m_chunkUsed = 0;
    if (output)
        output->Drop();
    if (abandoned) {
        m_ui.FileWorkFinished();
        m_abandoned = true;
    } else {
        Report(&m_result, operation, path, before + reason + after);
    }
    return false;
}

void FileTransform::Report(TransformResult* result, Operation operation, const std::string& path,
                           const std::string& reason)
{
    if (result && result->reason.empty())
        result->reason = reason;
    m_ui.ShowFileError({ operation, path, reason });
}

// --- One file ---

TransformResult FileTransform::Encipher(const WorkItem& source, const EncipherOptions& options)
{
    return Transform(source, Direction::Encipher, options.source == SourceAfter::Kept, NamingContext::Default,
                     options);
}

TransformResult FileTransform::Decipher(const WorkItem& source, const DecipherOptions& options)
{
    return Transform(source, Direction::Decipher, options.source == SourceAfter::Kept, options.naming, {});
}

TransformResult FileTransform::Transform(const WorkItem& item, Direction direction, bool keepSource,
                                         NamingContext context, const EncipherOptions& encipher)
{
    m_result = TransformResult();
    m_abandoned = false;
    m_heldLast = false;
    const bool ok = Run(item, direction, keepSource, context, encipher);
    if (ok) {
        m_result.outcome = m_heldLast ? TransformResult::Outcome::Held : TransformResult::Outcome::Done;
        return m_result;
    }
    m_result.outputPath.clear();
    if (m_abandoned)
        m_result.outcome = TransformResult::Outcome::Abandoned;
    else if (m_result.outcome != TransformResult::Outcome::WrongKey) // a wrong key, told by the header, stands
        m_result.outcome = m_result.reason.empty() ? TransformResult::Outcome::NotPlaced
                                                   : TransformResult::Outcome::Failed;
    return m_result;
}

bool FileTransform::Run(const WorkItem& item, Direction direction, bool keepSource, NamingContext context,
                        const EncipherOptions& encipher)
{
    const bool enciphering = direction == Direction::Encipher;
    const Operation operation = enciphering ? Operation::Encryption : Operation::Decryption;
    // An encipher wipes its original unless told to keep it; a decipher deletes its enciphered file unless
    // told to keep it. Either needs write access, an exclusive lock and a folder that allows the removal.
    const bool removeSource = !keepSource;
    Source source;
    if (!Start(item, operation, removeSource, source))
        return false;
    const std::int64_t size = source.state.size;
    GaugeStepper gauge(m_ui, size);

    std::string outputPath;
    std::unique_ptr<format::Encoder> encoder;
    if (enciphering && !PrepareEncipher(source, removeSource, encipher, encoder, outputPath))
        return false;
    m_ui.ShowStatus(StatusField::Activity, source.name);

    Output output;
    Streamed streamed;
    const bool held = m_grouping && context == NamingContext::Default && size <= GroupFileBytes;
    // A held original is checked again, unchanged since it was opened, before its twin is named.
    const bool checkedBeforeNaming = held && enciphering && removeSource;
    if (!Stream(source, encoder.get(), removeSource, checkedBeforeNaming, output, gauge, streamed))
        return false;
    m_ui.FileWorkFinished();

    if (streamed.wrongKey) {
        output.Forget();
        m_result.outcome = TransformResult::Outcome::WrongKey;
        return false;
    }
    if (held) {
        Hold(source, outputPath, output, keepSource, !enciphering, streamed.originalName);
        return true;
    }
    if (enciphering)
        return FinishEncipher(source, outputPath, output, keepSource);
    return FinishDecipher(source, streamed.originalName, keepSource, context, output);
}

bool FileTransform::Start(const WorkItem& item, Operation operation, bool removeSource, Source& source)
{
    m_result.sourcePath = item.path;
    const std::string folderPath = FolderOf(item.path);
    try {
        source.folder
            = m_folders.Open(folderPath, item.trusted == std::string::npos ? folderPath.size() : item.trusted);
        source.name = FileNameOf(item.path);
        source.file = platform::File::OpenAt(source.folder, source.name,
                                             removeSource ? platform::Access::ReadWrite : platform::Access::Read,
                                             removeSource ? platform::Lock::Exclusive : platform::Lock::Shared);
        source.state = source.file.OpenedState();
        if (item.expectInode
            && (source.state.device != item.expectedDevice || source.state.inode != item.expectedInode))
            throw platform::FileError("Cannot open", item.path, 0,
                                      "another file now has its name, so it was left as it is");
        if (removeSource) {
            // Found out before anything is written: a source that could not be removed afterwards is refused.
            const std::string why = WhyNotRemovable(source);
            if (!why.empty())
                throw platform::FileError("Cannot remove", item.path, 0,
                                          (operation == Operation::Encryption ? "the original" : "the enciphered file")
                                              + std::string(" could not be removed afterwards: ") + why);
        }
    } catch (...) {
        return Fail(operation, item.path, nullptr);
    }
    m_ui.FileWorkStarted(source.state.size);
    return true;
}

std::string FileTransform::WhyNotRemovable(const Source& source)
{
    if (!m_grouping)
        return source.folder.WhyEntriesCannotBeRemoved(source.state.owner);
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

bool FileTransform::PrepareEncipher(const Source& source, bool removeSource, const EncipherOptions& options,
                                    std::unique_ptr<format::Encoder>& encoder, std::string& outputPath)
{
    const std::string& sourcePath = m_result.sourcePath;
    if (removeSource && source.state.links > 1) {
        Report(&m_result, Operation::Encryption, sourcePath,
               "it has " + std::to_string(source.state.links)
                   + " names (hard links); wiping it would destroy the other names' content too (keep the "
                     "original to encipher it)");
        return false;
    }
    encoder = format::NewEncoder(options.kind, m_keys, { options.cost, [this] { return m_ui.AbandonRequested(); } });
    const std::string why = encoder->WhyNot(
        { source.name, source.state.modified, source.state.mode & 07777, source.state.size });
    if (!why.empty()) {
        Report(&m_result, Operation::Encryption, sourcePath, why);
        return false;
    }
    // Taken or not, the name is made without replacing anything: a taken one gives way to the next free one.
    outputPath = EncipheredNameFor(sourcePath);
    return true;
}

bool FileTransform::Stream(Source& source, format::Encoder* encoder, bool removeSource, bool checkedBeforeNaming,
                           Output& output, GaugeStepper& gauge, Streamed& streamed)
{
    const format::FileFacts facts { source.name, source.state.modified, source.state.mode & 07777, source.state.size };
    format::FileFacts restored;
    bool carriesTimes = false;
    try {
        // The kernel's own read-ahead covers a small file whole; the advice pays only for a large one.
        if (source.state.size > GroupFileBytes)
            source.file.AdviseSequential();
        output.Create(m_wipe, source, m_result.sourcePath, encoder == nullptr);
        FileSource in(source.file);
        if (m_tail.Size() == 0)
            m_tail = platform::SecureBuffer(OutputSink::Page);
        OutputSink sink(output.file(), m_tail);
        // An encoder may still be writing to the sink when the stream is given up: it stops before the sink goes.
        struct CancelAtExit
        {
            format::Encoder* encoder;
            ~CancelAtExit()
            {
                if (encoder)
                    encoder->Cancel();
            }
        } cancelAtExit { encoder };
        if (m_chunk.Size() == 0)
            m_chunk = platform::SecureBuffer(ChunkSize);
        if (encoder)
            Encode(*encoder, facts, in, sink, output, gauge);
        else {
            // A small enciphered file comes in one read: its signature, its header and its body.
            in.ReadAhead(m_readAhead, std::size_t(std::min<std::int64_t>(source.state.size, ChunkSize)));
            streamed.wrongKey = !Decode(source, in, sink, output, gauge, streamed, restored, carriesTimes);
        }
        // Given up after the last block, or during the key's derivation of a file without a body: still
        // nothing is placed.
        if (m_ui.AbandonRequested())
            throw Abandoned {};
        sink.Finish();
        // Only what a file put there holds its bytes: a small file's chunk is zeroed as far as it reached.
        platform::SecureZero(m_chunk.Data(), m_chunkUsed);
        m_chunkUsed = 0;
        // What was read must be the file's whole present content, or the source may not go (a held original's
        // size and times are checked with its group, before anything is named).
        if (!streamed.wrongKey && removeSource
            && (in.Total() != source.state.size
                || (!checkedBeforeNaming && !source.file.State().SameContent(source.state))))
            throw Refused { "it changed while it was read, so it was kept and nothing was written" };
        // A stored mode came from elsewhere: the user's mask limits it as it would any new file of theirs.
        output.file().SetMode(carriesTimes ? restored.mode & 0777 & ~platform::CreationMask()
                                           : source.state.mode & 07777);
        output.file().SetModified(carriesTimes ? restored.modified : source.state.modified);
    } catch (...) {
        return Fail(encoder ? Operation::Encryption : Operation::Decryption, m_result.sourcePath, &output);
    }
    return true;
}

void FileTransform::Encode(format::Encoder& encoder, const format::FileFacts& facts, format::Source& in,
                           format::Sink& sink, Output& output, GaugeStepper& gauge)
{
    std::uint8_t* buffer = m_chunk.Data();
    encoder.Begin(facts, sink);
    for (;;) {
        const std::size_t n = in.Get(buffer, ChunkSize);
        if (n == 0)
            break;
        m_chunkUsed = std::max(m_chunkUsed, n);
        encoder.Write(buffer, n, sink);
        output.Wrote(n);
        gauge.Written(n);
        if (n < ChunkSize)
            break;
        if (m_ui.AbandonRequested())
            throw Abandoned {};
    }
    encoder.End(sink);
}

bool FileTransform::Decode(Source& source, FileSource& in, format::Sink& sink, Output& output,
                           GaugeStepper& gauge, Streamed& streamed, format::FileFacts& restored, bool& carriesTimes)
{
    std::unique_ptr<format::Decoder> decoder = OpenDecoder(source, in, streamed.originalName);
    if (!decoder)
        return false;
    restored = decoder->Facts();
    carriesTimes = decoder->CarriesTimes();
    std::uint8_t* buffer = m_chunk.Data();
    for (;;) {
        const std::size_t n = decoder->Read(in, buffer, ChunkSize);
        if (n == 0)
            break;
        m_chunkUsed = std::max(m_chunkUsed, n);
        sink.Put(buffer, n);
        output.Wrote(n);
        gauge.Written(n);
        if (m_ui.AbandonRequested())
            throw Abandoned {};
    }
    return true;
}

std::unique_ptr<format::Decoder> FileTransform::OpenDecoder(Source& source, FileSource& in,
                                                            std::string& originalName)
{
    // The format is told by the first bytes; the decoder then reads the file from its start.
    std::uint8_t first[format::SniffSize];
    const std::size_t n = in.Peek(first, sizeof first);
    std::unique_ptr<format::Decoder> decoder
        = format::NewDecoder(format::Sniff(first, n), m_keys, [this] { return m_ui.AbandonRequested(); });
    std::string reason;
    switch (decoder->Begin(in, source.state.size, reason)) {
    case format::HeaderStatus::Ok:
        break;
    case format::HeaderStatus::WrongKey:
        return nullptr;
    case format::HeaderStatus::Damaged:
        throw format::Damaged(reason);
    }
    originalName = decoder->Facts().name;
    // The name comes from a file anyone can craft: it must stay a plain name in this folder.
    if (!IsSafeOriginalName(originalName))
        throw Refused { "the name it carries is not a plain file name" };
    return decoder;
}

void FileTransform::Hold(Source& source, const std::string& outputPath, Output& output, bool keepSource,
                         bool deciphering, const std::string& originalName)
{
    Held held;
    held.sourcePath = m_result.sourcePath;
    held.outputPath = outputPath;
    held.keepSource = keepSource;
    held.deciphering = deciphering;
    held.originalName = originalName;
    held.result.sourcePath = m_result.sourcePath;
    held.output = std::move(output);
    m_heldBytes += source.state.size;
    held.source = std::move(source);
    m_held.push_back(std::move(held));
    m_heldLast = true;
}

bool FileTransform::FinishEncipher(Source& source, std::string outputPath, Output& output, bool keepSource)
{
    const std::string& sourcePath = m_result.sourcePath;
    int err = 0;
    try {
        // The name was free a moment ago; if another file took it meanwhile, take the next free one.
        for (int attempt = 0; (err = output.file().Commit(outputPath).Error()) != 0; ++attempt) {
            if (err != EEXIST || attempt >= 100) {
                output.Drop();
                Report(&m_result, Operation::Encryption, sourcePath,
                       "cannot name the enciphered file: " + platform::ErrorReason(err));
                return false;
            }
            outputPath = UniqueFileName(outputPath);
        }
    } catch (...) {
        // Not durable: whatever was made, the original stays.
        return Fail(Operation::Encryption, sourcePath, &output, {}, "; the original was kept");
    }
    try {
        output.file().Close();
    } catch (const platform::FileError&) {
        // Already synced and named; a late close error cannot lose the data.
    }
    m_result.outputPath = outputPath;
    // Only now, with the enciphered twin durable under its final name, may the original go, and only the
    // very file that was read, unchanged since.
    if (!keepSource) {
        try {
            m_wipe.WipeOpened(source.folder, source.name, source.file, &source.state);
        } catch (...) {
            return Fail(Operation::Encryption, sourcePath, nullptr,
                        "enciphered as " + FileNameOf(outputPath) + ", but the original was not wiped: ");
        }
    }
    return true;
}

bool FileTransform::FinishDecipher(Source& source, const std::string& originalName, bool keepSource,
                                   NamingContext context, Output& output)
{
    // A group committed behind may have restored files this one must not replace: it is finished first.
    JoinBehind();
    const std::string& sourcePath = m_result.sourcePath;
    const bool viewer = context == NamingContext::ViewerPage;
    std::string restoredPath = RestoredPathFor(sourcePath, originalName, viewer);
    m_result.originalPath = FolderOf(sourcePath) + originalName;
    if (context != NamingContext::Default && restoredPath == sourcePath) {
        // The copy would take the enciphered file's own name, and the copy may be wiped after use: the
        // enciphered file would be lost. The copy is not placed.
        m_ui.ShowInformation("I can't rename " + FileNameOf(restoredPath), HelpContextMessages);
        output.Drop();
        return false;
    }
    try {
        if (viewer && source.folder.Exists(FileNameOf(restoredPath)))
            m_wipe.WipeFile(restoredPath);
        if (!PlaceRestored(source, restoredPath, output))
            return false;
    } catch (...) {
        // Not placed, or placed but not durable: the enciphered file stays either way.
        return Fail(Operation::Decryption, sourcePath, &output, {}, "; the enciphered file was kept");
    }
    m_result.outputPath = restoredPath;
    try {
        const platform::FileState made = output.file().State();
        if (m_inRun)
            m_produced.insert({ made.device, made.inode });
        output.file().Close();
    } catch (const platform::FileError&) {
    }
    // The restored file is durable under its name; the enciphered copy may go (unless the restored file
    // took the enciphered file's own name, when the enciphered copy is already gone).
    if (!keepSource && restoredPath != sourcePath)
        RemoveEnciphered(source, sourcePath, &m_result);
    return true;
}

bool FileTransform::PlaceRestored(Source& source, std::string& restoredPath, Output& output)
{
    const std::string restoredName = FileNameOf(restoredPath);
    platform::PendingFile& file = output.file();
    int err = 0;
    if ((err = file.Commit(restoredPath).Error()) == 0)
        return true;
    if (err == EEXIST) {
        const auto existing = source.folder.Stat(restoredName);
        if (existing && m_produced.count({ existing->device, existing->inode })) {
            // This run restored that file itself a moment ago: it is never replaced; the next free name is.
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                restoredPath = UniqueFileName(restoredPath);
                if ((err = file.Commit(restoredPath).Error()) == 0)
                    return true;
            }
        } else {
            if (m_ui.AskQuestion(restoredName + " exists. Replace?") != AnswerYes) {
                output.Drop();
                return false;
            }
            if ((err = file.CommitReplacing(restoredPath).Error()) == 0)
                return true;
        }
    }
    m_ui.ShowInformation("I can't rename " + FileNameOf(restoredPath), HelpContextMessages);
    output.Drop();
    return false;
}

void FileTransform::RemoveEnciphered(Source& source, const std::string& sourcePath, TransformResult* result)
{
    std::string refusal = WhyEncipheredNotRemoved(source);
    if (refusal.empty()) {
        // Durable before the file counts as done: an enciphered file whose deletion is lost comes back beside its
        // restored twin.
        try {
            source.folder.Sync();
        } catch (const platform::FileError& error) {
            refusal = NotRemovedDurably(true, error.Reason());
        }
    }
    if (!refusal.empty())
        Report(result, Operation::Decryption, sourcePath, refusal);
}

std::string FileTransform::WhyEncipheredNotRemoved(const Source& source)
{
    // Only the very file that was read, unchanged.
    const auto named = source.folder.Stat(source.name);
    int err = 0;
    if (!named || !named->SameContent(source.state))
        return "restored, but its name now holds another file or it changed, so it was not deleted";
    if ((err = source.folder.Remove(source.name).Error()) != 0)
        return "restored, but the enciphered file could not be deleted: " + platform::ErrorReason(err);
    return std::string();
}

// --- Into memory ---

PlainInMemory FileTransform::DecipherToMemory(const WorkItem& item)
{
    return DecipherIntoMemory(item, std::numeric_limits<std::int64_t>::max());
}

PlainInMemory FileTransform::DecipherHead(const WorkItem& item)
{
    return DecipherIntoMemory(item, std::int64_t(format::BodyUnit));
}

PlainInMemory FileTransform::DecipherIntoMemory(const WorkItem& item, std::int64_t limit)
{
    PlainInMemory memory;
    m_result = TransformResult();
    m_abandoned = false;
    Source source;
    // Only read: a read-only enciphered file on a read-only medium can still be viewed.
    if (!Start(item, Operation::Decryption, false, source)) {
        memory.result = m_result;
        return memory;
    }
    GaugeStepper gauge(m_ui, source.state.size);
    m_ui.ShowStatus(StatusField::Activity, source.name);

    std::string originalName;
    bool wrongKey = false;
    try {
        FileSource in(source.file);
        if (std::unique_ptr<format::Decoder> decoder = OpenDecoder(source, in, originalName))
            ReadIntoMemory(*decoder, in, memory, gauge, limit);
        else
            wrongKey = true;
        source.file.Close();
    } catch (...) {
        memory.plain = platform::SecureBuffer();
        memory.size = 0;
        Fail(Operation::Decryption, item.path, nullptr, {}, {}, Shortage::ToShow);
        m_result.outcome = m_abandoned ? TransformResult::Outcome::Abandoned : TransformResult::Outcome::Failed;
        memory.result = m_result;
        return memory;
    }
    m_ui.FileWorkFinished();
    if (wrongKey) {
        m_result.outcome = TransformResult::Outcome::WrongKey;
    } else {
        m_result.originalPath = FolderOf(item.path) + originalName;
        m_result.outcome = TransformResult::Outcome::Done;
    }
    memory.result = m_result;
    return memory;
}

void FileTransform::ReadIntoMemory(format::Decoder& decoder, format::Source& in, PlainInMemory& memory,
                                   GaugeStepper& gauge, std::int64_t limit)
{
    // The key's derivation may have taken long: a user who gave up meanwhile gets nothing deciphered.
    if (m_ui.AbandonRequested())
        throw Abandoned {};
    const bool headOnly = decoder.Facts().size > limit;
    const std::int64_t body = headOnly ? limit : decoder.Facts().size;
    // Refused before anything is allocated: a huge or sparse file must never exhaust memory.
    if (body > MaxBodyInMemory || std::uint64_t(body) > platform::PhysicalMemory() / 2)
        throw Refused { "it is too large to be shown (" + std::to_string(body >> 20) + " MiB)" };
    memory.plain = platform::SecureBuffer(std::size_t(body));
    for (;;) {
        const std::size_t room = std::size_t(body) - memory.size;
        const std::size_t n = decoder.Read(in, memory.plain.Data() + memory.size, std::min(ChunkSize, room));
        if (n == 0)
            break;
        memory.size += n;
        gauge.Written(n);
        if (m_ui.AbandonRequested())
            throw Abandoned {};
        if (memory.size == std::size_t(body)) {
            if (headOnly)
                break;
            // Whatever follows the body makes the file damaged (a strong file checks its end).
            std::uint8_t extra[16];
            if (decoder.Read(in, extra, sizeof extra) != 0)
                throw format::Damaged("it goes on after its end");
            break;
        }
    }
}

// --- Groups ---

void FileTransform::SetGrouping(bool on)
{
    m_grouping = on;
    m_removalRules.clear();
    if (!on) {
        m_held.clear();
        m_heldBytes = 0;
    }
}

void FileTransform::FailHeld(Held& held, const std::string& reason)
{
    // As with a single file: a named twin stays; a restored output's plain bytes are overwritten first (shown as
    // a wipe is, so on the run's thread).
    if (held.deciphering && m_tells)
        Tell([output = std::make_shared<Output>(std::move(held.output))] { output->Drop(); });
    else if (held.deciphering)
        held.output.Drop();
    else
        held.output.Forget();
    held.result.outcome = TransformResult::Outcome::Failed;
    held.result.reason = reason;
    held.result.outputPath.clear();
    const Operation operation = held.deciphering ? Operation::Decryption : Operation::Encryption;
    Tell([this, operation, path = held.sourcePath, reason] { Report(nullptr, operation, path, reason); });
}

void FileTransform::Tell(std::function<void()> tell)
{
    if (m_tells)
        m_tells->push_back(std::move(tell));
    else
        tell();
}

FileTransform::Group FileTransform::TakeHeld()
{
    Group group = std::move(m_held);
    m_held.clear();
    m_heldBytes = 0;
    m_removalRules.clear();
    for (Held& h : group)
        h.result.outcome = TransformResult::Outcome::Held;
    return group;
}

std::vector<TransformResult> FileTransform::CommitGroup()
{
    std::vector<TransformResult> results = FinishGroupBehind();
    for (TransformResult& result : CommitSteps(TakeHeld()))
        results.push_back(std::move(result));
    return results;
}

std::vector<TransformResult> FileTransform::CommitGroupBehind()
{
    std::vector<TransformResult> before = FinishGroupBehind();
    // The group goes to the task whole; the files are told of when the caller finishes it.
    auto group = std::make_shared<Group>(TakeHeld());
    m_behindRunning = true;
    m_behind.Run([this, group] {
        m_tells = &m_behindTells;
        try {
            m_behindResults = CommitSteps(std::move(*group));
        } catch (...) {
            m_tells = nullptr;
            throw;
        }
        m_tells = nullptr;
    });
    return before;
}

std::vector<TransformResult> FileTransform::FinishGroupBehind()
{
    JoinBehind();
    std::vector<TransformResult> results = std::move(m_behindResults);
    m_behindResults.clear();
    return results;
}

void FileTransform::JoinBehind()
{
    if (!m_behindRunning)
        return;
    m_behindRunning = false;
    std::exception_ptr failure;
    try {
        m_behind.Wait();
    } catch (...) {
        failure = std::current_exception();
    }
    // What the commit would have told as it went, told now, in its order.
    std::vector<std::function<void()>> tells = std::move(m_behindTells);
    m_behindTells.clear();
    for (const std::function<void()>& tell : tells)
        tell();
    for (const auto& made : m_behindProduced)
        m_produced.insert(made);
    m_behindProduced.clear();
    Group rest = std::move(m_behindRest);
    m_behindRest.clear();
    if (failure)
        std::rethrow_exception(failure);
    // Files whose restored names were taken, and those after them: named here, the user asked as for any group.
    for (TransformResult& result : CommitSteps(std::move(rest)))
        m_behindResults.push_back(std::move(result));
}

std::size_t FileTransform::DropHeld()
{
    const std::size_t count = m_held.size();
    m_held.clear();
    m_heldBytes = 0;
    m_removalRules.clear();
    return count;
}

std::vector<TransformResult> FileTransform::CommitSteps(Group group)
{
    MakeOutputsDurable(group);
    std::size_t deferFrom = group.size();
    const std::vector<platform::Folder> folders = NameOutputs(group, deferFrom);
    if (deferFrom < group.size()) {
        for (std::size_t i = deferFrom; i < group.size(); ++i)
            m_behindRest.push_back(std::move(group[i]));
        group.erase(group.begin() + std::ptrdiff_t(deferFrom), group.end());
    }
    SyncFolders(group, folders);
    CloseOutputs(group);
    RemoveEncipheredFiles(group);
    OverwriteOriginals(group);
    RemoveOriginals(group);
    SyncRemovals(group);

    std::vector<TransformResult> results;
    results.reserve(group.size());
    std::vector<platform::File> removed;
    for (Held& h : group) {
        if (Pending(h))
            h.result.outcome = TransformResult::Outcome::Done;
        // A source that was to go: its last close frees it, which need not hold up the next group. A kept one is
        // closed (and unlocked) at once.
        if (h.result.outcome == TransformResult::Outcome::Done && !h.keepSource)
            removed.push_back(std::move(h.source.file));
        results.push_back(std::move(h.result));
    }
    m_retired.Retire(std::move(removed));
    return results;
}

void FileTransform::SyncGroup(Group& group, bool wiping, const std::function<void(Held&)>& syncOne,
                              const std::function<std::string(const Held&, const std::string&)>& failure)
{
    const auto inPhase = [&](const Held& h) { return wiping ? WipesItsSource(h) : Pending(h); };
    const auto fail = [&](Held& h) {
        bool abandoned = false;
        FailHeld(h, failure(h, ReasonOfError(Shortage::OnDisk, abandoned)));
    };
    // Each file system the group is on, and whether one sync of it covers its files (asked once a group).
    std::vector<std::pair<std::uint64_t, bool>> devices;
    const auto wholeSystem = [&](const Held& h) {
        for (const auto& [device, whole] : devices)
            if (device == h.source.state.device)
                return whole;
        devices.emplace_back(h.source.state.device, platform::FileSystemSyncReportsErrors(h.source.folder));
        return devices.back().second;
    };
    std::vector<Held*> each;
    for (Held& h : group)
        if (inPhase(h) && !wholeSystem(h))
            each.push_back(&h);
    // Synced file by file: the writes go to the disk together; each sync then waits for little more than its own
    // file.
    for (Held* h : each)
        (wiping ? static_cast<platform::File&>(h->source.file) : h->output.file()).StartWriteback(0, 0);
    for (Held* h : each) {
        try {
            syncOne(*h);
        } catch (const platform::FileError&) {
            fail(*h);
        }
    }
    for (const auto& [device, whole] : devices) {
        if (!whole)
            continue;
        const auto on = [&, device = device](const Held& h) { return inPhase(h) && h.source.state.device == device; };
        const auto first = std::find_if(group.begin(), group.end(), on);
        if (first == group.end())
            continue;
        try {
            platform::SyncFileSystem(first->source.folder);
        } catch (const platform::FileError&) {
            for (Held& h : group)
                if (on(h))
                    fail(h);
        }
    }
}

namespace {
// A group's output not made durable: whatever was made, the source stays.
std::string KeptAfter(bool deciphering, const std::string& reason)
{
    return reason + (deciphering ? "; the enciphered file was kept" : "; the original was kept");
}
std::string NotWiped(const std::string& outputPath, const std::string& reason)
{
    return "enciphered as " + FileNameOf(outputPath) + ", but the original was not wiped: " + reason;
}
} // namespace

void FileTransform::MakeOutputsDurable(Group& group)
{
    SyncGroup(
        group, false, [](Held& h) { h.output.file().Sync(); },
        [](const Held& h, const std::string& reason) { return KeptAfter(h.deciphering, reason); });
}

std::vector<platform::Folder> FileTransform::NameOutputs(Group& group, std::size_t& deferFrom)
{
    deferFrom = group.size();
    // Named only if the original is still the file read, unchanged since: one that changed or was replaced
    // while its group waited is kept, and its output dropped.
    std::vector<platform::Folder> folders;
    const std::vector<std::string> refusals = CheckSourcesAtOnce(group);
    // A stop answered while a restored name was asked about gives up the rest of the group, as it would the
    // files after a single one: their outputs dropped (overwritten first), their enciphered files untouched.
    bool givenUp = false;
    for (std::size_t i = 0; i < group.size(); ++i) {
        Held& h = group[i];
        if (!Pending(h))
            continue;
        if (givenUp) {
            h.output.Drop();
            h.result.outcome = TransformResult::Outcome::Abandoned;
        } else if (h.deciphering) {
            bool asked = false;
            if (NameRestored(h, asked))
                AddFolderOnce(folders, h.source.folder);
            if (asked && m_tells) {
                // Its name was taken: it and the files after it wait for the run's thread, where the user may
                // be asked (and a stop then leaves the rest).
                deferFrom = i;
                break;
            }
            givenUp = asked && m_ui.StopRequested();
        } else if (!refusals[i].empty()) {
            FailHeld(h, refusals[i]);
        } else if (NameEnciphered(h)) {
            AddFolderOnce(folders, h.source.folder);
        }
    }
    return folders;
}

std::vector<std::string> FileTransform::CheckSourcesAtOnce(Group& group)
{
    // The checks only: the names are then given one by one, in order, since each link waits for the folder's
    // lock anyway, and a name two files chose goes to the first.
    std::vector<std::string> refusals(group.size());
    ForEachAtOnce(
        group, [](const Held& h) { return Pending(h) && !h.deciphering && !h.keepSource; },
        [&](std::size_t i, Held& h) { refusals[i] = WhyNotTheFileRead(h); });
    return refusals;
}

std::string FileTransform::WhyNotTheFileRead(const Held& h)
{
    try {
        const auto named = h.source.folder.Stat(h.source.name);
        if (!named || !named->SameInode(h.source.state))
            return "its name now holds another file, so it was kept and nothing was written";
        if (!h.source.file.State().SameContent(h.source.state))
            return "it changed while it was read, so it was kept and nothing was written";
    } catch (const platform::FileError&) {
        bool abandoned = false;
        return KeptAfter(false, ReasonOfError(Shortage::OnDisk, abandoned));
    }
    return std::string();
}

bool FileTransform::NameEnciphered(Held& h)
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
    } catch (const platform::FileError&) {
        bool abandoned = false;
        FailHeld(h, KeptAfter(false, ReasonOfError(Shortage::OnDisk, abandoned)));
        return false;
    }
    if (!named) {
        FailHeld(h, "cannot name the enciphered file: " + platform::ErrorReason(err));
        return false;
    }
    h.result.outputPath = h.outputPath;
    return true;
}

bool FileTransform::NameRestored(Held& h, bool& asked)
{
    std::string restoredPath = RestoredPathFor(h.sourcePath, h.originalName, false);
    h.result.originalPath = FolderOf(h.sourcePath) + h.originalName;
    int err = 0;
    bool named = false;
    bool synced = false; // the folder too, by the path of one file
    try {
        named = (err = h.output.file().NameSynced(restoredPath).Error()) == 0;
        if (!named && m_tells) {
            // Committed behind the run: no question can be asked here; the run's thread takes it from here.
            asked = true;
            return false;
        }
        if (!named) {
            // The name is taken (or could not be made): the questions and retries of a single file, which
            // sync the folder themselves.
            asked = true;
            named = PlaceRestored(h.source, restoredPath, h.output);
            synced = named;
        }
    } catch (const platform::FileError&) {
        bool abandoned = false;
        FailHeld(h, KeptAfter(true, ReasonOfError(Shortage::OnDisk, abandoned)));
        return false;
    }
    if (!named) {
        h.result.outcome = TransformResult::Outcome::NotPlaced; // told already, and dropped
        return false;
    }
    h.outputPath = restoredPath;
    h.result.outputPath = restoredPath;
    try {
        // Known at once: a later file of the same group never replaces it.
        const platform::FileState made = h.output.file().State();
        if (m_inRun && m_tells)
            m_behindProduced.push_back({ made.device, made.inode }); // known to the run once the group is finished
        else if (m_inRun)
            m_produced.insert({ made.device, made.inode });
    } catch (const platform::FileError&) {
    }
    return !synced;
}

void FileTransform::SyncEachFolder(const std::vector<platform::Folder>& folders,
                                   const std::function<void(const platform::Folder&, const std::string&)>& failed)
{
    for (const platform::Folder& folder : folders) {
        try {
            folder.Sync();
        } catch (const platform::FileError&) {
            bool abandoned = false;
            failed(folder, ReasonOfError(Shortage::OnDisk, abandoned));
        }
    }
}

void FileTransform::SyncFolders(Group& group, const std::vector<platform::Folder>& folders)
{
    // The names made durable, one sync a folder; a folder that cannot be synced keeps its originals.
    SyncEachFolder(folders, [&](const platform::Folder& folder, const std::string& reason) {
        for (Held& h : group)
            if (Pending(h) && h.source.folder.SameHandle(folder))
                FailHeld(h, KeptAfter(h.deciphering, reason));
    });
}

template<class InStep, class Work> void FileTransform::ForEachAtOnce(Group& group, const InStep& inStep, const Work& work)
{
    // Only the files the step is for, so that a step with none wakes no thread.
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < group.size(); ++i)
        if (inStep(group[i]))
            files.push_back(i);
    m_groupWorkers.For(files.size(), [&](std::size_t k) { work(files[k], group[files[k]]); });
}

void FileTransform::CloseOutputs(Group& group)
{
    ForEachAtOnce(group, Pending, [](std::size_t, Held& h) {
        try {
            h.output.file().Close();
        } catch (const platform::FileError&) {
            // Already synced and named; a late close error cannot lose the data.
        }
    });
}

void FileTransform::RemoveEncipheredFiles(Group& group)
{
    // A restored file durable under its name: its enciphered file may go (unless the restored file took its
    // name). Only the very file that was read, unchanged; the removals run at once, each told in the group's
    // order.
    std::vector<std::string> refusals(group.size());
    ForEachAtOnce(
        group,
        [](const Held& h) { return Pending(h) && h.deciphering && !h.keepSource && h.outputPath != h.sourcePath; },
        [&](std::size_t i, Held& h) {
            refusals[i] = WhyEncipheredNotRemoved(h.source);
            h.removed = refusals[i].empty();
        });
    for (std::size_t i = 0; i < group.size(); ++i)
        if (!refusals[i].empty())
            Tell([this, path = group[i].sourcePath, refusal = refusals[i]] {
                Report(nullptr, Operation::Decryption, path, refusal);
            });
}

void FileTransform::OverwriteOriginals(Group& group)
{
    // Only now, each enciphered twin durable under its final name, may the originals go: each the very
    // file that was read, unchanged since, overwritten in place; the overwrites made durable together. They
    // run at once on the group's threads; each file's wipe is told afterwards, in the group's order.
    std::vector<SecureWipe::QuietOverwrite> done(group.size());
    std::vector<std::string> failures(group.size());
    ForEachAtOnce(group, WipesItsSource, [&](std::size_t i, Held& h) {
        try {
            SecureWipe::OverwriteQuietly(h.source.folder, h.source.name, h.source.file, h.source.state, done[i]);
        } catch (const platform::FileError&) {
            bool abandoned = false;
            failures[i] = ReasonOfError(Shortage::OnDisk, abandoned);
        }
    });
    for (std::size_t i = 0; i < group.size(); ++i) {
        Held& h = group[i];
        if (!WipesItsSource(h))
            continue;
        if (done[i].begun)
            Tell([this, name = h.source.name, size = done[i].state.size, written = done[i].written] {
                m_wipe.TellOverwritten(name, size, written);
            });
        if (!failures[i].empty()) {
            FailHeld(h, NotWiped(h.outputPath, failures[i]));
            continue;
        }
        h.overwritten = done[i].state;
        Tell([this] { m_ui.FileWorkFinished(); });
    }
    SyncGroup(
        group, true, [](Held& h) { h.source.file.SyncData(); },
        [](const Held& h, const std::string& reason) { return NotWiped(h.outputPath, reason); });
}

void FileTransform::RemoveOriginals(Group& group)
{
    // Then each overwritten original renamed and deleted, at once; each told in the group's order.
    enum class Removal { None, Renamed, NotRenamed, Failed };
    std::vector<Removal> removal(group.size(), Removal::None);
    std::vector<std::string> failures(group.size());
    ForEachAtOnce(group, WipesItsSource, [&](std::size_t i, Held& h) {
        try {
            removal[i] = SecureWipe::RemoveOverwrittenQuietly(h.source.folder, h.source.name, h.overwritten)
                ? Removal::Renamed
                : Removal::NotRenamed;
            h.removed = true;
        } catch (const platform::FileError&) {
            bool abandoned = false;
            failures[i] = ReasonOfError(Shortage::OnDisk, abandoned);
            removal[i] = Removal::Failed;
        }
    });
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (removal[i] == Removal::NotRenamed)
            Tell([this, name = group[i].source.name] { m_wipe.TellNotRenamed(name); });
        else if (removal[i] == Removal::Failed)
            FailHeld(group[i], NotWiped(group[i].outputPath, failures[i]));
    }
}

void FileTransform::SyncRemovals(Group& group)
{
    // The removals made durable, one sync a folder, before the group's files count as done: a name removed but
    // not synced may come back after a power cut (a wiped original's, or an enciphered file's beside its restored
    // twin).
    std::vector<platform::Folder> folders;
    for (const Held& h : group)
        if (h.removed)
            AddFolderOnce(folders, h.source.folder);
    SyncEachFolder(folders, [&](const platform::Folder& folder, const std::string& reason) {
        for (Held& h : group) {
            if (!h.removed || !h.source.folder.SameHandle(folder))
                continue;
            if (h.deciphering) {
                // The restored file is durable under its name, and stays; only the enciphered file may come back.
                Tell([this, path = h.sourcePath, reason] {
                    Report(nullptr, Operation::Decryption, path, NotRemovedDurably(true, reason));
                });
            } else {
                FailHeld(h, "enciphered as " + FileNameOf(h.outputPath) + ", " + NotRemovedDurably(false, reason));
            }
        }
    });
}

std::string FileTransform::NotRemovedDurably(bool enciphered, const std::string& reason)
{
    return std::string(enciphered ? "restored, but the deletion of the enciphered file" : "but the wipe of the original")
        + " could not be made durable, so its name may come back: " + reason;
}

} // namespace quillock

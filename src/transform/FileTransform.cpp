#include "transform/FileTransform.h"

#include "primitives/KeyRing.h"
#include "transform/FileSource.h"
#include "transform/GaugeStepper.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "format/Format.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/SecureMemory.h"
#include "platform/Status.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstring>
#include <new>
#include <optional>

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

FileTransform::FileTransform(KeyRing& keys, SecureWipe& wipe, UserInterface& ui)
    : m_keys(keys)
    , m_wipe(wipe)
    , m_ui(ui)
    , m_restores(ui)
    , m_groups(wipe, ui, m_restores)
{
}

// --- Errors: one place turns them into reasons, one reports them ---

std::optional<std::string> FileTransform::ReasonOfError(Shortage shortage)
{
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
        return std::nullopt;
    }
}

TransformResult::Outcome FileTransform::Fail(Operation operation, const std::string& path, Output* output,
                                             const std::string& before, const std::string& after, Shortage shortage)
{
    const std::optional<std::string> reason = ReasonOfError(shortage);
    m_chunk.Clear();
    m_chunkUsed = 0;
    if (output)
        output->Drop();
    if (!reason) {
        m_ui.FileWorkFinished();
        return TransformResult::Outcome::Abandoned;
    }
    Report(operation, path, before + *reason + after);
    return NotDone();
}

void FileTransform::Report(Operation operation, const std::string& path, const std::string& reason)
{
    if (m_result.reason.empty())
        m_result.reason = reason;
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
    m_result.sourcePath = item.path;
    m_result.outcome = Run(item, direction, keepSource, context, encipher);
    if (m_result.outcome != TransformResult::Outcome::Done && m_result.outcome != TransformResult::Outcome::Held)
        m_result.outputPath.clear();
    return m_result;
}

TransformResult::Outcome FileTransform::Run(const WorkItem& item, Direction direction, bool keepSource,
                                            NamingContext context, const EncipherOptions& encipher)
{
    const bool enciphering = direction == Direction::Encipher;
    const Operation operation = enciphering ? Operation::Encryption : Operation::Decryption;
    // An encipher wipes its original unless told to keep it; a decipher deletes its enciphered file unless
    // told to keep it. Either needs write access, an exclusive lock and a folder that allows the removal.
    const bool removeSource = !keepSource;
    std::optional<Source> opened = Start(item, operation, removeSource);
    if (!opened)
        return NotDone();
    Source& source = *opened;
    const std::int64_t size = source.state.size;
    GaugeStepper gauge(m_ui, size);

    std::string outputPath;
    std::unique_ptr<format::Encoder> encoder;
    if (enciphering && !PrepareEncipher(source, removeSource, encipher, encoder, outputPath))
        return NotDone();
    m_ui.ShowStatus(StatusField::Activity, source.name);

    Output output;
    const bool held = m_groups.Grouping() && context == NamingContext::Default && size <= GroupFileBytes;
    // A held original is checked again, unchanged since it was opened, before its twin is named.
    const bool checkedBeforeNaming = held && enciphering && removeSource;
    const Streamed streamed = Stream(source, encoder.get(), removeSource, checkedBeforeNaming, output, gauge);
    if (streamed.ended)
        return *streamed.ended;
    m_ui.FileWorkFinished();

    if (streamed.wrongKey) {
        output.Forget();
        return TransformResult::Outcome::WrongKey;
    }
    if (held) {
        Hold(source, outputPath, output, keepSource, !enciphering, streamed.originalName);
        return TransformResult::Outcome::Held;
    }
    if (enciphering)
        return FinishEncipher(source, outputPath, output, keepSource);
    return FinishDecipher(source, streamed.originalName, keepSource, context, output);
}

std::optional<FileTransform::Source> FileTransform::Start(const WorkItem& item, Operation operation,
                                                          bool removeSource)
{
    Source source;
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
        Fail(operation, item.path, nullptr);
        return std::nullopt;
    }
    m_ui.FileWorkStarted(source.state.size);
    return source;
}

std::string FileTransform::WhyNotRemovable(const Source& source)
{
    return m_groups.Grouping() ? m_groups.WhyNotRemovable(source)
                               : source.folder.WhyEntriesCannotBeRemoved(source.state.owner);
}

bool FileTransform::PrepareEncipher(const Source& source, bool removeSource, const EncipherOptions& options,
                                    std::unique_ptr<format::Encoder>& encoder, std::string& outputPath)
{
    const std::string& sourcePath = m_result.sourcePath;
    if (removeSource && source.state.links > 1) {
        Report(Operation::Encryption, sourcePath,
               "it has " + std::to_string(source.state.links)
                   + " names (hard links); wiping it would destroy the other names' content too (keep the "
                     "original to encipher it)");
        return false;
    }
    encoder = format::NewEncoder(options.kind, m_keys, { options.cost, [this] { return m_ui.AbandonRequested(); } });
    const std::string why = encoder->WhyNot(
        { source.name, source.state.modified, source.state.mode & 07777, source.state.size });
    if (!why.empty()) {
        Report(Operation::Encryption, sourcePath, why);
        return false;
    }
    // Taken or not, the name is made without replacing anything: a taken one gives way to the next free one.
    outputPath = EncipheredNameFor(sourcePath);
    return true;
}

FileTransform::Streamed FileTransform::Stream(Source& source, format::Encoder* encoder, bool removeSource,
                                              bool checkedBeforeNaming, Output& output, GaugeStepper& gauge)
{
    const format::FileFacts facts { source.name, source.state.modified, source.state.mode & 07777, source.state.size };
    Streamed streamed;
    std::optional<Decoded> decoded;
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
            decoded = Decode(source, in, sink, output, gauge);
            streamed.wrongKey = !decoded;
            if (decoded)
                streamed.originalName = decoded->originalName;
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
        const bool carriesTimes = decoded && decoded->carriesTimes;
        output.file().SetMode(carriesTimes ? decoded->restored.mode & 0777 & ~platform::CreationMask()
                                           : source.state.mode & 07777);
        output.file().SetModified(carriesTimes ? decoded->restored.modified : source.state.modified);
    } catch (...) {
        streamed.ended = Fail(encoder ? Operation::Encryption : Operation::Decryption, m_result.sourcePath, &output);
    }
    return streamed;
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

std::optional<FileTransform::Decoded> FileTransform::Decode(Source& source, FileSource& in, format::Sink& sink,
                                                           Output& output, GaugeStepper& gauge)
{
    std::unique_ptr<format::Decoder> decoder = OpenDecoder(source, in);
    if (!decoder)
        return std::nullopt;
    const Decoded decoded { decoder->Facts().name, decoder->Facts(), decoder->CarriesTimes() };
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
    return decoded;
}

std::unique_ptr<format::Decoder> FileTransform::OpenDecoder(Source& source, FileSource& in)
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
    // The name comes from a file anyone can craft: it must stay a plain name in this folder.
    if (!IsSafeOriginalName(decoder->Facts().name))
        throw Refused { "the name it carries is not a plain file name" };
    return decoder;
}

void FileTransform::Hold(Source& source, const std::string& outputPath, Output& output, bool keepSource,
                         bool deciphering, const std::string& originalName)
{
    HeldFile held;
    held.outputPath = outputPath;
    held.keepSource = keepSource;
    held.deciphering = deciphering;
    held.originalName = originalName;
    held.result.sourcePath = m_result.sourcePath;
    held.output = std::move(output);
    held.source = std::move(source);
    m_groups.Hold(std::move(held));
}

TransformResult::Outcome FileTransform::FinishEncipher(Source& source, std::string outputPath, Output& output,
                                                       bool keepSource)
{
    const std::string& sourcePath = m_result.sourcePath;
    int err = 0;
    try {
        // The name was free a moment ago; if another file took it meanwhile, take the next free one.
        for (int attempt = 0; (err = output.file().Commit(outputPath).Error()) != 0; ++attempt) {
            if (err != EEXIST || attempt >= 100) {
                output.Drop();
                Report(Operation::Encryption, sourcePath,
                       "cannot name the enciphered file: " + platform::ErrorReason(err));
                return NotDone();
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
    return TransformResult::Outcome::Done;
}

TransformResult::Outcome FileTransform::FinishDecipher(Source& source, const std::string& originalName,
                                                       bool keepSource, NamingContext context, Output& output)
{
    // A group committed behind may have restored files this one must not replace: it is finished first.
    m_groups.JoinBehind();
    const std::string& sourcePath = m_result.sourcePath;
    const bool viewer = context == NamingContext::ViewerPage;
    std::string restoredPath = RestoredPathFor(sourcePath, originalName, viewer);
    m_result.originalPath = FolderOf(sourcePath) + originalName;
    if (context != NamingContext::Default && restoredPath == sourcePath) {
        // The copy would take the enciphered file's own name, and the copy may be wiped after use: the
        // enciphered file would be lost. The copy is not placed.
        m_ui.ShowInformation("I can't rename " + FileNameOf(restoredPath), HelpContextMessages);
        output.Drop();
        return NotDone();
    }
    try {
        if (viewer && source.folder.Exists(FileNameOf(restoredPath)))
            m_wipe.WipeFile(restoredPath);
        const std::optional<std::string> placed = m_restores.Place(source, restoredPath, output);
        if (!placed)
            return NotDone();
        restoredPath = *placed;
    } catch (...) {
        // Not placed, or placed but not durable: the enciphered file stays either way.
        return Fail(Operation::Decryption, sourcePath, &output, {}, "; the enciphered file was kept");
    }
    m_result.outputPath = restoredPath;
    try {
        const platform::FileState made = output.file().State();
        m_restores.Add(made);
        output.file().Close();
    } catch (const platform::FileError&) {
    }
    // The restored file is durable under its name; the enciphered copy may go (unless the restored file
    // took the enciphered file's own name, when the enciphered copy is already gone).
    if (!keepSource && restoredPath != sourcePath)
        RemoveEnciphered(source, sourcePath);
    return TransformResult::Outcome::Done;
}

void FileTransform::RemoveEnciphered(Source& source, const std::string& sourcePath)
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
        Report(Operation::Decryption, sourcePath, refusal);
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
    m_result.sourcePath = item.path;
    // Only read: a read-only enciphered file on a read-only medium can still be viewed.
    std::optional<Source> opened = Start(item, Operation::Decryption, false);
    if (!opened) {
        memory.result = m_result;
        return memory;
    }
    Source& source = *opened;
    GaugeStepper gauge(m_ui, source.state.size);
    m_ui.ShowStatus(StatusField::Activity, source.name);

    std::string originalName;
    bool wrongKey = false;
    try {
        FileSource in(source.file);
        if (std::unique_ptr<format::Decoder> decoder = OpenDecoder(source, in)) {
            originalName = decoder->Facts().name;
            ReadIntoMemory(*decoder, in, memory, gauge, limit);
        } else
            wrongKey = true;
        source.file.Close();
    } catch (...) {
        memory.plain = platform::SecureBuffer();
        memory.size = 0;
        const bool abandoned = Fail(Operation::Decryption, item.path, nullptr, {}, {}, Shortage::ToShow)
            == TransformResult::Outcome::Abandoned;
        m_result.outcome = abandoned ? TransformResult::Outcome::Abandoned : TransformResult::Outcome::Failed;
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

} // namespace quillock

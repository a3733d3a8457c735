#include "transform/FileTransform.h"

#include "primitives/ByteCipher.h"
#include "transform/FileSource.h"
#include "transform/GaugeStepper.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "format/Format.h"
#include "format/LegacyHeader.h"
#include "platform/Files.h"
#include "platform/Random.h"
#include "platform/SecureMemory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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

std::string SystemReason(int error)
{
    return error ? std::string(std::strerror(error)) : std::string();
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

FileTransform::FileTransform(ByteCipher& cipher, SecureWipe& wipe, UserInterface& ui)
    : m_cipher(cipher)
    , m_wipe(wipe)
    , m_ui(ui)
{
}

void FileTransform::Report(Operation operation, const std::string& path, const std::string& reason)
{
    if (m_result.reason.empty())
        m_result.reason = reason;
    m_ui.ShowFileError({ operation, path, reason });
}

TransformResult FileTransform::Transform(const WorkItem& item, int mode, bool keepSource, NamingContext context)
{
    m_result = TransformResult();
    m_abandoned = false;
    m_heldLast = false;
    const bool ok = Run(item, mode, keepSource, context);
    if (ok)
        m_result.outcome = m_heldLast ? TransformResult::Outcome::Held : TransformResult::Outcome::Done;
    else if (m_abandoned)
        m_result.outcome = TransformResult::Outcome::Abandoned;
    else if (WrongKey)
        m_result.outcome = TransformResult::Outcome::WrongKey;
    else if (m_result.reason.empty())
        m_result.outcome = TransformResult::Outcome::NotPlaced;
    else
        m_result.outcome = TransformResult::Outcome::Failed;
    if (!ok)
        m_result.outputPath.clear();
    return m_result;
}

bool FileTransform::Run(const WorkItem& item, int mode, bool keepSource, NamingContext context)
{
    const bool enciphering = mode == ModeEncipher;
    const Operation operation = enciphering ? Operation::Encryption : Operation::Decryption;
    const std::string& sourcePath = item.path;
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
    const format::FileFacts facts { source.name, source.state.modified, source.state.mode & 07777, size };
    if (enciphering) {
        if (removeSource && source.state.links > 1) {
            Report(operation, sourcePath,
                   "it has " + std::to_string(source.state.links)
                       + " names (hard links); wiping it would destroy the other names' content too (keep the "
                         "original to encipher it)");
            return false;
        }
        encoder = format::NewEncoder(m_format, m_cipher, m_cost, [this] { return m_ui.AbandonRequested(); });
        const std::string why = encoder->WhyNot(facts);
        if (!why.empty()) {
            Report(operation, sourcePath, why);
            return false;
        }
        outputPath = EncipheredNameFor(sourcePath);
        if (source.folder.Exists(FileNameOf(outputPath)))
            outputPath = UniqueFileName(outputPath);
    }
    m_ui.ShowStatus(StatusField::Activity, source.name);

    platform::PendingFile output;
    std::string originalName;
    std::int64_t written = 0;
    format::FileFacts restored;
    bool carriesTimes = false;
    try {
        source.file.AdviseSequential();
        output = platform::PendingFile::Create(source.folder, FileNameOf(DecipherTempNameFor(sourcePath)));
        FileSource in(source.file);
        if (m_tail.Size() == 0)
            m_tail = platform::SecureBuffer(OutputSink::Page);
        OutputSink sink(output, m_tail);
        // An encoder may still be writing to the sink when the stream is given up: it stops before the sink goes.
        struct CancelAtExit
        {
            format::Encoder* encoder;
            ~CancelAtExit()
            {
                if (encoder)
                    encoder->Cancel();
            }
        } cancelAtExit { encoder.get() };
        if (m_chunk.Size() == 0)
            m_chunk = platform::SecureBuffer(ChunkSize);
        std::uint8_t* buffer = m_chunk.Data();
        if (enciphering) {
            encoder->Begin(facts, sink);
            for (;;) {
                const std::size_t n = in.Get(buffer, ChunkSize);
                if (n == 0)
                    break;
                encoder->Write(buffer, n, sink);
                written += std::int64_t(n);
                gauge.Written(n);
                if (n < ChunkSize)
                    break;
                if (m_ui.AbandonRequested())
                    throw Abandoned {};
            }
            encoder->End(sink);
        } else {
            std::unique_ptr<format::Decoder> decoder = OpenDecoder(source, in, originalName);
            if (decoder) {
                restored = decoder->Facts();
                carriesTimes = decoder->CarriesTimes();
                for (;;) {
                    const std::size_t n = decoder->Read(in, buffer, ChunkSize);
                    if (n == 0)
                        break;
                    sink.Put(buffer, n);
                    written += std::int64_t(n);
                    gauge.Written(n);
                    if (m_ui.AbandonRequested())
                        throw Abandoned {};
                }
            }
        }
        // Given up after the last block, or during the key's derivation of a file without a body: still
        // nothing is placed.
        if (m_ui.AbandonRequested())
            throw Abandoned {};
        sink.Finish();
        m_chunk.Clear();
        // What was read must be the file's whole present content, or the source may not go.
        if (!WrongKey && removeSource
            && (in.Total() != source.state.size || !source.file.State().SameContent(source.state)))
            throw Refused { "it changed while it was read, so it was kept and nothing was written" };
        // A stored mode came from elsewhere: the user's mask limits it as it would any new file of theirs.
        output.SetMode(carriesTimes ? restored.mode & 0777 & ~platform::CreationMask() : source.state.mode & 07777);
        output.SetModified(carriesTimes ? restored.modified : source.state.modified);
    } catch (const platform::FileError& error) {
        m_chunk.Clear();
        DiscardOutput(output, enciphering ? -1 : written);
        Report(operation, sourcePath, error.Reason());
        return false;
    } catch (const Refused& refused) {
        m_chunk.Clear();
        DiscardOutput(output, enciphering ? -1 : written);
        Report(operation, sourcePath, refused.reason);
        return false;
    } catch (const format::Damaged& damaged) {
        // Nothing of a damaged file is restored; the enciphered file stays as it is.
        m_chunk.Clear();
        DiscardOutput(output, written);
        Report(operation, sourcePath, DamagedReason(damaged.what()));
        return false;
    } catch (const std::bad_alloc&) {
        m_chunk.Clear();
        DiscardOutput(output, enciphering ? -1 : written);
        Report(operation, sourcePath, "there is not enough memory");
        return false;
    } catch (const Abandoned&) {
        m_chunk.Clear();
        DiscardOutput(output, enciphering ? -1 : written);
        m_ui.FileWorkFinished();
        m_abandoned = true;
        return false;
    }

    m_ui.FileWorkFinished();

    if (WrongKey) {
        output.Discard();
        return false;
    }
    if (m_grouping && context == NamingContext::Default && size <= GroupFileBytes) {
        Held held;
        held.sourcePath = sourcePath;
        held.outputPath = outputPath;
        held.keepSource = keepSource;
        held.deciphering = !enciphering;
        held.originalName = originalName;
        held.plainBytes = enciphering ? -1 : written;
        held.output = std::move(output);
        held.source = std::move(source);
        m_held.push_back(std::move(held));
        m_heldBytes += size;
        m_heldLast = true;
        return true;
    }
    if (enciphering)
        return FinishEncipher(source, outputPath, output, keepSource);
    return FinishDecipher(source, originalName, keepSource, context, output, written);
}

std::unique_ptr<format::Decoder> FileTransform::OpenDecoder(Source& source, format::Source& in,
                                                            std::string& originalName)
{
    // The format is told by the first bytes; the decoder then reads the file from its start.
    std::uint8_t first[format::SniffSize];
    const std::size_t n = source.file.ReadAt(0, first, sizeof first);
    std::unique_ptr<format::Decoder> decoder
        = format::NewDecoder(format::Sniff(first, n), m_cipher, [this] { return m_ui.AbandonRequested(); });
    std::string reason;
    switch (decoder->Begin(in, source.state.size, reason)) {
    case format::HeaderStatus::Ok:
        break;
    case format::HeaderStatus::WrongKey:
        WrongKey = true;
        ++WrongKeyCount;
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

bool FileTransform::Start(const WorkItem& item, Operation operation, bool removeSource, Source& source)
{
    WrongKey = false;
    CurrentSourcePath = item.path;
    m_cipher.ComputeKeySeed();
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
            const std::string why = source.folder.WhyEntriesCannotBeRemoved(source.state.owner);
            if (!why.empty())
                throw platform::FileError("Cannot remove", item.path, 0,
                                          (operation == Operation::Encryption ? "the original" : "the enciphered file")
                                              + std::string(" could not be removed afterwards: ") + why);
        }
    } catch (const platform::FileError& error) {
        Report(operation, item.path, error.Reason());
        return false;
    }
    m_ui.FileWorkStarted(source.state.size);
    return true;
}

bool FileTransform::DecipherToMemory(const std::string& sourcePath, platform::SecureBuffer& plain,
                                     std::size_t& plainSize)
{
    DecipheredPath.clear();
    plainSize = 0;
    m_result = TransformResult();
    Source source;
    // Only read: a read-only enciphered file on a read-only medium can still be viewed.
    if (!Start(WorkItem(sourcePath), Operation::Decryption, false, source))
        return false;
    GaugeStepper gauge(m_ui, source.state.size);
    m_ui.ShowStatus(StatusField::Activity, source.name);

    std::string originalName;
    try {
        FileSource in(source.file);
        if (std::unique_ptr<format::Decoder> decoder = OpenDecoder(source, in, originalName)) {
            // The key's derivation may have taken long: a user who gave up meanwhile gets nothing deciphered.
            if (m_ui.AbandonRequested())
                throw Abandoned {};
            const std::int64_t body = decoder->Facts().size;
            // Refused before anything is allocated: a huge or sparse file must never exhaust memory.
            if (body > MaxBodyInMemory || std::uint64_t(body) > platform::PhysicalMemory() / 2)
                throw Refused { "it is too large to be shown (" + std::to_string(body >> 20) + " MiB)" };
            plain = platform::SecureBuffer(std::size_t(body));
            for (;;) {
                const std::size_t room = std::size_t(body) - plainSize;
                const std::size_t n = decoder->Read(in, plain.Data() + plainSize, std::min(ChunkSize, room));
                if (n == 0)
                    break;
                plainSize += n;
                gauge.Written(n);
                if (m_ui.AbandonRequested())
                    throw Abandoned {};
                if (plainSize == std::size_t(body)) {
                    // Whatever follows the body makes the file damaged (a strong file checks its end).
                    std::uint8_t extra[16];
                    if (decoder->Read(in, extra, sizeof extra) != 0)
                        throw format::Damaged("it goes on after its end");
                    break;
                }
            }
        }
        source.file.Close();
    } catch (const platform::FileError& error) {
        plain = platform::SecureBuffer();
        plainSize = 0;
        Report(Operation::Decryption, sourcePath, error.Reason());
        return false;
    } catch (const std::bad_alloc&) {
        plain = platform::SecureBuffer();
        plainSize = 0;
        Report(Operation::Decryption, sourcePath, "there is not enough memory to show it");
        return false;
    } catch (const Refused& refused) {
        plain = platform::SecureBuffer();
        plainSize = 0;
        Report(Operation::Decryption, sourcePath, refused.reason);
        return false;
    } catch (const format::Damaged& damaged) {
        // Nothing of a damaged picture is shown.
        plain = platform::SecureBuffer();
        plainSize = 0;
        Report(Operation::Decryption, sourcePath, DamagedReason(damaged.what()));
        return false;
    } catch (const Abandoned&) {
        plain = platform::SecureBuffer();
        plainSize = 0;
        m_ui.FileWorkFinished();
        m_result.outcome = TransformResult::Outcome::Abandoned;
        return false;
    }
    m_ui.FileWorkFinished();
    if (WrongKey) {
        m_result.outcome = TransformResult::Outcome::WrongKey;
        return false;
    }
    OriginalPath = FolderOf(sourcePath) + originalName;
    m_result.outcome = TransformResult::Outcome::Done;
    return true;
}

void FileTransform::DiscardOutput(platform::PendingFile& output, std::int64_t plainBytes)
{
    // Plain data is overwritten before the output goes; enciphered data is simply dropped. An output that
    // has no name cannot be left behind by a failed overwrite (a full disk): it vanishes when closed. A
    // named one is removed whatever the overwrite managed.
    if (plainBytes >= 0 && output.IsOpen()) {
        try {
            // Shown as any wipe is: the temporary output's name and the gauge's steps.
            m_wipe.WipeOutput(output, plainBytes, FileNameOf(DecipherTempNameFor(CurrentSourcePath)));
        } catch (const platform::FileError&) {
        }
    }
    output.Discard();
}

bool FileTransform::FinishEncipher(Source& source, std::string outputPath, platform::PendingFile& output,
                                   bool keepSource)
{
    const std::string& sourcePath = CurrentSourcePath;
    int err = 0;
    try {
        // The name was free a moment ago; if another file took it meanwhile, take the next free one.
        for (int attempt = 0; (err = output.Commit(outputPath).Error()) != 0; ++attempt) {
            if (err != EEXIST || attempt >= 100) {
                output.Discard();
                Report(Operation::Encryption, sourcePath, "cannot name the enciphered file: " + SystemReason(err));
                return false;
            }
            outputPath = UniqueFileName(outputPath);
        }
    } catch (const platform::FileError& error) {
        // Not durable: whatever was made, the original stays.
        output.Discard();
        Report(Operation::Encryption, sourcePath, error.Reason() + "; the original was kept");
        return false;
    }
    try {
        output.Close();
    } catch (const platform::FileError&) {
        // Already synced and named; a late close error cannot lose the data.
    }
    m_result.outputPath = outputPath;
    // Only now, with the enciphered twin durable under its final name, may the original go, and only the
    // very file that was read, unchanged since.
    if (!keepSource) {
        try {
            m_wipe.WipeOpened(source.folder, source.name, source.file, &source.state);
        } catch (const platform::FileError& error) {
            Report(Operation::Encryption, sourcePath,
                   "enciphered as " + FileNameOf(outputPath) + ", but the original was not wiped: " + error.Reason());
            return false;
        }
    }
    return true;
}

void FileTransform::SetGrouping(bool on)
{
    m_grouping = on;
    if (!on) {
        m_held.clear();
        m_heldBytes = 0;
    }
}

void FileTransform::FailHeld(Held& held, const std::string& reason)
{
    // As with a single file: a named twin stays; a restored output's plain bytes are overwritten first.
    if (held.deciphering) {
        CurrentSourcePath = held.sourcePath;
        DiscardOutput(held.output, held.plainBytes);
    } else {
        held.output.Discard();
    }
    held.result.outcome = TransformResult::Outcome::Failed;
    held.result.reason = reason;
    held.result.outputPath.clear();
    m_ui.ShowFileError({ held.deciphering ? Operation::Decryption : Operation::Encryption, held.sourcePath, reason });
}

std::vector<TransformResult> FileTransform::CommitGroup()
{
    std::vector<Held> group = std::move(m_held);
    m_held.clear();
    m_heldBytes = 0;
    const auto pending = [](const Held& h) { return h.result.outcome == TransformResult::Outcome::Held; };
    for (Held& h : group)
        h.result.outcome = TransformResult::Outcome::Held;

    // Makes what the pending files of the group wrote durable, through sync of each file (syncOne), or one
    // sync of each file system they are on where such a sync reports every failed write-back. A failed sync
    // fails every file it was to cover (failure tells the reason).
    const bool wholeFileSystems = platform::FileSystemSyncReportsErrors();
    const auto syncGroup = [&](bool wiping, const std::function<void(Held&)>& syncOne,
                               const std::function<std::string(Held&, const platform::FileError&)>& failure) {
        const auto inPhase = [&](const Held& h) { return pending(h) && (!wiping || (!h.keepSource && !h.deciphering)); };
        if (!wholeFileSystems) {
            // The writes go to the disk together; each sync then waits for little more than its own file.
            for (Held& h : group)
                if (inPhase(h))
                    (wiping ? static_cast<platform::File&>(h.source.file) : h.output).StartWriteback(0, 0);
            for (Held& h : group) {
                if (!inPhase(h))
                    continue;
                try {
                    syncOne(h);
                } catch (const platform::FileError& error) {
                    FailHeld(h, failure(h, error));
                }
            }
            return;
        }
        std::vector<std::uint64_t> devices;
        for (Held& h : group) {
            if (!inPhase(h) || std::find(devices.begin(), devices.end(), h.source.state.device) != devices.end())
                continue;
            devices.push_back(h.source.state.device);
            try {
                platform::SyncFileSystem(h.source.folder);
            } catch (const platform::FileError& error) {
                for (Held& other : group)
                    if (inPhase(other) && other.source.state.device == h.source.state.device)
                        FailHeld(other, failure(other, error));
            }
        }
    };

    // The outputs made durable; not durable, whatever was made, the original stays.
    const auto kept = [](const Held& h, const platform::FileError& error) {
        return error.Reason() + (h.deciphering ? "; the enciphered file was kept" : "; the original was kept");
    };
    syncGroup(false, [](Held& h) { h.output.Sync(); }, kept);
    // Named only if the original is still the file read, unchanged since: one that changed or was replaced
    // while its group waited is kept, and its output dropped.
    std::vector<platform::Folder> folders;
    const auto remember = [&folders](const platform::Folder& folder) {
        for (const platform::Folder& f : folders)
            if (f.SameHandle(folder))
                return;
        folders.push_back(folder);
    };
    // A stop answered while a restored name was asked about gives up the rest of the group, as it would the
    // files after a single one: their outputs dropped (overwritten first), their enciphered files untouched.
    bool givenUp = false;
    for (Held& h : group) {
        if (!pending(h))
            continue;
        if (givenUp) {
            CurrentSourcePath = h.sourcePath;
            DiscardOutput(h.output, h.plainBytes);
            h.result.outcome = TransformResult::Outcome::Abandoned;
            continue;
        }
        if (h.deciphering) {
            bool asked = false;
            if (NameRestored(h, asked))
                remember(h.source.folder);
            givenUp = asked && m_ui.StopRequested();
            continue;
        }
        if (!h.keepSource) {
            try {
                const auto named = h.source.folder.Stat(h.source.name);
                if (!named || !named->SameInode(h.source.state)) {
                    FailHeld(h, "its name now holds another file, so it was kept and nothing was written");
                    continue;
                }
                if (!h.source.file.State().SameContent(h.source.state)) {
                    FailHeld(h, "it changed while it was read, so it was kept and nothing was written");
                    continue;
                }
            } catch (const platform::FileError& error) {
                FailHeld(h, error.Reason() + "; the original was kept");
                continue;
            }
        }
        int err = 0;
        bool named = false;
        try {
            // The name was free when the file was read; if another file took it meanwhile, the next free one.
            for (int attempt = 0; !(named = (err = h.output.NameSynced(h.outputPath).Error()) == 0); ++attempt) {
                if (err != EEXIST || attempt >= 100)
                    break;
                h.outputPath = UniqueFileName(h.outputPath);
            }
        } catch (const platform::FileError& error) {
            FailHeld(h, error.Reason() + "; the original was kept");
            continue;
        }
        if (!named) {
            FailHeld(h, "cannot name the enciphered file: " + SystemReason(err));
            continue;
        }
        h.result.outputPath = h.outputPath;
        remember(h.source.folder);
    }
    // The names made durable, one sync a folder; a folder that cannot be synced keeps its originals.
    for (const platform::Folder& folder : folders) {
        try {
            folder.Sync();
        } catch (const platform::FileError& error) {
            for (Held& h : group)
                if (pending(h) && h.source.folder.SameHandle(folder))
                    FailHeld(h, kept(h, error));
        }
    }
    for (Held& h : group) {
        if (!pending(h))
            continue;
        try {
            h.output.Close();
        } catch (const platform::FileError&) {
            // Already synced and named; a late close error cannot lose the data.
        }
    }

    // A restored file durable under its name: its enciphered file may go (unless the restored file took its
    // name), and only the very file that was read.
    for (Held& h : group) {
        if (!pending(h) || !h.deciphering || h.keepSource || h.outputPath == h.sourcePath)
            continue;
        const auto named = h.source.folder.Stat(h.source.name);
        int err = 0;
        if (!named || !named->SameContent(h.source.state))
            m_ui.ShowFileError({ Operation::Decryption, h.sourcePath,
                                 "restored, but its name now holds another file or it changed, so it was not deleted" });
        else if ((err = h.source.folder.Remove(h.source.name).Error()) != 0)
            m_ui.ShowFileError({ Operation::Decryption, h.sourcePath,
                                 "restored, but the enciphered file could not be deleted: " + SystemReason(err) });
    }

    // Only now, each enciphered twin durable under its final name, may the originals go: each the very
    // file that was read, unchanged since, overwritten in place; the overwrites made durable together;
    // then each renamed and deleted.
    const auto notWiped = [](const Held& h, const platform::FileError& error) {
        return "enciphered as " + FileNameOf(h.outputPath) + ", but the original was not wiped: " + error.Reason();
    };
    for (Held& h : group) {
        if (!pending(h) || h.keepSource || h.deciphering)
            continue;
        try {
            h.overwritten = m_wipe.OverwriteOpened(h.source.folder, h.source.name, h.source.file, &h.source.state);
            m_ui.FileWorkFinished();
        } catch (const platform::FileError& error) {
            FailHeld(h, notWiped(h, error));
        }
    }
    syncGroup(true, [](Held& h) { h.source.file.SyncData(); }, notWiped);
    for (Held& h : group) {
        if (!pending(h) || h.keepSource || h.deciphering)
            continue;
        try {
            m_wipe.RemoveOverwritten(h.source.folder, h.source.name, h.overwritten, false);
        } catch (const platform::FileError& error) {
            FailHeld(h, notWiped(h, error));
        }
    }

    std::vector<TransformResult> results;
    results.reserve(group.size());
    for (Held& h : group) {
        if (pending(h))
            h.result.outcome = TransformResult::Outcome::Done;
        results.push_back(std::move(h.result));
    }
    return results;
}

bool FileTransform::NameRestored(Held& h, bool& asked)
{
    CurrentSourcePath = h.sourcePath;
    DecipheredPath = RestoredPathFor(h.sourcePath, h.originalName, false);
    OriginalPath = FolderOf(h.sourcePath) + h.originalName;
    int err = 0;
    bool named = false;
    bool synced = false; // the folder too, by the path of one file
    try {
        named = (err = h.output.NameSynced(DecipheredPath).Error()) == 0;
        if (!named) {
            // The name is taken (or could not be made): the questions and retries of a single file, which
            // sync the folder themselves.
            asked = true;
            named = PlaceRestored(h.source, NamingContext::Default, h.output, h.plainBytes);
            synced = named;
        }
    } catch (const platform::FileError& error) {
        FailHeld(h, error.Reason() + "; the enciphered file was kept");
        return false;
    }
    if (!named) {
        h.result.outcome = TransformResult::Outcome::NotPlaced; // told already, and dropped
        return false;
    }
    h.outputPath = DecipheredPath;
    h.result.outputPath = DecipheredPath;
    try {
        // Known at once: a later file of the same group never replaces it.
        const platform::FileState made = h.output.State();
        if (m_inRun)
            m_produced.insert({ made.device, made.inode });
    } catch (const platform::FileError&) {
    }
    return !synced;
}

bool FileTransform::PlaceRestored(Source& source, NamingContext context, platform::PendingFile& output,
                                  std::int64_t plainBytes)
{
    const std::string restoredName = FileNameOf(DecipheredPath);
    int err = 0;
    if ((err = output.Commit(DecipheredPath).Error()) == 0)
        return true;
    if (err == EEXIST) {
        const auto existing = source.folder.Stat(restoredName);
        if (existing && m_produced.count({ existing->device, existing->inode })) {
            // This run restored that file itself a moment ago: it is never replaced; the next free name is.
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                DecipheredPath = UniqueFileName(DecipheredPath);
                if ((err = output.Commit(DecipheredPath).Error()) == 0)
                    return true;
            }
        } else {
            if (m_ui.AskQuestion(restoredName + " exists. Replace?") != AnswerYes) {
                DiscardOutput(output, plainBytes);
                return false;
            }
            if ((err = output.CommitReplacing(DecipheredPath).Error()) == 0)
                return true;
        }
    }
    (void)context;
    m_ui.ShowInformation("I can't rename " + FileNameOf(DecipheredPath), HelpContextMessages);
    DiscardOutput(output, plainBytes);
    return false;
}

bool FileTransform::FinishDecipher(Source& source, const std::string& originalName, bool keepSource,
                                   NamingContext context, platform::PendingFile& output, std::int64_t plainBytes)
{
    const std::string& sourcePath = CurrentSourcePath;
    const std::string folder = FolderOf(sourcePath);
    const bool viewer = context == NamingContext::ViewerPage;
    DecipheredPath = RestoredPathFor(sourcePath, originalName, viewer);
    OriginalPath = folder + originalName;
    if (context != NamingContext::Default && DecipheredPath == sourcePath) {
        // The copy would take the enciphered file's own name, and the copy may be wiped after use: the
        // enciphered file would be lost. The copy is not placed.
        m_ui.ShowInformation("I can't rename " + FileNameOf(DecipheredPath), HelpContextMessages);
        DiscardOutput(output, plainBytes);
        return false;
    }
    try {
        if (viewer && source.folder.Exists(FileNameOf(DecipheredPath)))
            m_wipe.WipeFile(DecipheredPath);
        if (!PlaceRestored(source, context, output, plainBytes))
            return false;
    } catch (const platform::FileError& error) {
        // Not placed, or placed but not durable: the enciphered file stays either way.
        DiscardOutput(output, plainBytes);
        Report(Operation::Decryption, sourcePath, error.Reason() + "; the enciphered file was kept");
        return false;
    }
    m_result.outputPath = DecipheredPath;
    try {
        const platform::FileState made = output.State();
        if (m_inRun)
            m_produced.insert({ made.device, made.inode });
        output.Close();
    } catch (const platform::FileError&) {
    }
    // The restored file is durable under its name; the enciphered copy may go (unless the restored file
    // took the enciphered file's own name, when the enciphered copy is already gone), and only the very
    // file that was read.
    if (!keepSource && DecipheredPath != sourcePath) {
        const auto named = source.folder.Stat(source.name);
        int err = 0;
        if (!named || !named->SameContent(source.state))
            Report(Operation::Decryption, sourcePath,
                   "restored, but its name now holds another file or it changed, so it was not deleted");
        else if ((err = source.folder.Remove(source.name).Error()) != 0)
            Report(Operation::Decryption, sourcePath,
                   "restored, but the enciphered file could not be deleted: " + SystemReason(err));
    }
    return true;
}

} // namespace quillock

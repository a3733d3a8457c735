#include "cipher/FileTransform.h"

#include "cipher/ByteCipher.h"
#include "format/LegacyHeader.h"
#include "cipher/GaugeStepper.h"
#include "cipher/UserInterface.h"
#include "cipher/SecureWipe.h"
#include "platform/Files.h"
#include "platform/Random.h"
#include "platform/SecureMemory.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace quillock {

namespace {
// Files move in chunks of several runs (small enough to stay in the processor's cache); the cipher still
// works in runs of 4096 bytes inside them. Writeback starts every few MiB so the final sync is short.
constexpr std::size_t ChunkSize = std::size_t(16) * WorkBufferSize;
constexpr std::int64_t WritebackSize = std::int64_t(4) << 20;

// A failure that has already been decided to end the call with the error box.
struct Refused
{
    std::string reason;
};

std::string SystemReason(int error)
{
    return error ? std::string(std::strerror(error)) : std::string();
}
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
    const bool ok = Run(item, mode, keepSource, context);
    if (ok)
        m_result.outcome = TransformResult::Outcome::Done;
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
    const bool removeSource = enciphering ? !KeepOriginals : !keepSource;
    Source source;
    if (!Start(item, operation, removeSource, source))
        return false;
    const std::int64_t size = source.state.size;
    GaugeStepper gauge(m_ui, size);

    std::string outputPath;
    std::string header;
    if (enciphering) {
        if (removeSource && source.state.links > 1) {
            Report(operation, sourcePath,
                   "it has " + std::to_string(source.state.links)
                       + " names (hard links); wiping it would destroy the other names' content too (keep the "
                         "original to encipher it)");
            return false;
        }
        // The restore gives back the name the header holds, decoded: it must be this very name, byte for
        // byte, or the file could never come back as it was.
        if (DecodeHeaderName(source.name) != source.name) {
            Report(operation, sourcePath,
                   "its name is not valid UTF-8, so it could not be restored under the same name");
            return false;
        }
        auto text = BuildHeaderText(source.name, m_cipher.KeyView());
        if (!text) {
            Report(operation, sourcePath,
                   source.name.find(HeaderSeparator) != std::string::npos
                       ? "its name holds \"|\", which an enciphered file cannot carry"
                       : "its name is too long to be carried in an enciphered file");
            return false;
        }
        header = std::move(*text);
        outputPath = EncipheredNameFor(sourcePath);
        if (source.folder.Exists(FileNameOf(outputPath)))
            outputPath = UniqueFileName(outputPath);
    }
    m_ui.ShowStatus(StatusField::Activity, source.name);

    platform::PendingFile output;
    std::string originalName;
    std::int64_t written = 0;
    try {
        source.file.adviseSequential();
        output = platform::PendingFile::create(source.folder, FileNameOf(DecipherTempNameFor(sourcePath)));

        std::uint8_t* work = m_cipher.WorkBuffer();
        if (enciphering) {
            m_cipher.TextToBuffer(header);
            // Filler: random, so that the header never carries bytes of an earlier file.
            platform::FillRandom(work + header.size(), HeaderSize - header.size());
            m_cipher.EncipherBuffer(HeaderSize);
        } else {
            ReadHeader(source.file, originalName);
        }

        if (!WrongKey) {
            if (m_chunk.size() == 0)
                m_chunk = platform::SecureBuffer(ChunkSize + HeaderSize);
            std::uint8_t* buffer = m_chunk.data();
            // The enciphered header goes out with the body's first chunk; the last HeaderSize bytes of each
            // full chunk wait for the next one, so that every write starts on a page boundary of the output.
            std::size_t carry = 0;
            if (enciphering) {
                std::memcpy(buffer, work, HeaderSize);
                carry = HeaderSize;
            }
            std::int64_t inFile = 0;
            std::int64_t flushed = 0;
            std::int64_t readTotal = enciphering ? 0 : HeaderSize;
            for (;;) {
                const std::size_t n = source.file.read(buffer + carry, ChunkSize);
                if (n == 0)
                    break;
                readTotal += std::int64_t(n);
                if (enciphering)
                    m_cipher.EncipherRuns(buffer + carry, n);
                else
                    m_cipher.DecipherRuns(buffer + carry, n);
                written += std::int64_t(n);
                gauge.Written(n);
                const bool full = n == ChunkSize;
                const std::size_t out = full ? ChunkSize : carry + n;
                output.write(buffer, out);
                inFile += std::int64_t(out);
                if (full && carry)
                    std::memmove(buffer, buffer + ChunkSize, carry);
                if (!full)
                    carry = 0;
                if (inFile - flushed >= WritebackSize) {
                    output.startWriteback(flushed, inFile - flushed);
                    flushed = inFile;
                }
                if (!full)
                    break;
            }
            if (carry)
                output.write(buffer, carry);
            m_chunk.clear();
            // What was read must be the file's whole present content, or the source may not go.
            if (removeSource && (readTotal != source.state.size || !source.file.state().SameContent(source.state)))
                throw Refused { "it changed while it was read, so it was kept and nothing was written" };
        }
        output.setMode(source.state.mode & 07777);
        output.setModified(source.state.modified);
    } catch (const platform::FileError& error) {
        m_chunk.clear();
        DiscardOutput(output, enciphering ? -1 : written);
        Report(operation, sourcePath, error.reason());
        return false;
    } catch (const Refused& refused) {
        m_chunk.clear();
        DiscardOutput(output, enciphering ? -1 : written);
        Report(operation, sourcePath, refused.reason);
        return false;
    }

    m_ui.FileWorkFinished();

    if (WrongKey) {
        output.discard();
        return false;
    }
    if (enciphering)
        return FinishEncipher(source, outputPath, output);
    return FinishDecipher(source, originalName, keepSource, context, output, written);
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
        source.file = platform::File::openAt(source.folder, source.name,
                                             removeSource ? platform::Access::ReadWrite : platform::Access::Read,
                                             removeSource ? platform::Lock::Exclusive : platform::Lock::Shared);
        source.state = source.file.state();
        if (removeSource) {
            // Found out before anything is written: a source that could not be removed afterwards is refused.
            const std::string why = source.folder.WhyEntriesCannotBeRemoved(source.state.owner);
            if (!why.empty())
                throw platform::FileError("Cannot remove", item.path, 0,
                                          (operation == Operation::Encryption ? "the original" : "the enciphered file")
                                              + std::string(" could not be removed afterwards: ") + why);
        }
    } catch (const platform::FileError& error) {
        Report(operation, item.path, error.reason());
        return false;
    }
    m_ui.FileWorkStarted(source.state.size);
    return true;
}

bool FileTransform::ReadHeader(platform::File& source, std::string& originalName)
{
    std::uint8_t* work = m_cipher.WorkBuffer();
    const int n = int(source.read(work, HeaderSize));
    m_cipher.DecipherBuffer(n);
    std::string text = m_cipher.BufferToText(n);
    // A file shorter than a header is no enciphered file, even if its bytes happen to pass the check.
    auto name = n == HeaderSize ? CheckHeader(text, m_cipher.KeyView()) : std::nullopt;
    platform::SecureZero(text.data(), text.size());
    platform::SecureZero(work, HeaderSize);
    if (!name) {
        WrongKey = true;
        ++WrongKeyCount;
        return false;
    }
    originalName = DecodeHeaderName(*name);
    // The name comes from a file anyone can craft: it must stay a plain name in this folder.
    if (!IsSafeOriginalName(originalName))
        throw Refused { "the name it carries is not a plain file name" };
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
    const std::int64_t size = source.state.size;
    GaugeStepper gauge(m_ui, size);
    m_ui.ShowStatus(StatusField::Activity, source.name);

    std::string originalName;
    try {
        if (ReadHeader(source.file, originalName)) {
            const std::int64_t body = std::max<std::int64_t>(0, size - HeaderSize);
            // Refused before anything is allocated: a huge or sparse file must never exhaust memory.
            if (body > MaxBodyInMemory || std::uint64_t(body) > platform::PhysicalMemory() / 2)
                throw Refused { "it is too large to be shown (" + std::to_string(body >> 20) + " MiB)" };
            plain = platform::SecureBuffer(std::size_t(body));
            // Chunks start at multiples of the run length, so the key stream meets each run at its start.
            while (plainSize < std::size_t(body)) {
                const std::size_t n
                    = source.file.read(plain.data() + plainSize, std::min(ChunkSize, std::size_t(body) - plainSize));
                if (n == 0)
                    break;
                m_cipher.DecipherRuns(plain.data() + plainSize, n);
                plainSize += n;
                gauge.Written(n);
            }
        }
        source.file.close();
    } catch (const platform::FileError& error) {
        plain = platform::SecureBuffer();
        plainSize = 0;
        Report(Operation::Decryption, sourcePath, error.reason());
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
    if (plainBytes >= 0 && output.isOpen()) {
        try {
            m_wipe.OverwriteOpenFile(output, plainBytes, false);
        } catch (const platform::FileError&) {
        }
    }
    output.discard();
}

bool FileTransform::FinishEncipher(Source& source, std::string outputPath, platform::PendingFile& output)
{
    const std::string& sourcePath = CurrentSourcePath;
    int err = 0;
    try {
        // The name was free a moment ago; if another file took it meanwhile, take the next free one.
        for (int attempt = 0; !output.commit(outputPath, &err); ++attempt) {
            if (err != EEXIST || attempt >= 100) {
                output.discard();
                Report(Operation::Encryption, sourcePath, "cannot name the enciphered file: " + SystemReason(err));
                return false;
            }
            outputPath = UniqueFileName(outputPath);
        }
    } catch (const platform::FileError& error) {
        // Not durable: whatever was made, the original stays.
        output.discard();
        Report(Operation::Encryption, sourcePath, error.reason() + "; the original was kept");
        return false;
    }
    try {
        output.close();
    } catch (const platform::FileError&) {
        // Already synced and named; a late close error cannot lose the data.
    }
    m_result.outputPath = outputPath;
    // Only now, with the enciphered twin durable under its final name, may the original go, and only the
    // very file that was read, unchanged since.
    if (!KeepOriginals) {
        try {
            m_wipe.WipeOpened(source.folder, source.name, source.file, &source.state);
        } catch (const platform::FileError& error) {
            Report(Operation::Encryption, sourcePath,
                   "enciphered as " + FileNameOf(outputPath) + ", but the original was not wiped: " + error.reason());
            return false;
        }
    }
    return true;
}

bool FileTransform::PlaceRestored(Source& source, NamingContext context, platform::PendingFile& output,
                                  std::int64_t plainBytes)
{
    const std::string restoredName = FileNameOf(DecipheredPath);
    int err = 0;
    if (output.commit(DecipheredPath, &err))
        return true;
    if (err == EEXIST) {
        const auto existing = source.folder.Stat(restoredName);
        if (existing && m_produced.count({ existing->device, existing->inode })) {
            // This run restored that file itself a moment ago: it is never replaced; the next free name is.
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                DecipheredPath = UniqueFileName(DecipheredPath);
                if (output.commit(DecipheredPath, &err))
                    return true;
            }
        } else {
            if (m_ui.AskQuestion(restoredName + " exists. Replace?") != AnswerYes) {
                DiscardOutput(output, plainBytes);
                return false;
            }
            if (output.commitReplacing(DecipheredPath, &err))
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
        Report(Operation::Decryption, sourcePath, error.reason() + "; the enciphered file was kept");
        return false;
    }
    m_result.outputPath = DecipheredPath;
    try {
        const platform::FileState made = output.state();
        if (m_inRun)
            m_produced.insert({ made.device, made.inode });
        output.close();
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
        else if (!source.folder.Remove(source.name, &err))
            Report(Operation::Decryption, sourcePath,
                   "restored, but the enciphered file could not be deleted: " + SystemReason(err));
    }
    return true;
}

} // namespace quillock

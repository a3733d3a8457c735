#include "cipher/CipherFile.h"

#include "cipher/ByteCipher.h"
#include "cipher/FileNames.h"
#include "cipher/GaugeStepper.h"
#include "cipher/UserInterface.h"
#include "cipher/WipeFile.h"
#include "platform/Files.h"
#include "platform/Random.h"
#include "platform/SecureMemory.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace quillock {

namespace {
// Files move in chunks of several runs (small enough to stay in the processor's cache); the cipher still
// works in runs of 4096 bytes inside them. Writeback starts every few MiB so the final sync is short.
constexpr std::size_t ChunkSize = std::size_t(16) * WorkBufferSize;
constexpr std::int64_t WritebackSize = std::int64_t(4) << 20;

// A failure that has already been decided to end the call with the error box.
struct Refused
{
};
} // namespace

FileTransform::FileTransform(ByteCipher& cipher, SecureWipe& wipe, UserInterface& ui)
    : m_cipher(cipher)
    , m_wipe(wipe)
    , m_ui(ui)
{
}

bool FileTransform::CipherFile(const std::string& sourcePath, int mode, bool keepSource, NamingContext context)
{
    const bool enciphering = mode == ModeEncipher;
    const std::string folder = FolderOf(sourcePath);
    std::int64_t size = 0;
    if (!Start(sourcePath, size))
        return false;
    GaugeStepper gauge(m_ui, size);

    std::string outputPath;
    std::string header;
    if (enciphering) {
        outputPath = EncipheredNameFor(sourcePath);
        if (platform::PathExists(outputPath))
            outputPath = UniqueFileName(outputPath);
        // A source whose header could not be read back must never be enciphered (and so never wiped).
        auto text = BuildHeaderText(FileNameOf(sourcePath), m_cipher.KeyView());
        if (!text) {
            m_ui.ShowFileError({ Operation::Encryption, sourcePath, {} });
            return false;
        }
        header = std::move(*text);
    }
    m_ui.SetStatusText(0, FileNameOf(sourcePath));

    platform::PendingFile output;
    std::string originalName;
    std::int64_t written = 0;
    try {
        platform::FileTime time;
        unsigned permissions = 0600;
        {
            platform::File timeSource = platform::File::open(sourcePath, platform::Access::Read);
            time = timeSource.modified();
            permissions = timeSource.mode();
            timeSource.close();
        }
        platform::File source = platform::File::open(sourcePath, platform::Access::ReadWrite);
        source.adviseSequential();
        output = platform::PendingFile::create(folder, FileNameOf(DecipherTempNameFor(sourcePath)));

        std::uint8_t* work = m_cipher.WorkBuffer();
        if (enciphering) {
            m_cipher.TextToBuffer(header);
            // Filler: random, so that the header never carries bytes of an earlier file.
            platform::FillRandom(work + header.size(), HeaderSize - header.size());
            m_cipher.EncipherBuffer(HeaderSize);
        } else {
            ReadHeader(source, originalName);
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
            for (;;) {
                const std::size_t n = source.read(buffer + carry, ChunkSize);
                if (n == 0)
                    break;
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
        }
        source.close();
        output.setMode(permissions);
        output.setModified(time);
    } catch (const platform::FileError&) {
        m_chunk.clear();
        m_ui.ShowFileError({ enciphering ? Operation::Encryption : Operation::Decryption, sourcePath, {} });
        DiscardOutput(output, enciphering ? -1 : written);
        return false;
    } catch (const Refused&) {
        m_ui.ShowFileError({ enciphering ? Operation::Encryption : Operation::Decryption, sourcePath, {} });
        DiscardOutput(output, -1);
        return false;
    }

    m_ui.SetGaugeProgress(100);
    m_ui.SetGaugeProgress(0);

    if (WrongKey) {
        output.discard();
        return false;
    }
    if (enciphering)
        return FinishEncipher(sourcePath, outputPath, output);
    return FinishDecipher(sourcePath, originalName, keepSource, context, output, written);
}

bool FileTransform::Start(const std::string& sourcePath, std::int64_t& size)
{
    WrongKey = false;
    CurrentSourcePath = sourcePath;
    m_cipher.ComputeKeySeed();
    try {
        size = m_wipe.FileSizeOf(sourcePath);
    } catch (const platform::FileError&) {
        m_ui.ShowFileError({ Operation::Encryption, sourcePath, {} });
        return false;
    }
    m_ui.SetGaugeColor(GaugeColor::Red);
    m_ui.SetGaugeProgress(0);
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
        throw Refused {};
    return true;
}

bool FileTransform::DecipherToMemory(const std::string& sourcePath, platform::SecureBuffer& plain,
                                     std::size_t& plainSize)
{
    DecipheredPath.clear();
    plainSize = 0;
    std::int64_t size = 0;
    if (!Start(sourcePath, size))
        return false;
    GaugeStepper gauge(m_ui, size);
    m_ui.SetStatusText(0, FileNameOf(sourcePath));

    std::string originalName;
    try {
        platform::File source = platform::File::open(sourcePath, platform::Access::ReadWrite);
        if (ReadHeader(source, originalName)) {
            const std::size_t body = std::size_t(std::max<std::int64_t>(0, size - HeaderSize));
            plain = platform::SecureBuffer(body);
            // Chunks start at multiples of the run length, so the key stream meets each run at its start.
            while (plainSize < body) {
                const std::size_t n = source.read(plain.data() + plainSize, std::min(ChunkSize, body - plainSize));
                if (n == 0)
                    break;
                m_cipher.DecipherRuns(plain.data() + plainSize, n);
                plainSize += n;
                gauge.Written(n);
            }
        }
        source.close();
    } catch (const platform::FileError&) {
        plain = platform::SecureBuffer();
        plainSize = 0;
        m_ui.ShowFileError({ Operation::Decryption, sourcePath, {} });
        return false;
    } catch (const Refused&) {
        m_ui.ShowFileError({ Operation::Decryption, sourcePath, {} });
        return false;
    }
    m_ui.SetGaugeProgress(100);
    m_ui.SetGaugeProgress(0);
    if (WrongKey)
        return false;
    OriginalPath = FolderOf(sourcePath) + originalName;
    return true;
}

void FileTransform::DiscardOutput(platform::PendingFile& output, std::int64_t plainBytes)
{
    // Plain data is overwritten before the output goes; enciphered data is simply dropped. The output has
    // no name, so a failed overwrite (a full disk) cannot leave it behind: it vanishes when closed.
    if (plainBytes >= 0 && output.isOpen()) {
        try {
            m_wipe.OverwriteOpenFile(output, plainBytes, false);
        } catch (const platform::FileError&) {
            if (!output.hasNoName())
                throw;
        }
    }
    output.discard();
}

bool FileTransform::FinishEncipher(const std::string& sourcePath, std::string outputPath, platform::PendingFile& output)
{
    int err = 0;
    // The name was free a moment ago; if another file took it meanwhile, take the next free one.
    for (int attempt = 0; !output.commit(outputPath, &err); ++attempt) {
        if (err != EEXIST || attempt >= 100) {
            m_ui.ShowFileError({ Operation::Encryption, sourcePath, {} });
            output.discard();
            return false;
        }
        outputPath = UniqueFileName(outputPath);
    }
    try {
        output.close();
    } catch (const platform::FileError&) {
        // Already synced and named; a late close error cannot lose the data.
    }
    EncipheredPath = outputPath;
    // Only now, with the enciphered twin durable under its final name, may the original go.
    if (!KeepOriginals)
        m_wipe.WipeFile(sourcePath);
    return true;
}

bool FileTransform::FinishDecipher(const std::string& sourcePath, const std::string& originalName, bool keepSource,
                                   NamingContext context, platform::PendingFile& output, std::int64_t plainBytes)
{
    const std::string folder = FolderOf(sourcePath);
    const bool viewer = context == NamingContext::ViewerPage;
    DecipheredPath = RestoredPathFor(sourcePath, originalName, viewer);
    OriginalPath = folder + originalName;
    if (viewer && DecipheredPath == sourcePath) {
        // The viewer's copy would take the enciphered file's own name, and the copy is wiped after showing:
        // the enciphered file would be lost. The copy is not placed.
        m_ui.ShowInformation("I can't rename " + FileNameOf(DecipheredPath), HelpContextMessages);
        DiscardOutput(output, plainBytes);
        return false;
    }
    if (viewer && platform::PathExists(DecipheredPath))
        m_wipe.WipeFile(DecipheredPath);

    int err = 0;
    bool placed = output.commit(DecipheredPath, &err);
    if (!placed && err == EEXIST) {
        const std::string name = FileNameOf(DecipheredPath);
        if (m_ui.AskQuestion(name + " exists. Replace?") != AnswerYes) {
            DiscardOutput(output, plainBytes);
            return false;
        }
        platform::RemovePath(DecipheredPath);
        placed = output.commit(DecipheredPath, &err);
    }
    if (!placed) {
        m_ui.ShowInformation("I can't rename " + FileNameOf(DecipheredPath), HelpContextMessages);
        DiscardOutput(output, plainBytes);
        return false;
    }
    try {
        output.close();
    } catch (const platform::FileError&) {
    }
    // The restored file is durable under its name; the enciphered copy may go (unless the restored file
    // took the enciphered file's own name, when the enciphered copy is already gone).
    if (!keepSource && DecipheredPath != sourcePath)
        platform::RemovePath(sourcePath);
    return true;
}

} // namespace quillock

#include "cipher/WipeFile.h"

#include "cipher/ByteCipher.h"
#include "cipher/FileNames.h"
#include "cipher/GaugeStepper.h"
#include "cipher/UserInterface.h"
#include "platform/Random.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillock {

namespace {
// Writes go out in chunks of this many pattern blocks; the pattern itself is one 4096-byte block.
constexpr int BlocksPerChunk = 16;
constexpr std::int64_t WritebackSize = std::int64_t(4) << 20;

bool IsOutOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}
} // namespace

std::int64_t WipeBlockCount(std::int64_t size)
{
    return std::int64_t(std::nearbyint(double(size) / WorkBufferSize)); // ties to even
}

std::string RandomWipeName(const std::string& path)
{
    const std::string name = FileNameOf(path);
    const std::size_t stemLength = name.size() - ExtensionOf(name).size();
    std::string out = FolderOf(path);
    for (std::size_t i = 0; i < stemLength; ++i)
        out += char('A' + platform::RandomBelow(26));
    return out + ".~Z~";
}

SecureWipe::SecureWipe(ByteCipher& cipher, UserInterface& ui)
    : m_cipher(cipher)
    , m_ui(ui)
{
}

std::int64_t SecureWipe::FileSizeOf(const std::string& path)
{
    platform::File f = platform::File::open(path, platform::Access::ReadWrite);
    const std::int64_t size = f.size();
    f.close();
    return size;
}

void SecureWipe::FillRandomBlock()
{
    std::uint8_t* block = m_cipher.WorkBuffer();
    for (int i = 0; i < WorkBufferSize; ++i)
        block[i] = std::uint8_t(1 + platform::RandomBelow(253));
}

void SecureWipe::OverwriteOpenFile(platform::File& file, std::int64_t size, bool showProgress)
{
    const std::int64_t blocks = WipeBlockCount(size) + 1;
    GaugeStepper gauge(m_ui, size);

    std::vector<std::uint8_t> chunk(std::size_t(BlocksPerChunk) * WorkBufferSize);
    for (int i = 0; i < BlocksPerChunk; ++i)
        std::memcpy(chunk.data() + std::size_t(i) * WorkBufferSize, m_cipher.WorkBuffer(), WorkBufferSize);

    file.seek(0);
    std::int64_t written = 0;
    for (std::int64_t done = 0; done < blocks;) {
        const std::int64_t n = std::min<std::int64_t>(BlocksPerChunk, blocks - done);
        int error = 0;
        const std::size_t wrote = file.writeAvailable(chunk.data(), std::size_t(n) * WorkBufferSize, error);
        written += std::int64_t(wrote);
        if (showProgress)
            gauge.Written(wrote);
        if (error) {
            // Past the old length the blocks only pad the last one; a full disk there leaves no old byte
            // unwritten, so the wipe may go on.
            if (IsOutOfSpace(error) && written >= size)
                break;
            throw platform::FileError("Cannot write", file.path(), error);
        }
        if (written % WritebackSize == 0)
            file.startWriteback(written - WritebackSize, WritebackSize);
        done += n;
    }
    file.syncData();
}

void SecureWipe::WipeFile(const std::string& path)
{
    FillRandomBlock();
    const std::int64_t size = FileSizeOf(path);

    m_ui.SetGaugeColor(GaugeColor::Red);
    m_ui.SetGaugeProgress(0);
    const std::string name = FileNameOf(path);
    if (PathWithoutExtension(name) != ViewerTempStem)
        m_ui.SetStatusText(0, name);

    // Overwrite in place (no truncation, so the same disk blocks are hit). The file takes its wipe
    // name before the overwrite, so that a run killed half-way never leaves damaged data under the
    // file's own name.
    platform::File file = platform::File::open(path, platform::Access::Write);
    std::string current = path;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string wipeName = RandomWipeName(path);
        int err = 0;
        if (platform::RenameNoReplace(path, wipeName, &err)) {
            current = wipeName;
            break;
        }
        if (err != EEXIST)
            break; // not reported: the file is then wiped under its own name
    }

    try {
        OverwriteOpenFile(file, size, true);
        file.close();
    } catch (...) {
        if (current != path)
            platform::RenameNoReplace(current, path); // a wipe that cannot finish leaves the file in place
        throw;
    }
    m_ui.SetGaugeProgress(100);
    m_ui.SetGaugeProgress(0);
    platform::RemovePath(current);
}

} // namespace quillock

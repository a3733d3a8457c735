#include "transform/SecureWipe.h"

#include "primitives/ByteCipher.h"
#include "transform/GaugeStepper.h"
#include "transform/UserInterface.h"
#include "format/Naming.h"
#include "platform/Random.h"
#include "platform/Status.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace quillock {

namespace {
// Writes go out in chunks of this many pattern blocks; the pattern itself is one 4096-byte block.
constexpr int BlocksPerChunk = 16;
constexpr std::int64_t WritebackSize = std::int64_t(4) << 20;
// A wipe run keeps at most this many folders open for their removals' sync.
constexpr std::size_t MaxFoldersUnsynced = 32;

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
    // As many letters as the name has characters before its extension, not bytes.
    const std::size_t stemLength = LetterCount(PathWithoutExtension(name));
    return FolderOf(path) + platform::RandomLetters(stemLength) + ".~Z~";
}

SecureWipe::SecureWipe(UserInterface& ui)
    : m_block(WorkBufferSize)
    , m_ui(ui)
{
}

std::int64_t SecureWipe::FileSizeOf(const std::string& path)
{
    platform::File f = platform::File::Open(path, platform::Access::ReadWrite);
    const std::int64_t size = f.Size();
    f.Close();
    return size;
}

void SecureWipe::FillRandomBlock()
{
    // One fill for the whole block: a draw per byte would cost a system call each.
    platform::FillRandomRange(m_block.data(), WorkBufferSize, 1, 253);
}

std::int64_t SecureWipe::OverwriteOpenFile(platform::File& file, std::int64_t size, bool showProgress,
                                           const std::string& finishingName)
{
    // Each overwrite of a user's file tells a request to give it up once (the counter is reset per file).
    return Overwrite(file, size, showProgress, finishingName, true);
}

std::int64_t SecureWipe::WritePattern(platform::File& file, std::int64_t size, const std::vector<std::uint8_t>& block,
                                      std::vector<std::uint8_t>& chunk,
                                      const std::function<void(std::size_t)>& afterWrite)
{
    const std::int64_t blocks = WipeBlockCount(size) + 1;
    // As many copies of the block as one write takes (a small file's one block is written as it is).
    const std::int64_t perChunk = std::min<std::int64_t>(BlocksPerChunk, blocks);
    if (chunk.size() < std::size_t(perChunk) * WorkBufferSize)
        chunk.resize(std::size_t(BlocksPerChunk) * WorkBufferSize);
    for (std::int64_t i = 0; i < perChunk; ++i)
        std::memcpy(chunk.data() + std::size_t(i) * WorkBufferSize, block.data(), WorkBufferSize);

    std::int64_t written = 0;
    for (std::int64_t done = 0; done < blocks;) {
        const std::int64_t n = std::min<std::int64_t>(perChunk, blocks - done);
        const platform::Written w = file.WriteAvailableAt(written, chunk.data(), std::size_t(n) * WorkBufferSize);
        const int error = w.status.Error();
        const std::size_t wrote = w.count;
        written += std::int64_t(wrote);
        if (afterWrite)
            afterWrite(wrote);
        if (error) {
            // Past the old length the blocks only pad the last one; a full disk there leaves no old byte
            // unwritten, so the wipe may go on.
            if (IsOutOfSpace(error) && written >= size)
                break;
            throw platform::FileError("Cannot write", file.Path(), error);
        }
        if (written % WritebackSize == 0)
            file.StartWriteback(written - WritebackSize, WritebackSize);
        done += n;
    }
    return written;
}

void SecureWipe::TellWritten(GaugeStepper* gauge, std::size_t wrote, const std::string& finishing)
{
    if (gauge)
        gauge->Written(wrote);
    // A half-overwritten file helps nobody: a request to give it up is told, not followed.
    if (!finishing.empty() && !m_toldFinishing && m_ui.AbandonRequested()) {
        m_toldFinishing = true;
        m_ui.WipeFinishing(finishing);
    }
}

std::int64_t SecureWipe::Overwrite(platform::File& file, std::int64_t size, bool showProgress,
                                   const std::string& finishing, bool sync)
{
    GaugeStepper gauge(m_ui, size);
    const std::int64_t written = WritePattern(file, size, m_block, m_chunk, [&](std::size_t wrote) {
        TellWritten(showProgress ? &gauge : nullptr, wrote, finishing);
    });
    if (sync)
        file.SyncData();
    return written;
}

void SecureWipe::WipeOutput(platform::File& file, std::int64_t size, const std::string& shownName)
{
    FillRandomBlock();
    m_ui.FileWorkStarted(size);
    if (PathWithoutExtension(shownName) != ViewerTempStem)
        m_ui.ShowStatus(StatusField::Activity, shownName);
    OverwriteOpenFile(file, size, true);
    m_ui.FileWorkFinished();
}

void SecureWipe::WipeFile(const std::string& path)
{
    WipeFile(WorkItem(path));
}

void SecureWipe::WipeFile(const WorkItem& item)
{
    const std::string folderPath = FolderOf(item.path);
    const platform::Folder folder
        = m_folders.Open(folderPath, item.trusted == std::string::npos ? folderPath.size() : item.trusted);
    const std::string name = FileNameOf(item.path);
    platform::File file = platform::File::OpenAt(folder, name, platform::Access::ReadWrite, platform::Lock::Exclusive);
    WipeOpened(folder, name, file);
}

void SecureWipe::WipeOpened(const platform::Folder& folder, const std::string& name, platform::File& file,
                            const platform::FileState* expected)
{
    const platform::FileState state = OverwriteOpened(folder, name, file, expected);
    file.SyncData();
    RemoveOverwritten(folder, name, state);
    // A removal not synced may be undone by a power cut: the wiped file's name back, over overwritten content.
    if (m_inRun) {
        for (auto& [removedFrom, paths] : m_removals)
            if (removedFrom.SameHandle(folder)) {
                paths.push_back(folder.Path() + name);
                return;
            }
        // A run over many folders holds few of them open: the ones so far are synced now.
        if (m_removals.size() >= MaxFoldersUnsynced)
            SyncRemovalsNow();
        m_removals.push_back({ folder, { folder.Path() + name } });
        return;
    }
    try {
        folder.Sync();
    } catch (const platform::FileError& error) {
        throw platform::FileError("Cannot sync folder", error.Path(), error.Error(), NotDurableReason(error));
    }
}

std::string SecureWipe::NotDurableReason(const platform::FileError& error)
{
    return "its content was overwritten and it was deleted, but the deletion could not be made durable, so its "
           "name may come back: "
        + error.Reason();
}

void SecureWipe::SyncRemovalsNow()
{
    for (const auto& [folder, paths] : m_removals) {
        try {
            folder.Sync();
        } catch (const platform::FileError& error) {
            for (const std::string& path : paths)
                m_notDurable.push_back({ path, NotDurableReason(error) });
        }
    }
    m_removals.clear();
}

std::vector<SecureWipe::NotDurable> SecureWipe::SyncRemovals()
{
    SyncRemovalsNow();
    return std::exchange(m_notDurable, {});
}

platform::FileState SecureWipe::CheckBeforeOverwrite(const platform::Folder& folder, const std::string& name,
                                                     const platform::File& file, const platform::FileState* expected)
{
    const std::string path = folder.Path() + name;
    const platform::FileState state = file.State();
    // Every check that can refuse comes before the first byte is overwritten.
    if (expected && !expected->SameContent(state))
        throw platform::FileError("Changed while it was read:", path, 0,
                                  "it changed while it was read, so it was kept");
    if (state.links > 1)
        throw platform::FileError("Refusing to wipe", path, 0,
                                  "it has " + std::to_string(state.links)
                                      + " names (hard links); wiping it would destroy the other names' content too");
    const auto named = folder.Stat(name);
    if (!named || !named->SameInode(state))
        throw platform::FileError("Replaced while it was read:", path, 0,
                                  "its name now holds another file, so nothing was wiped");
    // A transform that hands its file over (expected given) checked the folder before it read a byte.
    const std::string why = expected ? std::string() : folder.WhyEntriesCannotBeRemoved(state.owner);
    if (!why.empty())
        throw platform::FileError("Cannot remove", path, 0, "it could not be removed afterwards: " + why);
    return state;
}

std::string SecureWipe::TellOverwriteStarted(const std::string& name, std::int64_t size)
{
    m_ui.FileWorkStarted(size);
    const bool shown = PathWithoutExtension(name) != ViewerTempStem;
    if (shown)
        m_ui.ShowStatus(StatusField::Activity, name);
    m_toldFinishing = false;
    return shown ? name : std::string();
}

platform::FileState SecureWipe::OverwriteOpened(const platform::Folder& folder, const std::string& name,
                                                platform::File& file, const platform::FileState* expected)
{
    const platform::FileState state = CheckBeforeOverwrite(folder, name, file, expected);
    FillRandomBlock();
    const std::int64_t size = state.size;
    const std::string finishing = TellOverwriteStarted(name, size);

    GaugeStepper gauge(m_ui, size);
    OverwriteInPlace(file, size, m_block, m_chunk, [&](std::size_t wrote) { TellWritten(&gauge, wrote, finishing); },
                     [&](std::size_t wrote) { TellWritten(nullptr, wrote, finishing); });
    // The caller makes the overwrite durable (now, or together with a group's) before the name goes.
    return state;
}

void SecureWipe::OverwriteInPlace(platform::File& file, std::int64_t size, const std::vector<std::uint8_t>& block,
                                  std::vector<std::uint8_t>& chunk, const std::function<void(std::size_t)>& afterWrite,
                                  const std::function<void(std::size_t)>& afterGrowthWrite)
{
    // Holes of a sparse file gain blocks when overwritten: reserve them first, so a full disk refuses the
    // wipe before anything is written rather than half-way. Only the old length counts: the padding past
    // it may meet a full disk without harm.
    file.Reserve(size);
    // Overwritten in place under its own name, then renamed: a wipe stopped at any moment never leaves
    // readable content under a temporary name.
    const std::int64_t covered = WritePattern(file, size, block, chunk, afterWrite);
    const std::int64_t grown = file.State().size;
    if (grown > covered) {
        // Something wrote to the file during the wipe: cover what it added as well.
        WritePattern(file, grown, block, chunk, afterGrowthWrite);
    }
}

void SecureWipe::OverwriteQuietly(const platform::Folder& folder, const std::string& name, platform::File& file,
                                  const platform::FileState& expected, QuietOverwrite& done)
{
    done = QuietOverwrite();
    done.state = CheckBeforeOverwrite(folder, name, file, &expected);
    // Each thread its own pattern and its own copies of it.
    thread_local std::vector<std::uint8_t> block(WorkBufferSize);
    thread_local std::vector<std::uint8_t> chunk;
    platform::FillRandomRange(block.data(), WorkBufferSize, 1, 253);
    done.begun = true;
    OverwriteInPlace(file, done.state.size, block, chunk,
                     [&](std::size_t wrote) { done.written += std::int64_t(wrote); }, nullptr);
}

void SecureWipe::TellOverwritten(const std::string& name, std::int64_t size, std::int64_t written)
{
    const std::string finishing = TellOverwriteStarted(name, size);
    // The writes as OverwriteOpened tells them, one write's worth at a time.
    GaugeStepper gauge(m_ui, size);
    const std::int64_t blocks = WipeBlockCount(size) + 1;
    const std::int64_t perChunk = std::min<std::int64_t>(BlocksPerChunk, blocks);
    std::int64_t told = 0;
    for (std::int64_t done = 0; done < blocks && told < written; done += perChunk) {
        const std::int64_t wrote = std::min(std::min(blocks - done, perChunk) * WorkBufferSize, written - told);
        TellWritten(&gauge, std::size_t(wrote), finishing);
        told += wrote;
    }
}

std::string SecureWipe::RenameForRemoval(const platform::Folder& folder, const std::string& name,
                                         const platform::FileState& state)
{
    const std::string path = folder.Path() + name;
    const auto stillNamed = folder.Stat(name);
    if (!stillNamed || !stillNamed->SameInode(state))
        throw platform::FileError("Moved during the wipe:", path, 0,
                                  "its content was overwritten, but its name was given to another file meanwhile");
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string wipeName = FileNameOf(RandomWipeName(path));
        int err = 0;
        if ((err = folder.RenameNoReplace(name, wipeName).Error()) == 0) {
            const auto moved = folder.Stat(wipeName);
            if (moved && moved->SameInode(state))
                return wipeName;
            (void)folder.RenameNoReplace(wipeName, name); // not ours: put it back
            break;
        }
        if (err != EEXIST)
            break; // the name stays; the content is already overwritten
    }
    return name;
}

void SecureWipe::RemoveRenamed(const platform::Folder& folder, const std::string& name, const std::string& current,
                               const platform::FileState& state)
{
    int err = 0;
    // The wipe name was checked right after the rename; the own name is checked again before it goes.
    const auto last = current == name ? folder.Stat(current) : platform::Result<platform::FileState>(state);
    if (!last || !last->SameInode(state) || (err = folder.Remove(current).Error()) != 0)
        throw platform::FileError("Cannot delete", folder.Path() + current, err,
                                  "its content was overwritten, but it could not be deleted"
                                      + (err ? ": " + platform::ErrorReason(err) : std::string()));
}

void SecureWipe::RemoveOverwritten(const platform::Folder& folder, const std::string& name,
                                   const platform::FileState& state, bool tellFinished)
{
    const std::string current = RenameForRemoval(folder, name, state);
    if (tellFinished)
        m_ui.FileWorkFinished();
    RemoveRenamed(folder, name, current, state);
    if (current == name)
        TellNotRenamed(name);
}

bool SecureWipe::RemoveOverwrittenQuietly(const platform::Folder& folder, const std::string& name,
                                          const platform::FileState& state)
{
    const std::string current = RenameForRemoval(folder, name, state);
    RemoveRenamed(folder, name, current, state);
    return current != name;
}

void SecureWipe::TellNotRenamed(const std::string& name)
{
    m_ui.ShowInformation(name
                             + " could not be renamed before it was deleted: its content was overwritten, "
                               "but its name may still be readable on the disk.",
                         0);
}

} // namespace quillock

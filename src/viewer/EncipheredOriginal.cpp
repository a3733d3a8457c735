#include "viewer/EncipheredOriginal.h"

#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "transform/FileSource.h"

#include <cerrno>
#include <exception>
#include <new>
#include <optional>

namespace quillock {

format::Kind EncipheredOriginal::KindOf(const std::string& path, PlainCopyId& id)
{
    std::uint8_t head[format::SniffSize] = {};
    std::size_t n = 0;
    try {
        const platform::Folder folder = platform::Folder::Open(FolderOf(path));
        platform::File file
            = platform::File::OpenAt(folder, FileNameOf(path), platform::Access::Read, platform::Lock::None);
        id = PlainCopyId::Of(file.OpenedState());
        n = FileSource(file).Peek(head, sizeof head);
    } catch (const platform::FileError&) {
    }
    return format::Sniff(head, n);
}

EncipheredOriginal EncipheredOriginal::Examine(const PlainCopy& copy, KeyRing& keys)
{
    EncipheredOriginal old;
    old.m_path = copy.encipheredPath;
    if (old.m_path.empty())
        return old;
    const std::string name = FileNameOf(old.m_path);
    std::optional<platform::FileState> st;
    try {
        old.m_folder = platform::Folder::Open(FolderOf(old.m_path));
        if (const auto named = old.m_folder.Stat(name))
            st = *named;
    } catch (const platform::FileError&) {
    }
    if (!st)
        return old; // gone (keepEncryptedCheck off): nothing to check, nothing to replace
    old.m_exists = true;
    old.m_state = *st;
    if (st->kind == platform::EntryKind::Link) {
        old.m_notReplaced = tr("it is a symbolic link now");
        return old;
    }
    if (st->kind != platform::EntryKind::File) {
        old.m_notReplaced = tr("it is not a regular file now");
        return old;
    }
    if (FolderOf(old.m_path) != FolderOf(copy.plainPath)) {
        old.m_notReplaced = tr("it is not in the plain copy's folder");
        return old;
    }

    format::HeaderStatus status = format::HeaderStatus::Damaged;
    bool strong = false;
    std::string reason;
    try {
        platform::File file = platform::File::OpenAt(old.m_folder, name, platform::Access::Read, platform::Lock::None);
        old.m_state = file.OpenedState();
        FileSource in(file);
        std::uint8_t head[format::SniffSize] = {};
        const format::Kind kind = format::Sniff(head, in.Peek(head, sizeof head));
        strong = kind == format::Kind::Strong;
        status = format::NewDecoder(kind, keys)->Begin(in, old.m_state.size, reason);
    } catch (const platform::FileError& error) {
        reason = error.Reason();
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory";
    } catch (const std::exception& error) {
        reason = error.what();
    }
    const bool origin = copy.encipheredId.Is(old.m_state);
    // The one it came from, or a file this program enciphered (the strong format's mark, or a legacy header
    // that the key opens): a legacy file the key does not open cannot be told from any other file.
    old.m_replaceable = origin || strong || status == format::HeaderStatus::Ok;
    if (status == format::HeaderStatus::Ok)
        return old;
    if (!old.m_replaceable && copy.encipheredId.known) {
        old.m_notReplaced = tr("another file now has its name");
        return old; // surely not the .QLD the copy came from: nothing to ask about it
    }
    const QString oldName = FromNativePath(name);
    const QString plainName = FromNativePath(FileNameOf(copy.plainPath));
    if (status == format::HeaderStatus::WrongKey)
        old.m_question = old.m_replaceable
            ? tr("The password does not open %1, which %2 came from. Encrypt %2 under this password anyway, "
                 "replacing %1?")
                  .arg(oldName, plainName)
            : tr("The password does not open %1, which %2 may have come from. Encrypt %2 under this password "
                 "anyway? %1 stays.")
                  .arg(oldName, plainName);
    else
        old.m_question = old.m_replaceable
            ? tr("%1, which %2 came from, could not be checked against the password (%3). Encrypt %2 anyway, "
                 "replacing %1?")
                  .arg(oldName, plainName, FromNativePath(reason))
            : tr("%1, which %2 may have come from, could not be checked against the password (%3). Encrypt %2 "
                 "anyway? %1 stays.")
                  .arg(oldName, plainName, FromNativePath(reason));
    if (!old.m_replaceable)
        old.m_notReplaced = tr("it cannot be told from another file of that name");
    return old;
}

EncipheredOriginal::Outcome EncipheredOriginal::Replace(
    const std::string& made,
    const std::function<void(const std::string& made, const std::string& old)>& beforeReplace) const
{
    const std::string oldName = FileNameOf(m_path);
    const std::string madeName = FileNameOf(made);
    QString why = m_notReplaced;
    if (m_replaceable) {
        if (beforeReplace)
            beforeReplace(made, m_path);
        // At the last moment: the name must still hold the very file examined.
        const platform::Result<platform::FileState> now = m_folder.Stat(oldName);
        if (!now || !now->SameInode(m_state)) {
            why = tr("another file now has its name");
        } else {
            // One rename puts the new file in the old one's place: the old name never lacks a file. The plain copy
            // is gone already, so the new file's own name stays until the replacement is durable: a disk that
            // loses both names of an unsynced rename (ntfs-3g keeps no journal) must still keep one of them.
            // It renames a second name of its own, made durable first, where the file system has hard links.
            std::string second;
            for (int n = 0; n < 100 && second.empty(); ++n) {
                const std::string candidate = "." + madeName + (n ? "." + std::to_string(n) : std::string()) + ".~TX";
                const int linked = m_folder.LinkNoReplace(madeName, candidate).Error();
                if (linked == 0)
                    second = candidate;
                else if (linked != EEXIST)
                    break;
            }
            bool secondDurable = false;
            if (!second.empty()) {
                try {
                    m_folder.Sync();
                    secondDurable = true;
                } catch (const platform::FileError&) {
                    (void)m_folder.Remove(second);
                    second.clear();
                }
            }
            const platform::Status renamed = m_folder.RenameReplacing(secondDurable ? second : madeName, oldName);
            if (!renamed) {
                if (!second.empty())
                    (void)m_folder.Remove(second);
                return { Outcome::Failed,
                         tr("The new encrypted file %1 could not replace %2: %3")
                             .arg(FromNativePath(made), FromNativePath(m_path),
                                  QString::fromLocal8Bit(platform::ErrorReason(renamed.Error()).c_str())) };
            }
            try {
                m_folder.Sync();
                // Durable under the old name: its own name may go now.
                if (secondDurable && m_folder.Remove(madeName))
                    m_folder.Sync();
            } catch (const platform::FileError& e) {
                return { Outcome::Failed,
                         tr("%1 replaced %2, but the folder could not be made durable: %3")
                             .arg(FromNativePath(made), FromNativePath(m_path), FromNativePath(e.Reason())) };
            }
            return { Outcome::Replaced, {} };
        }
    }
    return { Outcome::NotReplaced,
             tr("%1 was not replaced: %2. The plain copy was encrypted as %3.")
                 .arg(FromNativePath(oldName), why, FromNativePath(madeName)) };
}

} // namespace quillock

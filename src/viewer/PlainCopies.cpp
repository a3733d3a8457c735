#include "viewer/PlainCopies.h"

#include "transform/CipherSubsystem.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/qt/NativePath.h"
#include "quillock/Identity.h"
#include "viewer/KeyLifetime.h"
#include "viewer/SecureLauncher.h"

#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

namespace quillock {

namespace {

constexpr int PollMs = 300;
const char* const kGroup = "Launcher";
const char* const kArray = "PlainCopies";

// What the name holds now, a final link not followed; empty when nothing has it (or its folder is gone).
std::optional<platform::FileState> StatNoFollow(const std::string& path)
{
    try {
        const auto st = platform::Folder::Open(FolderOf(path)).Stat(FileNameOf(path));
        return st ? std::optional<platform::FileState>(*st) : std::nullopt;
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
}

PlainCopies::FileId IdOf(const platform::FileState& st)
{
    return { st.device, st.inode, true };
}

bool Same(const PlainCopies::FileId& id, const platform::FileState& st)
{
    return id.known && id.device == st.device && id.inode == st.inode;
}

// Size and modification time: what tells a copy changed without ever reading it.
bool Stamp(const std::string& path, std::int64_t& size, std::int64_t& time)
{
    const std::optional<platform::FileState> st = StatNoFollow(path);
    if (!st)
        return false;
    size = st->size;
    time = st->modified.seconds * 1000000000 + st->modified.nanoseconds;
    return true;
}

// The .QLD's format, told from its first bytes, and which inode it is: one open, no link followed.
format::Kind ExamineEnciphered(const std::string& path, PlainCopies::FileId& id)
{
    std::uint8_t head[format::SniffSize] = {};
    std::size_t n = 0;
    try {
        const platform::Folder folder = platform::Folder::Open(FolderOf(path));
        platform::File file
            = platform::File::OpenAt(folder, FileNameOf(path), platform::Access::Read, platform::Lock::None);
        id = IdOf(file.OpenedState());
        n = file.ReadAt(0, head, sizeof head);
    } catch (const platform::FileError&) {
    }
    return format::Sniff(head, n);
}

// A file read from its start, for a decoder's header.
class FileStream : public format::Source
{
public:
    explicit FileStream(platform::File& file)
        : m_file(file)
    {
    }
    std::size_t Get(std::uint8_t* data, std::size_t count) override { return m_file.Read(data, count); }

private:
    platform::File& m_file;
};

QSettings Settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(identity::Maker),
                     QString::fromLatin1(identity::SettingsApplication));
}

} // namespace

struct PlainCopies::OldFile
{
    std::string path;
    platform::Folder folder; // where it was examined; the rename goes through this descriptor
    bool exists = false; // something has the name
    bool replaceable = false; // the very .QLD the copy came from, or a file enciphered by this program
    platform::FileState state; // the inode examined
    QString notReplaced; // when it exists and may not be replaced: why
    QString question; // asked before going on: the password does not open it, or it could not be checked
};

PlainCopies::PlainCopies(CipherSubsystem& core, KeyLifetime& life, ShellServices& shell, QObject* parent)
    : QObject(parent)
    , programRuns(platform::ProgramRuns)
    , m_core(core)
    , m_life(life)
    , m_host(shell)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &PlainCopies::FileEvent);
    // An editor that saves by writing a new file and renaming it over the old drops the file's watch;
    // the folder's change brings it back.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) {
        for (const Copy& c : std::vector<Copy>(m_copies))
            FileEvent(FromNativePath(c.plainPath));
    });
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &PlainCopies::CheckPrograms);
    try {
        m_closeWatch.emplace();
        m_closeWrites = new QSocketNotifier(m_closeWatch->Descriptor(), QSocketNotifier::Read, this);
        connect(m_closeWrites, &QSocketNotifier::activated, this, &PlainCopies::ReadCloseWrites);
    } catch (const platform::FileError&) {
        // No watch to be had: a program's end is then told by its process alone.
    }
}

PlainCopies::~PlainCopies() = default;

void PlainCopies::Restored(const std::string& plainPath, const std::string& encipheredPath)
{
    Copy copy;
    copy.plainPath = plainPath;
    copy.encipheredPath = encipheredPath;
    copy.kind = ExamineEnciphered(encipheredPath, copy.encipheredId);
    if (const auto st = StatNoFollow(plainPath); st && st->kind == platform::EntryKind::File) {
        copy.restoredSize = st->size;
        copy.restoredTime = st->modified.seconds * 1000000000 + st->modified.nanoseconds;
        copy.plainId = IdOf(*st);
    }
    const int at = IndexOf(plainPath);
    if (at >= 0)
        m_copies[std::size_t(at)] = copy;
    else
        m_copies.push_back(copy);
    Watch(copy);
    Save();
    emit changed();
}

void PlainCopies::Started(const std::string& plainPath, long pid)
{
    const int at = IndexOf(plainPath);
    if (at < 0)
        return;
    Copy& copy = m_copies[std::size_t(at)];
    copy.open = true;
    copy.pid = pid;
    // Without the process, the last writer closing the file is the best sign that the program is done.
    if (pid <= 0 && m_closeWatch) {
        const platform::Result<int> wd = m_closeWatch->Add(plainPath, platform::FileWatch::ClosedAfterWrite);
        if (wd)
            m_closeWatches.emplace_back(*wd, plainPath);
    }
    UpdateTimer();
    emit changed();
}

void PlainCopies::Forget(const std::string& plainPath)
{
    const int at = IndexOf(plainPath);
    if (at >= 0)
        Remove(at);
}

PlainCopies::State PlainCopies::StateOf(const Copy& copy)
{
    if (copy.open)
        return State::Open;
    return copy.changed ? State::Changed : State::Unchanged;
}

QString PlainCopies::StateText(State state)
{
    switch (state) {
    case State::Open:
        return tr("open");
    case State::Changed:
        return tr("changed");
    case State::Unchanged:
        break;
    }
    return tr("unchanged");
}

int PlainCopies::IndexOf(const std::string& plainPath) const
{
    for (std::size_t i = 0; i < m_copies.size(); ++i)
        if (m_copies[i].plainPath == plainPath)
            return int(i);
    return -1;
}

bool PlainCopies::Refresh(Copy& copy)
{
    std::int64_t size = -1, time = 0;
    const bool now = Stamp(copy.plainPath, size, time) && (size != copy.restoredSize || time != copy.restoredTime);
    const bool moved = now != copy.changed;
    copy.changed = now;
    return moved;
}

void PlainCopies::FileEvent(const QString& path)
{
    const int at = IndexOf(ToNativePath(path));
    if (at < 0)
        return;
    Copy& copy = m_copies[std::size_t(at)];
    if (!platform::PathExists(copy.plainPath)) {
        // Gone for a moment while an editor replaces it, or for good: the folder's event tells.
        return;
    }
    if (!m_watcher->files().contains(path))
        m_watcher->addPath(path);
    if (copy.open)
        Follow(copy);
    if (Refresh(copy))
        emit changed();
}

void PlainCopies::CheckPrograms()
{
    for (const Copy& c : std::vector<Copy>(m_copies)) {
        if (!c.open || c.pid <= 0 || (programRuns && programRuns(c.pid)))
            continue;
        const int at = IndexOf(c.plainPath);
        if (at >= 0)
            ProgramEnded(at);
    }
    UpdateTimer();
}

void PlainCopies::ReadCloseWrites()
{
    for (;;) {
        const std::vector<platform::FileWatch::Event> events = m_closeWatch->Read();
        if (events.empty())
            break;
        for (const platform::FileWatch::Event& event : events) {
            if (!(event.changes & platform::FileWatch::ClosedAfterWrite))
                continue;
            for (const auto& [wd, path] : m_closeWatches) {
                const int at = wd == event.watch ? IndexOf(path) : -1;
                if (at >= 0 && m_copies[std::size_t(at)].open && m_copies[std::size_t(at)].pid <= 0) {
                    Refresh(m_copies[std::size_t(at)]);
                    if (m_copies[std::size_t(at)].changed) {
                        ProgramEnded(at);
                        break;
                    }
                }
            }
        }
    }
}

void PlainCopies::ProgramEnded(int index)
{
    Copy& copy = m_copies[std::size_t(index)];
    copy.open = false;
    copy.pid = 0;
    Follow(copy); // its last save, should that have come by a rename the watcher has not told yet
    Refresh(copy);
    emit changed();
    if (copy.changed && !copy.offered)
        Offer(index);
}

void PlainCopies::Follow(Copy& copy)
{
    // Only a regular file: a link or anything else put under the name never becomes the copy.
    const std::optional<platform::FileState> st = StatNoFollow(copy.plainPath);
    if (!st || st->kind != platform::EntryKind::File || Same(copy.plainId, *st))
        return;
    copy.plainId = IdOf(*st);
    Save();
}

void PlainCopies::Offer(int index)
{
    Copy& copy = m_copies[std::size_t(index)];
    copy.offered = true;
    const std::string plain = copy.plainPath;
    const QString name = FromNativePath(FileNameOf(plain));
    const QString question = platform::PathExists(copy.encipheredPath)
        ? tr("%1 was changed. Encrypt it again, replacing %2?")
              .arg(name, FromNativePath(FileNameOf(copy.encipheredPath)))
        : tr("%1 was changed. Encrypt it again?").arg(name);
    if (m_host.AskQuestion(question) != AnswerYes)
        return;
    const int at = IndexOf(plain); // the list may have moved while the box was open
    if (at >= 0)
        EncipherAgain(at);
}

bool PlainCopies::StillTheCopy(int index, bool wiping)
{
    const std::string plain = m_copies[std::size_t(index)].plainPath;
    const FileId id = m_copies[std::size_t(index)].plainId;
    const QString name = FromNativePath(FileNameOf(plain));
    const std::optional<platform::FileState> st = StatNoFollow(plain);
    if (!st)
        return true; // gone: the action finds that out and says so
    QString why;
    if (st->kind == platform::EntryKind::Link)
        why = tr("it is a symbolic link now");
    else if (st->kind != platform::EntryKind::File)
        why = tr("it is not a regular file now");
    else if (id.known && !Same(id, *st))
        why = tr("another file now has its name");
    if (!why.isEmpty()) {
        const QString question = wiping
            ? tr("%1 was not wiped: %2, so it is not the plain copy that was restored. Take it off the list? "
                 "(The file stays as it is.)")
            : tr("%1 was not encrypted: %2, so it is not the plain copy that was restored. Take it off the list? "
                 "(The file stays as it is.)");
        if (m_host.AskQuestion(question.arg(name, why)) == AnswerYes) {
            const int at = IndexOf(plain);
            if (at >= 0)
                Remove(at);
        }
        return false;
    }
    if (id.known)
        return true;
    // Listed by an earlier version, which kept no inode: only the user can tell it is still the copy.
    const QString question = wiping
        ? tr("%1 was listed by an earlier version, which did not note which file it is, so it cannot be told "
             "from another file of that name. Wipe it anyway?")
        : tr("%1 was listed by an earlier version, which did not note which file it is, so it cannot be told "
             "from another file of that name. Encrypt it anyway?");
    if (m_host.AskQuestion(question.arg(name)) != AnswerYes)
        return false;
    const int at = IndexOf(plain);
    if (at < 0)
        return false;
    // Vouched for: from here on the file now under the name is the copy, and nothing else is.
    m_copies[std::size_t(at)].plainId = IdOf(*st);
    Save();
    return true;
}

PlainCopies::OldFile PlainCopies::ExamineOld(const Copy& copy)
{
    OldFile old;
    old.path = copy.encipheredPath;
    if (old.path.empty())
        return old;
    const std::string name = FileNameOf(old.path);
    std::optional<platform::FileState> st;
    try {
        old.folder = platform::Folder::Open(FolderOf(old.path));
        if (const auto named = old.folder.Stat(name))
            st = *named;
    } catch (const platform::FileError&) {
    }
    if (!st)
        return old; // gone (keepEncryptedCheck off): nothing to check, nothing to replace
    old.exists = true;
    old.state = *st;
    if (st->kind == platform::EntryKind::Link) {
        old.notReplaced = tr("it is a symbolic link now");
        return old;
    }
    if (st->kind != platform::EntryKind::File) {
        old.notReplaced = tr("it is not a regular file now");
        return old;
    }
    if (FolderOf(old.path) != FolderOf(copy.plainPath)) {
        old.notReplaced = tr("it is not in the plain copy's folder");
        return old;
    }

    // Opened once, no link followed; only its header is read, to tell whether the password opens it.
    format::HeaderStatus status = format::HeaderStatus::Damaged;
    bool strong = false;
    std::string reason;
    try {
        platform::File file = platform::File::OpenAt(old.folder, name, platform::Access::Read, platform::Lock::None);
        old.state = file.OpenedState();
        std::uint8_t head[format::SniffSize] = {};
        const format::Kind kind = format::Sniff(head, file.ReadAt(0, head, sizeof head));
        strong = kind == format::Kind::Strong;
        FileStream in(file);
        status = format::NewDecoder(kind, m_core.keys)->Begin(in, old.state.size, reason);
    } catch (const platform::FileError& error) {
        reason = error.Reason();
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory";
    } catch (const std::exception& error) {
        reason = error.what();
    }
    const bool origin = Same(copy.encipheredId, old.state);
    // The one it came from, or a file this program enciphered (the strong format's mark, or a legacy header
    // that the key opens): a legacy file the key does not open cannot be told from any other file.
    old.replaceable = origin || strong || status == format::HeaderStatus::Ok;
    if (status == format::HeaderStatus::Ok)
        return old;
    if (!old.replaceable && copy.encipheredId.known) {
        old.notReplaced = tr("another file now has its name");
        return old; // surely not the .QLD the copy came from: nothing to ask about it
    }
    const QString oldName = FromNativePath(name);
    const QString plainName = FromNativePath(FileNameOf(copy.plainPath));
    if (status == format::HeaderStatus::WrongKey)
        old.question = old.replaceable
            ? tr("The password does not open %1, which %2 came from. Encrypt %2 under this password anyway, "
                 "replacing %1?")
                  .arg(oldName, plainName)
            : tr("The password does not open %1, which %2 may have come from. Encrypt %2 under this password "
                 "anyway? %1 stays.")
                  .arg(oldName, plainName);
    else
        old.question = old.replaceable
            ? tr("%1, which %2 came from, could not be checked against the password (%3). Encrypt %2 anyway, "
                 "replacing %1?")
                  .arg(oldName, plainName, FromNativePath(reason))
            : tr("%1, which %2 may have come from, could not be checked against the password (%3). Encrypt %2 "
                 "anyway? %1 stays.")
                  .arg(oldName, plainName, FromNativePath(reason));
    if (!old.replaceable)
        old.notReplaced = tr("it cannot be told from another file of that name");
    return old;
}

bool PlainCopies::EncipherAgain(int index)
{
    if (index < 0 || std::size_t(index) >= m_copies.size())
        return false;
    const std::string plain = m_copies[std::size_t(index)].plainPath;
    if (!StillTheCopy(index, false))
        return false;
    const int checked = IndexOf(plain); // the list may have moved while a box was open
    if (checked < 0)
        return false;
    const Copy copy = m_copies[std::size_t(checked)];
    m_life.RestartKeyLife();
    bool typedNow = false;
    if (!m_core.keys.HasKey()) {
        // Typed twice: one typo must never encipher the copy under a password nobody knows, then wipe it.
        m_host.ShowEncryptionPasswordDialog(m_core.keys);
        if (!m_core.keys.HasKey())
            return false;
        typedNow = true;
        m_life.ShowCountdown(true, true);
    }
    m_host.SetWaitCursor(true);
    const OldFile old = ExamineOld(copy);
    m_host.SetWaitCursor(false);
    if (!old.question.isEmpty() && m_host.AskQuestion(old.question) != AnswerYes) {
        if (typedNow) {
            // As it was before: no key, so the next try asks for the password again.
            m_core.keys.EmptyKey();
            m_life.StopCountdown();
        }
        return false;
    }
    FileTransform& transform = m_core.transform;
    const format::Kind before = transform.EncipherFormat();
    const format::StrongCost cost = transform.EncipherCost();
    transform.SetEncipherFormat(copy.kind, cost);
    m_host.SetWaitCursor(true);
    // To the normal name (another one when the old file still holds it); the plain copy is wiped only
    // once the new file is durable, whatever an earlier Encrypt box said about keeping originals.
    WorkItem item(copy.plainPath);
    // The very file examined above: a name swapped since then is refused, not enciphered and wiped.
    item.expectInode = copy.plainId.known;
    item.expectedDevice = copy.plainId.device;
    item.expectedInode = copy.plainId.inode;
    const TransformResult result = transform.Encipher(item, { SourceAfter::Removed });
    m_host.SetWaitCursor(false);
    transform.SetEncipherFormat(before, cost);
    if (!result.ok())
        return false; // the core has said why; the copy stays listed
    const int at = IndexOf(copy.plainPath);
    if (at >= 0)
        Remove(at);
    if (old.exists && result.outputPath != old.path)
        ReplaceOld(old, result.outputPath);
    m_host.RefreshFileList();
    return true;
}

void PlainCopies::ReplaceOld(const OldFile& old, const std::string& made)
{
    const std::string oldName = FileNameOf(old.path);
    const std::string madeName = FileNameOf(made);
    QString why = old.notReplaced;
    if (old.replaceable) {
        if (beforeReplace)
            beforeReplace(made, old.path);
        // At the last moment: the name must still hold the very file examined.
        const platform::Result<platform::FileState> now = old.folder.Stat(oldName);
        if (!now || !now->SameInode(old.state)) {
            why = tr("another file now has its name");
        } else {
            // One rename puts the new file in the old one's place: the old name never lacks a file. The plain copy
            // is gone already, so the new file's own name stays until the replacement is durable: a disk that
            // loses both names of an unsynced rename (ntfs-3g keeps no journal) must still keep one of them.
            // It renames a second name of its own, made durable first, where the file system has hard links.
            std::string second;
            for (int n = 0; n < 100 && second.empty(); ++n) {
                const std::string candidate = "." + madeName + (n ? "." + std::to_string(n) : std::string()) + ".~TX";
                const int linked = old.folder.LinkNoReplace(madeName, candidate).Error();
                if (linked == 0)
                    second = candidate;
                else if (linked != EEXIST)
                    break;
            }
            bool secondDurable = false;
            if (!second.empty()) {
                try {
                    old.folder.Sync();
                    secondDurable = true;
                } catch (const platform::FileError&) {
                    (void)old.folder.Remove(second);
                    second.clear();
                }
            }
            const platform::Status renamed = old.folder.RenameReplacing(secondDurable ? second : madeName, oldName);
            const int error = renamed.Error();
            if (!renamed) {
                if (!second.empty())
                    (void)old.folder.Remove(second);
                m_host.ShowError(tr("The new encrypted file %1 could not replace %2: %3")
                                         .arg(FromNativePath(made), FromNativePath(old.path),
                                              QString::fromLocal8Bit(std::strerror(error))));
                return;
            }
            try {
                old.folder.Sync();
                // Durable under the old name: its own name may go now.
                if (secondDurable && old.folder.Remove(madeName))
                    old.folder.Sync();
            } catch (const platform::FileError& e) {
                m_host.ShowError(
                    tr("%1 replaced %2, but the folder could not be made durable: %3")
                        .arg(FromNativePath(made), FromNativePath(old.path), FromNativePath(e.Reason())));
            }
            return;
        }
    }
    m_host.ShowInformation(tr("%1 was not replaced: %2. The plain copy was encrypted as %3.")
                               .arg(FromNativePath(oldName), why, FromNativePath(madeName)),
                           HelpContextMessages);
}

bool PlainCopies::Wipe(int index)
{
    if (index < 0 || std::size_t(index) >= m_copies.size())
        return false;
    const std::string plain = m_copies[std::size_t(index)].plainPath;
    if (!StillTheCopy(index, true))
        return false;
    int at = IndexOf(plain);
    if (at < 0)
        return false;
    Refresh(m_copies[std::size_t(at)]);
    if (m_copies[std::size_t(at)].changed
        && m_host.AskQuestion(tr("%1 was changed since it was restored; wiping it loses the changes. Wipe it?")
                                  .arg(FromNativePath(FileNameOf(plain))))
            != AnswerYes)
        return false;
    at = IndexOf(plain);
    if (at < 0)
        return false;
    if (StatNoFollow(plain)) {
        // Opened once, no link followed, and wiped only if it is the inode the list holds.
        const FileId id = m_copies[std::size_t(at)].plainId;
        try {
            const platform::Folder folder = platform::Folder::Open(FolderOf(plain));
            const std::string name = FileNameOf(plain);
            platform::File file
                = platform::File::OpenAt(folder, name, platform::Access::ReadWrite, platform::Lock::Exclusive);
            if (!Same(id, file.OpenedState())) {
                m_host.ShowError(tr("%1 was not wiped: another file now has its name.").arg(FromNativePath(plain)));
                return false;
            }
            m_core.wipe.WipeOpened(folder, name, file);
        } catch (const platform::FileError& e) {
            m_host.ShowError(FromNativePath(e.what()));
            return false;
        }
    }
    at = IndexOf(plain);
    if (at >= 0)
        Remove(at);
    m_host.RefreshFileList();
    return true;
}

void PlainCopies::Remove(int index)
{
    const Copy copy = m_copies[std::size_t(index)];
    m_copies.erase(m_copies.begin() + index);
    Unwatch(copy);
    Save();
    UpdateTimer();
    emit changed();
}

void PlainCopies::Watch(const Copy& copy)
{
    const QString file = FromNativePath(copy.plainPath);
    const QString folder = FromNativePath(FolderOf(copy.plainPath));
    if (!m_watcher->files().contains(file))
        m_watcher->addPath(file);
    if (!m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
}

void PlainCopies::Unwatch(const Copy& copy)
{
    m_watcher->removePath(FromNativePath(copy.plainPath));
    const std::string folder = FolderOf(copy.plainPath);
    bool folderInUse = false;
    for (const Copy& c : m_copies)
        folderInUse = folderInUse || FolderOf(c.plainPath) == folder;
    if (!folderInUse)
        m_watcher->removePath(FromNativePath(folder));
    for (auto it = m_closeWatches.begin(); it != m_closeWatches.end();) {
        if (it->second == copy.plainPath) {
            m_closeWatch->Remove(it->first);
            it = m_closeWatches.erase(it);
        } else {
            ++it;
        }
    }
}

void PlainCopies::UpdateTimer()
{
    bool any = false;
    for (const Copy& c : m_copies)
        any = any || (c.open && c.pid > 0);
    if (any && !m_poll.isActive())
        m_poll.start();
    else if (!any)
        m_poll.stop();
}

void PlainCopies::Save() const
{
    QSettings settings = Settings();
    settings.beginGroup(QString::fromLatin1(kGroup));
    settings.remove(QString::fromLatin1(kArray));
    settings.beginWriteArray(QString::fromLatin1(kArray), int(m_copies.size()));
    for (std::size_t i = 0; i < m_copies.size(); ++i) {
        const Copy& c = m_copies[i];
        settings.setArrayIndex(int(i));
        settings.setValue(QStringLiteral("Plain"), FromNativePath(c.plainPath));
        settings.setValue(QStringLiteral("Encrypted"), FromNativePath(c.encipheredPath));
        settings.setValue(QStringLiteral("Format"),
                          c.kind == format::Kind::Strong ? QStringLiteral("strong") : QStringLiteral("legacy"));
        settings.setValue(QStringLiteral("Size"), QString::number(c.restoredSize));
        settings.setValue(QStringLiteral("Modified"), QString::number(c.restoredTime));
        // Which inodes: without them a name would be taken on trust at the next start.
        const auto saveId = [&settings](const char* device, const char* inode, const FileId& id) {
            if (id.known) {
                settings.setValue(QLatin1String(device), QString::number(id.device));
                settings.setValue(QLatin1String(inode), QString::number(id.inode));
            }
        };
        saveId("Device", "Inode", c.plainId);
        saveId("EncryptedDevice", "EncryptedInode", c.encipheredId);
    }
    settings.endArray();
    settings.endGroup();
    settings.sync();
}

void PlainCopies::Load()
{
    for (const Copy& c : std::vector<Copy>(m_copies))
        Unwatch(c);
    m_copies.clear();
    QSettings settings = Settings();
    settings.beginGroup(QString::fromLatin1(kGroup));
    const int n = settings.beginReadArray(QString::fromLatin1(kArray));
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        Copy c;
        c.plainPath = ToNativePath(settings.value(QStringLiteral("Plain")).toString());
        c.encipheredPath = ToNativePath(settings.value(QStringLiteral("Encrypted")).toString());
        c.kind = settings.value(QStringLiteral("Format")).toString() == QStringLiteral("strong") ? format::Kind::Strong
                                                                                                 : format::Kind::Legacy;
        c.restoredSize = settings.value(QStringLiteral("Size")).toString().toLongLong();
        c.restoredTime = settings.value(QStringLiteral("Modified")).toString().toLongLong();
        // Entries of an earlier version hold no inode: unknown, so nothing is done to them unasked.
        const auto loadId = [&settings](const char* device, const char* inode, FileId& id) {
            bool deviceOk = false, inodeOk = false;
            id.device = settings.value(QLatin1String(device)).toString().toULongLong(&deviceOk);
            id.inode = settings.value(QLatin1String(inode)).toString().toULongLong(&inodeOk);
            id.known = deviceOk && inodeOk;
        };
        loadId("Device", "Inode", c.plainId);
        loadId("EncryptedDevice", "EncryptedInode", c.encipheredId);
        if (c.plainPath.empty() || !platform::PathExists(c.plainPath) || IndexOf(c.plainPath) >= 0)
            continue;
        Refresh(c);
        c.offered = true; // named in the list; no question about an earlier session's program
        m_copies.push_back(c);
        Watch(c);
    }
    settings.endArray();
    settings.endGroup();
    Save();
    emit changed();
}

QString PlainCopies::LeftOnDiskText() const
{
    QStringList names;
    for (const Copy& c : m_copies)
        if (platform::PathExists(c.plainPath))
            names << FromNativePath(c.plainPath);
    if (names.isEmpty())
        return {};
    return tr("These plain copies are still on disk:\n%1\n\nThe Launcher page lists them, also at the next start: "
              "\"Encrypt again\" or \"Wipe\" them there.")
        .arg(names.join(QLatin1Char('\n')));
}

PlainCopiesPanel::PlainCopiesPanel(PlainCopies& copies, QTreeWidget& list, QPushButton& encipherAgain,
                                   QPushButton& wipe)
    : QObject(&list)
    , m_copies(copies)
    , m_list(list)
    , m_encipherAgain(encipherAgain)
    , m_wipe(wipe)
{
    m_list.setColumnCount(2);
    m_list.setHeaderLabels({ tr("Plain copy"), tr("State") });
    m_list.setRootIsDecorated(false);
    m_list.setSelectionMode(QAbstractItemView::SingleSelection);
    m_list.header()->setStretchLastSection(false);
    m_list.header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list.header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(&m_copies, &PlainCopies::changed, this, &PlainCopiesPanel::Fill);
    connect(&m_list, &QTreeWidget::itemSelectionChanged, this, &PlainCopiesPanel::UpdateButtons);
    connect(&m_encipherAgain, &QPushButton::clicked, this, [this] { m_copies.EncipherAgain(Selected()); });
    connect(&m_wipe, &QPushButton::clicked, this, [this] { m_copies.Wipe(Selected()); });
    Fill();
}

void PlainCopiesPanel::Fill()
{
    const QTreeWidgetItem* current = m_list.currentItem();
    const QString selected = current ? current->data(0, Qt::UserRole).toString() : QString();
    m_list.clear();
    for (const PlainCopies::Copy& c : m_copies.Copies()) {
        const QString path = FromNativePath(c.plainPath);
        QString state = PlainCopies::StateText(PlainCopies::StateOf(c));
        if (c.open && c.changed)
            state = tr("open, changed");
        auto* item = new QTreeWidgetItem(&m_list, { FromNativePath(FileNameOf(c.plainPath)), state });
        item->setData(0, Qt::UserRole, path);
        item->setToolTip(0, path);
        if (path == selected)
            m_list.setCurrentItem(item);
    }
    if (!m_list.currentItem() && m_list.topLevelItemCount() > 0)
        m_list.setCurrentItem(m_list.topLevelItem(0));
    UpdateButtons();
}

int PlainCopiesPanel::Selected() const
{
    const QTreeWidgetItem* item = m_list.currentItem();
    return item ? m_copies.IndexOf(ToNativePath(item->data(0, Qt::UserRole).toString())) : -1;
}

void PlainCopiesPanel::UpdateButtons()
{
    const bool any = Selected() >= 0;
    m_encipherAgain.setEnabled(any);
    m_wipe.setEnabled(any);
}

} // namespace quillock

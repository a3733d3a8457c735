#include "viewer/PlainCopies.h"

#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/qt/NativePath.h"
#include "transform/CipherSubsystem.h"
#include "viewer/EncipheredOriginal.h"
#include "viewer/KeyLifetime.h"
#include "viewer/SecureLauncher.h"

#include <QStringList>
#include <optional>

namespace quillock {

namespace {

constexpr int PollMs = 300;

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

} // namespace

PlainCopies::PlainCopies(CipherSubsystem& core, KeyLifetime& life, ShellServices& shell, QObject* parent)
    : QObject(parent)
    , programRuns(platform::ProgramRuns)
    , m_core(core)
    , m_life(life)
    , m_host(shell)
{
    connect(&m_watch, &PlainCopyWatch::nameChanged, this, &PlainCopies::NameChanged);
    connect(&m_watch, &PlainCopyWatch::closedAfterWrite, this, &PlainCopies::ClosedAfterWrite);
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &PlainCopies::CheckPrograms);
}

PlainCopies::~PlainCopies() = default;

void PlainCopies::Restored(const std::string& plainPath, const std::string& encipheredPath)
{
    Copy copy;
    copy.plainPath = plainPath;
    copy.encipheredPath = encipheredPath;
    copy.kind = EncipheredOriginal::KindOf(encipheredPath, copy.encipheredId);
    if (const auto st = StatNoFollow(plainPath); st && st->kind == platform::EntryKind::File) {
        copy.restoredSize = st->size;
        copy.restoredTime = st->modified.seconds * 1000000000 + st->modified.nanoseconds;
        copy.plainId = PlainCopyId::Of(*st);
    }
    const int at = IndexOf(plainPath);
    if (at >= 0)
        m_copies[std::size_t(at)] = copy;
    else
        m_copies.push_back(copy);
    m_watch.Watch(plainPath);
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
    if (pid <= 0)
        m_watch.WatchCloses(plainPath);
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

void PlainCopies::NameChanged(const std::string& path)
{
    const int at = IndexOf(path);
    if (at < 0)
        return;
    Copy& copy = m_copies[std::size_t(at)];
    if (!platform::PathExists(copy.plainPath)) {
        // Gone for a moment while an editor replaces it, or for good: the folder's next event tells.
        return;
    }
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

void PlainCopies::ClosedAfterWrite(const std::string& path)
{
    const int at = IndexOf(path);
    if (at < 0 || !m_copies[std::size_t(at)].open || m_copies[std::size_t(at)].pid > 0)
        return;
    Refresh(m_copies[std::size_t(at)]);
    if (m_copies[std::size_t(at)].changed)
        ProgramEnded(at);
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
    if (!st || st->kind != platform::EntryKind::File || copy.plainId.Is(*st))
        return;
    copy.plainId = PlainCopyId::Of(*st);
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
    else if (id.known && !id.Is(*st))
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
    m_copies[std::size_t(at)].plainId = PlainCopyId::Of(*st);
    Save();
    return true;
}

bool PlainCopies::EncipherAgain(int index)
{
    if (index < 0 || std::size_t(index) >= m_copies.size())
        return false;
    const std::string plain = m_copies[std::size_t(index)].plainPath;
    if (!m_copies[std::size_t(index)].kind) {
        // Written in a format only another version has: enciphering it in one of ours would not give it back as
        // it came. It stays listed, to be wiped or dealt with by that version.
        m_host.ShowError(tr("%1 was not encrypted again: the list names its format \"%2\", which this version "
                            "does not have.")
                             .arg(FromNativePath(FileNameOf(plain)),
                                  QString::fromStdString(m_copies[std::size_t(index)].unknownFormat)));
        return false;
    }
    if (m_copies[std::size_t(index)].wipeUnfinished) {
        // Its bytes may be the wipe's, not the user's: enciphered again, they would replace the enciphered file.
        m_host.ShowError(tr("%1 was not encrypted again: a wipe of it did not finish, so it may hold overwritten "
                            "bytes. Wipe it.")
                             .arg(FromNativePath(FileNameOf(plain))));
        return false;
    }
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
    const EncipheredOriginal old = EncipheredOriginal::Examine(copy, m_core.keys);
    m_host.SetWaitCursor(false);
    if (!old.Question().isEmpty() && m_host.AskQuestion(old.Question()) != AnswerYes) {
        if (typedNow) {
            // As it was before: no key, so the next try asks for the password again.
            m_core.keys.EmptyKey();
            m_life.StopCountdown();
        }
        return false;
    }
    m_host.SetWaitCursor(true);
    // To the normal name (another one when the old file still holds it); the plain copy is wiped only
    // once the new file is durable, whatever an earlier Encrypt box said about keeping originals.
    WorkItem item(copy.plainPath);
    // The very file examined above: a name swapped since then is refused, not enciphered and wiped.
    item.expectInode = copy.plainId.known;
    item.expectedDevice = copy.plainId.device;
    item.expectedInode = copy.plainId.inode;
    // In the format it came in, at the cost the front end set for its runs. The wipe of the copy once its new
    // file is durable must not read as its program saving it.
    m_watch.Unwatch(copy.plainPath);
    std::int64_t sizeBefore = -1, timeBefore = 0;
    (void)Stamp(copy.plainPath, sizeBefore, timeBefore);
    const TransformResult result
        = m_core.transform.Encipher(item, { SourceAfter::Removed, *copy.kind, m_core.runs.DefaultCost() });
    m_host.SetWaitCursor(false);
    if (!result.ok()) {
        // The core has said why; the copy stays listed. A copy written since the look before has begun to be wiped.
        std::int64_t size = -1, time = 0;
        const bool untouched = Stamp(copy.plainPath, size, time) && size == sizeBefore && time == timeBefore;
        KeepAfterFailedWipe(copy.plainPath, !untouched);
        return false;
    }
    const int at = IndexOf(copy.plainPath);
    if (at >= 0)
        Remove(at);
    if (old.Exists() && result.outputPath != old.Path())
        ReplaceOld(old, result.outputPath);
    m_host.RefreshFileList();
    return true;
}

void PlainCopies::ReplaceOld(const EncipheredOriginal& old, const std::string& made)
{
    const EncipheredOriginal::Outcome outcome = old.Replace(made, beforeReplace);
    if (outcome.kind == EncipheredOriginal::Outcome::Failed)
        m_host.ShowError(outcome.text);
    else if (outcome.kind == EncipheredOriginal::Outcome::NotReplaced)
        m_host.ShowInformation(outcome.text, HelpContextMessages);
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
        // The wipe's own writes and close must not read as the copy's program saving it.
        m_watch.Unwatch(plain);
        bool overwriting = false;
        try {
            const platform::Folder folder = platform::Folder::Open(FolderOf(plain));
            const std::string name = FileNameOf(plain);
            platform::File file
                = platform::File::OpenAt(folder, name, platform::Access::ReadWrite, platform::Lock::Exclusive);
            if (!id.Is(file.OpenedState())) {
                KeepAfterFailedWipe(plain, false);
                m_host.ShowError(tr("%1 was not wiped: another file now has its name.").arg(FromNativePath(plain)));
                return false;
            }
            overwriting = true;
            m_core.wipe.WipeOpened(folder, name, file);
        } catch (const platform::FileError& e) {
            // Opened and the same inode, the overwrite may have begun.
            KeepAfterFailedWipe(plain, overwriting);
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

void PlainCopies::KeepAfterFailedWipe(const std::string& plainPath, bool overwriteBegun)
{
    const int at = IndexOf(plainPath);
    if (at < 0)
        return;
    if (overwriteBegun) {
        m_copies[std::size_t(at)].wipeUnfinished = true;
        Save();
    }
    // A wipe (its own, or Encrypt again's) that did not finish may have overwritten part of it: it is never
    // offered to be enciphered again by itself (the user may still choose Encrypt again or Wipe on the page), and
    // its name is watched again.
    m_copies[std::size_t(at)].offered = true;
    m_watch.Watch(plainPath);
}

void PlainCopies::Remove(int index)
{
    const Copy copy = m_copies[std::size_t(index)];
    m_copies.erase(m_copies.begin() + index);
    m_watch.Unwatch(copy.plainPath);
    Save();
    UpdateTimer();
    emit changed();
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
    SavePlainCopyList(m_copies);
}

void PlainCopies::Load()
{
    for (const Copy& c : m_copies)
        m_watch.Unwatch(c.plainPath);
    m_copies.clear();
    for (Copy& c : LoadPlainCopyList()) {
        if (c.plainPath.empty() || !platform::PathExists(c.plainPath) || IndexOf(c.plainPath) >= 0)
            continue;
        Refresh(c);
        c.offered = true; // named in the list; no question about an earlier session's program
        m_copies.push_back(c);
        m_watch.Watch(c.plainPath);
    }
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

} // namespace quillock

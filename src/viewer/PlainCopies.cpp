#include "viewer/PlainCopies.h"

#include "cipher/CipherSubsystem.h"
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
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillock {

namespace {

constexpr int PollMs = 300;
const char* const kGroup = "Launcher";
const char* const kArray = "PlainCopies";

// Size and modification time: what tells a copy changed without ever reading it.
bool Stamp(const std::string& path, std::int64_t& size, std::int64_t& time)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    size = st.st_size;
    time = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

format::Kind KindOf(const std::string& encipheredPath)
{
    std::uint8_t head[format::SniffSize] = {};
    std::size_t n = 0;
    if (std::FILE* f = std::fopen(encipheredPath.c_str(), "rb")) {
        n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    return format::Sniff(head, n);
}

QSettings Settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(identity::Maker),
                     QString::fromLatin1(identity::SettingsApplication));
}

} // namespace

PlainCopies::PlainCopies(CipherSubsystem& core, KeyLifetime& life, LauncherHost& host, QObject* parent)
    : QObject(parent)
    , m_core(core)
    , m_life(life)
    , m_host(host)
    , m_watcher(new QFileSystemWatcher(this))
    , programRuns(platform::ProgramRuns)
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
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0) {
        m_closeWrites = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_closeWrites, &QSocketNotifier::activated, this, &PlainCopies::ReadCloseWrites);
    }
}

PlainCopies::~PlainCopies()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void PlainCopies::Restored(const std::string& plainPath, const std::string& encipheredPath)
{
    Copy copy;
    copy.plainPath = plainPath;
    copy.encipheredPath = encipheredPath;
    copy.kind = KindOf(encipheredPath);
    Stamp(plainPath, copy.restoredSize, copy.restoredTime);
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
    if (pid <= 0 && m_inotify >= 0) {
        const int wd = inotify_add_watch(m_inotify, plainPath.c_str(), IN_CLOSE_WRITE);
        if (wd >= 0)
            m_closeWatches.emplace_back(wd, plainPath);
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
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            if (!(event->mask & IN_CLOSE_WRITE))
                continue;
            for (const auto& [wd, path] : m_closeWatches) {
                const int at = wd == event->wd ? IndexOf(path) : -1;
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
    Refresh(copy);
    emit changed();
    if (copy.changed && !copy.offered)
        Offer(index);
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

bool PlainCopies::EncipherAgain(int index)
{
    if (index < 0 || std::size_t(index) >= m_copies.size())
        return false;
    const Copy copy = m_copies[std::size_t(index)];
    m_life.RestartKeyLife();
    if (!m_core.cipher.HasKey()) {
        m_host.ShowPasswordDialog(m_core.cipher);
        if (!m_core.cipher.HasKey())
            return false;
        m_life.ShowCountdown(true, true);
    }
    FileTransform& transform = m_core.transform;
    const format::Kind before = transform.EncipherFormat();
    const format::StrongCost cost = transform.EncipherCost();
    transform.SetEncipherFormat(copy.kind, cost);
    m_host.SetWaitCursor(true);
    // To the normal name (another one when the old file still holds it); the plain copy is wiped only
    // once the new file is durable.
    const TransformResult result = transform.Transform(WorkItem(copy.plainPath), ModeEncipher, false);
    m_host.SetWaitCursor(false);
    transform.SetEncipherFormat(before, cost);
    if (!result.ok())
        return false; // the core has said why; the copy stays listed
    const int at = IndexOf(copy.plainPath);
    if (at >= 0)
        Remove(at);
    const std::string& made = result.outputPath;
    const std::string& old = copy.encipheredPath;
    if (!old.empty() && made != old && platform::PathExists(old)) {
        if (beforeReplace)
            beforeReplace(made, old);
        // One rename puts the new file in the old one's place: the old name never lacks a file.
        if (std::rename(made.c_str(), old.c_str()) != 0) {
            const int error = errno;
            m_host.ShowFileError(
                tr("The new encrypted file %1 could not replace %2: %3")
                    .arg(FromNativePath(made), FromNativePath(old), QString::fromLocal8Bit(std::strerror(error))));
        } else {
            platform::SyncFolder(FolderOf(old));
        }
    }
    m_host.RefreshFileList();
    return true;
}

bool PlainCopies::Wipe(int index)
{
    if (index < 0 || std::size_t(index) >= m_copies.size())
        return false;
    Copy& copy = m_copies[std::size_t(index)];
    Refresh(copy);
    const std::string plain = copy.plainPath;
    if (copy.changed
        && m_host.AskQuestion(tr("%1 was changed since it was restored; wiping it loses the changes. Wipe it?")
                                  .arg(FromNativePath(FileNameOf(plain))))
            != AnswerYes)
        return false;
    if (platform::PathExists(plain)) {
        try {
            m_core.wipe.WipeFile(plain);
        } catch (const std::exception& e) {
            m_host.ShowFileError(FromNativePath(e.what()));
            return false;
        }
    }
    const int at = IndexOf(plain);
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
            inotify_rm_watch(m_inotify, it->first);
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

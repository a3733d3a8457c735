#include "viewer/PlainCopyWatch.h"

#include "format/Naming.h"

#include <QSocketNotifier>
#include <algorithm>

namespace quillock {

namespace {

// Everything that can change what a name holds, or the file it holds: a save in place writes it (or sets its
// time), a save by a rename moves another file in over it.
constexpr unsigned kNameChanges = platform::FileWatch::Created | platform::FileWatch::MovedIn
    | platform::FileWatch::MovedOut | platform::FileWatch::Deleted | platform::FileWatch::Modified
    | platform::FileWatch::AttributesChanged;

} // namespace

PlainCopyWatch::PlainCopyWatch(QObject* parent)
    : QObject(parent)
{
    try {
        m_watch.emplace();
        m_notifier = new QSocketNotifier(m_watch->Descriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &PlainCopyWatch::ReadEvents);
    } catch (const platform::FileError&) {
        // No watch to be had: changes are then seen when a copy is looked at, and a program's end by its
        // process alone.
        m_watch.reset();
    }
}

PlainCopyWatch::~PlainCopyWatch() = default;

void PlainCopyWatch::Watch(const std::string& path)
{
    if (!m_watch || std::find(m_names.begin(), m_names.end(), path) != m_names.end())
        return;
    m_names.push_back(path);
    const std::string folder = FolderOf(path);
    for (const auto& [wd, watched] : m_folders)
        if (watched == folder)
            return;
    if (const platform::Result<int> wd = m_watch->Add(folder, kNameChanges))
        m_folders[*wd] = folder;
}

void PlainCopyWatch::WatchCloses(const std::string& path)
{
    if (!m_watch)
        return;
    if (const platform::Result<int> wd = m_watch->Add(path, platform::FileWatch::ClosedAfterWrite))
        m_closes.emplace_back(*wd, path);
}

void PlainCopyWatch::Unwatch(const std::string& path)
{
    if (!m_watch)
        return;
    m_names.erase(std::remove(m_names.begin(), m_names.end(), path), m_names.end());
    const std::string folder = FolderOf(path);
    const bool folderInUse = std::any_of(m_names.begin(), m_names.end(),
                                         [&folder](const std::string& name) { return FolderOf(name) == folder; });
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (!folderInUse && it->second == folder) {
            m_watch->Remove(it->first);
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_closes.begin(); it != m_closes.end();) {
        if (it->second == path) {
            m_watch->Remove(it->first);
            it = m_closes.erase(it);
        } else {
            ++it;
        }
    }
}

void PlainCopyWatch::ReadEvents()
{
    for (;;) {
        const std::vector<platform::FileWatch::Event> events = m_watch->Read();
        if (events.empty())
            break;
        // Told only once every event is read: whoever hears may ask the user, and watch or unwatch meanwhile.
        std::vector<std::string> changedNames;
        std::vector<std::string> closed;
        const auto named = [&changedNames](const std::string& path) {
            if (std::find(changedNames.begin(), changedNames.end(), path) == changedNames.end())
                changedNames.push_back(path);
        };
        for (const platform::FileWatch::Event& event : events) {
            if (event.changes & platform::FileWatch::Overflow) {
                for (const std::string& name : m_names)
                    named(name);
                continue;
            }
            if (const auto folder = m_folders.find(event.watch); folder != m_folders.end()) {
                // An entry by its name; the folder itself (gone, or its own times) for every name in it.
                for (const std::string& name : m_names)
                    if (FolderOf(name) == folder->second && (event.name.empty() || FileNameOf(name) == event.name))
                        named(name);
                if (event.changes & platform::FileWatch::Ended)
                    m_folders.erase(folder);
                continue;
            }
            for (auto it = m_closes.begin(); it != m_closes.end();) {
                if (it->first != event.watch) {
                    ++it;
                    continue;
                }
                if (event.changes & platform::FileWatch::ClosedAfterWrite)
                    closed.push_back(it->second);
                it = event.changes & platform::FileWatch::Ended ? m_closes.erase(it) : std::next(it);
            }
        }
        for (const std::string& path : changedNames)
            emit nameChanged(path);
        for (const std::string& path : closed)
            emit closedAfterWrite(path);
    }
}

} // namespace quillock

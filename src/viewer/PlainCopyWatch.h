// What happens to the plain copies on disk, told by the system through platform::FileWatch: each copy's folder
// is watched for what comes to the copy's name (written, its times set, made, renamed over or away, deleted),
// so that a program saving by writing a new file and renaming it over the copy is seen as well as one writing
// in place; on request the file under the name is watched for its last close after a write.
#pragma once

#include "platform/Files.h"

#include <QObject>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace quillock {

class PlainCopyWatch : public QObject
{
    Q_OBJECT
public:
    // Without a watch to be had (the system's limit reached), nothing is told.
    explicit PlainCopyWatch(QObject* parent = nullptr);
    ~PlainCopyWatch() override;

    // Watches what comes to the name path (a full file name).
    void Watch(const std::string& path);
    // Watches the file now under path for a close after a write (it follows that file, not the name).
    void WatchCloses(const std::string& path);
    // Ends both watches of path; its folder's watch ends with the last name watched in it.
    void Unwatch(const std::string& path);

signals:
    // Something came to the name (or to its folder, or events were dropped): look at it again.
    void nameChanged(const std::string& path);
    // The file watched with WatchCloses was closed after a write.
    void closedAfterWrite(const std::string& path);

private:
    void ReadEvents();

    std::optional<platform::FileWatch> m_watch;
    QSocketNotifier* m_notifier = nullptr;
    std::map<int, std::string> m_folders; // watch, folder (ending in "/")
    std::vector<std::string> m_names; // the names watched
    std::vector<std::pair<int, std::string>> m_closes; // watch, name
};

} // namespace quillock

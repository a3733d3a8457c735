// The work list's side of the "En&crypt/Decrypt" page: adding the file list's selection or a whole folder,
// removing and clearing, and the status texts that go with them. It reaches its page's controls through
// WorkListHost (served by BatchPage) and the window through ShellServices, so that tests can stand in for both.
#pragma once

#include "worklist/FolderWalk.h"
#include "batchpage/WorkListModel.h"
#include "widgets/ShellServices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QModelIndexList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

namespace platform {
struct FileTime;
}

namespace quillock {

// What the work list needs of its own page's controls.
class WorkListHost
{
public:
    virtual ~WorkListHost() = default;

    virtual WorkMode Mode() const = 0;
    virtual void SetWorkButtonsVisible(bool visible) = 0; // runButton, clearButton, removeButton
    virtual void SetListUpdatesEnabled(bool enabled) = 0; // freezes or thaws the work list's drawing
    virtual QModelIndexList SelectedRows() const = 0; // the work list's selected rows
};

class WorkListPage : public QObject
{
    Q_OBJECT

public:
    WorkListPage(WorkListModel& model, WorkListHost& page, ShellServices& shell, QObject* parent = nullptr);

    // The one way a row is added. Paths are taken as shown by the widgets (see NativePath.h). trusted: the
    // length of the path's leading part that the user named (see WorkItem); npos for the file's own folder.
    void AddWorkEntry(const QString& path);
    void AddWorkEntryNative(const std::string& path, std::size_t trusted = std::string::npos);

    void OnAddFilePressed();
    void OnAddFolderPressed();
    bool FileIterator1AddFileQuery(const QString& path) const;
    void AddWalkedFile(const std::string& path, std::size_t trusted = std::string::npos);
    // Files dropped on the work list's page, as full paths (the file system's bytes) in the order given: the mode's kinds, each path
    // once; links (not followed), pipes, sockets and devices are left out and named in one box afterwards.
    void AddDroppedFiles(const std::vector<std::string>& paths);
    // Files and folders given on the command line (or handed over by a second start), as full paths in the
    // order given: files as a drop takes them, each folder walked as "Add ALL Files to the list" walks the
    // folder list's (after one "Include Sub-Directories ?" for them all; Cancel leaves the folders out).
    // Files of the wrong kind for the mode, missing paths and links are named in one box afterwards.
    void AddGivenPaths(const std::vector<std::string>& paths);
    void OnRemovePressed();
    void OnClearPressed();

    // Empties the list and its total without touching the status bar or the buttons (page switch, runs).
    void ClearWorkList();
    // After a stopped run: the rows it did not process, back in the emptied list as they were, so that the
    // run can go on with OK.
    void KeepUnprocessedRows(const std::vector<WorkEntry>& rows);

    // Around many AddWorkEntry calls (a drop of many files): the status bar and the list are brought up to
    // date every few tens of milliseconds instead of once a row, the window keeps repainting meanwhile, and
    // EndBulkAdd leaves the panels as the last row's AddWorkEntry would have.
    void BeginBulkAdd();
    void EndBulkAdd();
    // True while a folder walk or a bulk add runs: paint events are handled then, input is held back.
    bool IsBusy() const { return m_bulkDepth > 0; }

    QString FileTimeText(const platform::FileTime& utcTime);

    // The box's text for entries a walk or a drop left out: the first SkippedShown, then how many more.
    static QString SkippedSummary(const std::vector<SkippedEntry>& skipped);
    static constexpr int SkippedShown = 20;

    static constexpr int RefreshIntervalMs = 50;
    static constexpr int RowsPerFlush = 2000;

signals:
    // A folder walk or a drop's bulk add has ended and no other is under way.
    void becameIdle();

private:
    // Walks root into the list as the mode and the filter shown take files; what it leaves out goes to skipped.
    void WalkInto(const std::string& root, bool recurse, std::vector<SkippedEntry>& skipped);
    // The end of adding rows in bulk: the list shown again, the panels written, what was left out named, idle.
    void FinishBulkAdd(const std::vector<SkippedEntry>& skipped);
    // One box for all that was left out; nothing when nothing was.
    void ReportSkipped(const std::vector<SkippedEntry>& skipped);
    void WriteAddPanels();
    void WriteFinalAddPanels();
    void Refresh(bool force);
    QString CountText(const char* word) const;

    WorkListModel& m_model;
    WorkListHost& m_page;
    ShellServices& m_shell;

    int m_bulkDepth = 0;
    bool m_panelsStale = false;
    std::string m_lastAddedPath;
    QElapsedTimer m_sinceRefresh;

    // Time texts by local minute: the text shows no seconds, so every file of the same minute shares one.
    QHash<qint64, QString> m_timeTexts;
    QHash<qint64, QString> m_dateTexts; // by local day
    std::array<QString, 24 * 60> m_minuteTexts; // by minute of the day
    QLocale m_locale;
    QString m_timeFormat;
    bool m_timeFormatKnown = false;
};

} // namespace quillock

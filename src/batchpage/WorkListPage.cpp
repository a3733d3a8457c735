/*
 * Puts files on the work list and takes them off, for the page's buttons, for drops and for paths
 * handed in. The adding handlers open a bulk add, test each path for duplicates, pass it to
 * AddWorkEntryNative and close the bulk add again. Meanwhile the rows wait in the model's batch,
 * and Refresh shows them and the status panels at intervals. m_panelsStale records that the panels
 * lag behind the list; a handler that writes its own final texts clears it before EndBulkAdd,
 * which would otherwise write the running ones.
 */
#include "batchpage/WorkListPage.h"

#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/qt/NativePath.h"
#include "platform/Status.h"
#include "batchpage/Formatters.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace quillock {

WorkListPage::WorkListPage(WorkListModel& model, WorkListHost& page, ShellServices& shell, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_page(page)
    , m_shell(shell)
{
}

QString WorkListPage::CountText(const char* word) const
{
    // Count() includes rows of an open batch, so the number is right before the views have caught
    // up.
    return QString::number(m_model.Count()) + QLatin1String(word);
}

// The same text as FormatFileTime, built from a date text cached per local day and a time text cached per
// minute of the day: formatting each row afresh through the locale costs more than the rest of adding it.
QString WorkListPage::FileTimeText(const platform::FileTime& utcTime)
{
    const std::time_t seconds = std::time_t(utcTime.seconds);
    std::tm local {};
    // A time that the calendar cannot express takes the uncached way.
    if (::localtime_r(&seconds, &local) == nullptr)
        return QString::fromStdString(FormatFileTime(utcTime));
    // The locale and its format are read once and then kept until ClearWorkList, so all texts
    // cached in between agree with each other.
    if (!m_timeFormatKnown) {
        m_locale = QLocale::system();
        m_timeFormat
            = QString::fromStdString(TimeFormatWithoutSeconds(m_locale.timeFormat(QLocale::ShortFormat).toStdString()));
        m_timeFormatKnown = true;
    }
    // A month is below 12 and a day below 32, so each date gets its own number, though not a
    // consecutive one. For 5 March 2024, tm_year is 124 and tm_mon 2: (124 * 12 + 2) * 32 + 5 =
    // 47685.
    const qint64 day = (qint64(local.tm_year) * 12 + local.tm_mon) * 32 + local.tm_mday;
    const int minute = local.tm_hour * 60 + local.tm_min;
    // The minute stays below 24 * 60, so date and minute cannot run into each other. 13:05 is
    // minute 785, which with day 47685 makes 68667185.
    const qint64 key = day * (24 * 60) + minute;
    const auto found = m_timeTexts.constFind(key);
    if (found != m_timeTexts.constEnd())
        return found.value();

    auto dateText = m_dateTexts.constFind(day);
    if (dateText == m_dateTexts.constEnd())
        dateText = m_dateTexts.insert(
            day, m_locale.toString(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), QLocale::ShortFormat));
    QString& minuteText = m_minuteTexts[std::size_t(minute)];
    // A null string marks a minute not formatted yet, which is the state ClearWorkList puts the
    // whole array back to.
    if (minuteText.isNull())
        minuteText = m_locale.toString(QTime(local.tm_hour, local.tm_min), m_timeFormat);
    const QString text = dateText.value() + QStringLiteral("  ") + minuteText;
    m_timeTexts.insert(key, text);
    return text;
}

void WorkListPage::AddWorkEntry(const QString& path)
{
    AddWorkEntryNative(ToNativePath(path));
}

// Makes the row without asking whether the path is listed already; callers that want no duplicates
// must test first. In Encrypt mode two extensions are turned away silently, so a call does not
// guarantee a new row.
void WorkListPage::AddWorkEntryNative(const std::string& path, std::size_t trusted)
{
    if (m_page.Mode() == WorkMode::Encrypt) {
        // Exact bytes: the same letters in lower case are accepted.
        const std::string extension = ExtensionOf(path);
        if (extension == ".AS1" || extension == ".AS2")
            return;
    }

    WorkEntry entry;
    entry.path = path;
    entry.trusted = trusted;
    // A path that cannot be examined still becomes a row, with size 0 and no time.
    if (const platform::Result<platform::FileState> info = platform::Inspect(path)) {
        // Only a file's contents count: a folder's (or a link's) own size on disk is no data to transform.
        entry.size = info->kind == platform::EntryKind::File ? info->size : 0;
        entry.isFolder = info->kind == platform::EntryKind::Folder;
        entry.timeText = FileTimeText(info->modified);
    }
    m_model.AddRow(std::move(entry));
    m_lastAddedPath = path;

    // A single add shows its result at once. In a bulk add the panels are only marked stale, and
    // Refresh or EndBulkAdd writes them later, which saves three status texts per row.
    if (m_bulkDepth == 0) {
        WriteAddPanels();
        return;
    }
    m_panelsStale = true;
    // Limits how many rows can pile up unseen between two timed refreshes.
    if (m_model.PendingCount() >= RowsPerFlush)
        m_model.FlushBatch();
    Refresh(false);
}

void WorkListPage::WriteAddPanels()
{
    m_shell.SetStatusText(0, CountText(" File(s)"));
    m_shell.SetStatusText(1, QString::fromStdString(FormatSize(m_model.WorkListTotal())));
    m_shell.SetStatusText(2, FromNativePath(m_lastAddedPath));
    m_panelsStale = false;
}

// Unlike WriteAddPanels, this empties the third panel instead of naming the last path, and it
// leaves m_panelsStale alone.
void WorkListPage::WriteFinalAddPanels()
{
    m_shell.SetStatusText(0, CountText(" File(s)"));
    m_shell.SetStatusText(1, QString::fromStdString(FormatSize(m_model.WorkListTotal())));
    m_shell.SetStatusText(2, QString());
}

void WorkListPage::Refresh(bool force)
{
    // Callers may call this for every file; most calls end here. A timer that was never started
    // does not hold back the first refresh.
    if (!force && m_sinceRefresh.isValid() && m_sinceRefresh.elapsed() < RefreshIntervalMs)
        return;
    if (m_panelsStale)
        WriteAddPanels();
    // Flushed before the events are processed, so that the repaint already knows the new rows.
    m_model.FlushBatch();
    // Let the window repaint; input waits in the queue until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Restarted after the repaint, so the time spent painting is not counted against the next
    // interval.
    m_sinceRefresh.start();
}

void WorkListPage::BeginBulkAdd()
{
    // Bulk adds nest; only the outermost one opens the model's batch and resets the state.
    if (m_bulkDepth++ == 0) {
        m_model.BeginBatch();
        m_panelsStale = false;
        // Starting the timer here delays the first refresh by a full interval, so a short add
        // finishes without processing events midway.
        m_sinceRefresh.start();
    }
}

void WorkListPage::EndBulkAdd()
{
    // Inner ends only count down, and an end without a begin does nothing.
    if (m_bulkDepth == 0 || --m_bulkDepth > 0)
        return;
    m_model.EndBatch();
    if (m_panelsStale)
        WriteAddPanels();
}

void WorkListPage::OnAddFilePressed()
{
    m_page.SetListUpdatesEnabled(false);
    const QStringList names = m_shell.SelectedFileNames();
    std::string base = ToNativePath(m_shell.BaseFolder());
    // "/home/a" needs a slash before a name is appended, while the root "/" has one. A doubled
    // slash would give the same file other bytes, and the duplicate test compares bytes.
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    const bool encrypt = m_page.Mode() == WorkMode::Encrypt;

    BeginBulkAdd();
    for (const QString& name : names) {
        const std::string path = base + ToNativePath(name);
        // Decrypt mode needs no test: the file list then shows only enciphered files.
        if (encrypt && IsEncipheredExtension(UpperAscii(ExtensionOf(path))))
            continue;
        if (!m_model.ContainsNativePath(path))
            AddWorkEntryNative(path);
    }
    m_panelsStale = false; // the final texts follow
    EndBulkAdd();
    // Tests the whole list and not just this add, so the buttons also show when each selected file
    // was listed already.
    if (m_model.Count() > 0)
        m_page.SetWorkButtonsVisible(true);

    m_page.SetListUpdatesEnabled(true);
    WriteFinalAddPanels();
    m_shell.FocusFileList();
}

void WorkListPage::OnAddFolderPressed()
{
    const int answer = m_shell.AskQuestion(tr("Include Sub-Directories ?"));
    // 1 means with subfolders and 2 without; with another answer the handler leaves before the
    // list, panels or busy state have been touched.
    if (answer != 1 && answer != 2)
        return;
    const bool recurse = answer == 1;

    m_page.SetListUpdatesEnabled(false);
    m_shell.RepaintWindow();
    m_shell.SetStatusText(0, tr("Browsing Directories..."));
    m_shell.SetBusy(true);

    std::vector<SkippedEntry> skipped;
    BeginBulkAdd();
    WalkInto(ToNativePath(m_shell.BaseFolder()), recurse, skipped);
    m_panelsStale = false;
    FinishBulkAdd(skipped);
}

// Shared ending of the folder and given-path adds. The batch is closed first, so the views have
// their rows before updates are switched on again and the texts are written. becameIdle comes
// last, when list and panels are final, and is held back while IsBusy() is true.
void WorkListPage::FinishBulkAdd(const std::vector<SkippedEntry>& skipped)
{
    EndBulkAdd();
    m_shell.SetBusy(false);
    if (m_model.Count() > 0)
        m_page.SetWorkButtonsVisible(true);
    m_page.SetListUpdatesEnabled(true);
    WriteFinalAddPanels();
    ReportSkipped(skipped);
    m_shell.FocusFileList();
    if (!IsBusy())
        emit becameIdle();
}

void WorkListPage::WalkInto(const std::string& root, bool recurse, std::vector<SkippedEntry>& skipped)
{
    // Mode and filter cannot change while the walk runs: read them once.
    const WorkMode mode = m_page.Mode();
    const std::string shownFilter = m_shell.ShownFilter().toStdString();
    // Worked out once from the root the user chose and stored with each file found under it, so
    // that a run can tell the named part of the path from what the walk appended.
    const std::size_t trusted = WalkTrustedLength(root);
    // The first callback decides on a file and also drives Refresh, so the window keeps repainting
    // through long stretches where no file matches. The second adds the accepted files, and the
    // third collects what the walk passed over.
    WalkFolder(
        root, recurse,
        [&](const std::string& path) {
            Refresh(false);
            return quillock::FileIterator1AddFileQuery(mode, shownFilter, path);
        },
        [this, trusted](const std::string& path) { AddWalkedFile(path, trusted); },
        [&skipped](const SkippedEntry& entry) { skipped.push_back(entry); });
}

// Works in two passes: the first examines the paths and finds out whether the folder question is
// needed, the second adds. Folders are walked and do not become rows themselves, unlike in
// AddDroppedFiles.
void WorkListPage::AddGivenPaths(const std::vector<std::string>& paths)
{
    const WorkMode mode = m_page.Mode();
    // What each path is, looked at once; the question comes first, so that no row waits on it.
    struct Given
    {
        std::string native;
        // Empty when the path could not be examined; error then holds the reason.
        std::optional<platform::FileState> node;
        int error = 0;
    };
    std::vector<Given> given;
    bool anyFolder = false;
    std::unordered_set<std::string> seen; // a path given twice is looked at, walked or named once
    for (const std::string& path : paths) {
        Given g { path, std::nullopt, 0 };
        // The comparison is by bytes, so "/a" and "/a/" count as two paths.
        if (!seen.insert(g.native).second)
            continue;
        if (const platform::Result<platform::FileState> node = platform::Inspect(g.native))
            g.node = *node;
        else
            g.error = node.Error();
        anyFolder = anyFolder || (g.node && g.node->kind == platform::EntryKind::Folder);
        given.push_back(std::move(g));
    }
    bool walkFolders = false;
    bool recurse = false;
    if (anyFolder) {
        const int answer = m_shell.AskQuestion(tr("Include Sub-Directories ?"));
        // With another answer the folders are passed over without a message, but the single files
        // are still added.
        walkFolders = answer == 1 || answer == 2;
        recurse = answer == 1;
    }

    m_page.SetListUpdatesEnabled(false);
    m_shell.RepaintWindow();
    m_shell.SetBusy(true);
    std::vector<SkippedEntry> skipped;
    BeginBulkAdd();
    for (const Given& g : given) {
        if (!g.node) {
            // Only a missing path gets the plain wording; other failures carry the system's
            // reason.
            skipped.push_back({ g.native,
                                g.error == ENOENT ? tr("not found").toStdString()
                                                  : tr("cannot be examined: %1")
                                                        .arg(QString::fromLocal8Bit(platform::ErrorReason(g.error).c_str()))
                                                        .toStdString() });
            continue;
        }
        if (g.node->kind == platform::EntryKind::Folder) {
            if (walkFolders) {
                m_shell.SetStatusText(0, tr("Browsing Directories..."));
                WalkInto(g.native, recurse, skipped);
            }
            // The walk has added the folder's files and reported what it passed over, so nothing
            // is left to do for the folder itself.
            continue;
        }
        if (g.node->kind != platform::EntryKind::File) {
            skipped.push_back({ g.native, SkipReason(g.node->kind) });
            continue;
        }
        const bool enciphered = IsEncipheredExtension(ExtensionOf(g.native));
        // Encrypt and Decrypt each refuse the files meant for the other and say why; in another
        // mode both kinds pass.
        if (mode == WorkMode::Encrypt && enciphered) {
            skipped.push_back({ g.native, tr("enciphered already").toStdString() });
            continue;
        }
        if (mode == WorkMode::Decrypt && !enciphered) {
            skipped.push_back({ g.native, tr("not an enciphered file (.QLP or .QLD)").toStdString() });
            continue;
        }
        // A path already on the list is left out without a message.
        if (!m_model.ContainsNativePath(g.native))
            AddWorkEntryNative(g.native);
    }
    m_panelsStale = false; // the final texts follow
    FinishBulkAdd(skipped);
}

// Takes dropped paths without asking about subfolders: a folder becomes one row. Files that do not
// fit the mode are left out silently, where AddGivenPaths would report them.
void WorkListPage::AddDroppedFiles(const std::vector<std::string>& paths)
{
    const WorkMode mode = m_page.Mode();
    std::vector<SkippedEntry> skipped;
    BeginBulkAdd();
    for (const std::string& native : paths) {
        const bool enciphered = IsEncipheredExtension(ExtensionOf(native));
        if (mode == WorkMode::Encrypt && enciphered)
            continue;
        if (mode == WorkMode::Decrypt && !enciphered)
            continue;
        // Folders and missing paths are rows as dropped; the run reports what it cannot take. A link is not
        // followed, as in a walk; a pipe, socket or device is never offered: a run could only fail on it, or
        // wait on a pipe forever.
        if (const platform::Result<platform::FileState> node = platform::Inspect(native)) {
            if (node->kind != platform::EntryKind::File && node->kind != platform::EntryKind::Folder) {
                skipped.push_back({ native, SkipReason(node->kind) });
                continue;
            }
        }
        if (!m_model.ContainsNativePath(native))
            AddWorkEntryNative(native);
        // Inside the loop, so the buttons appear with the first row and not after the whole drop.
        if (m_model.Count() > 0)
            m_page.SetWorkButtonsVisible(true);
    }
    // m_panelsStale is not cleared beforehand, so this writes the running texts, and the third
    // panel goes on naming the last path added.
    EndBulkAdd();
    ReportSkipped(skipped);
    m_shell.FocusFileList();
    if (!IsBusy())
        emit becameIdle();
}

QString WorkListPage::SkippedSummary(const std::vector<SkippedEntry>& skipped)
{
    QString text = tr("Not added to the work list:");
    // Keeps the message to a readable length; three entries beyond SkippedShown end it with "and 3
    // more".
    const std::size_t shown = std::min(skipped.size(), std::size_t(SkippedShown));
    for (std::size_t i = 0; i < shown; ++i)
        text += QLatin1Char('\n') + FromNativePath(skipped[i].path) + QStringLiteral(": ")
            + QString::fromStdString(skipped[i].reason);
    if (skipped.size() > shown)
        text += tr("\nand %1 more").arg(skipped.size() - shown);
    return text;
}

void WorkListPage::ReportSkipped(const std::vector<SkippedEntry>& skipped)
{
    if (!skipped.empty())
        m_shell.ShowInformation(SkippedSummary(skipped), 0);
}

bool WorkListPage::FileIterator1AddFileQuery(const QString& path) const
{
    // The same test a walk applies, but with mode and filter read afresh on each call.
    return quillock::FileIterator1AddFileQuery(m_page.Mode(), m_shell.ShownFilter().toStdString(), ToNativePath(path));
}

void WorkListPage::AddWalkedFile(const std::string& path, std::size_t trusted)
{
    // Keeps out files listed before, for instance when one given folder lies inside another.
    if (!m_model.ContainsNativePath(path))
        AddWorkEntryNative(path, trusted);
}

void WorkListPage::OnRemovePressed()
{
    m_page.SetListUpdatesEnabled(false);
    m_model.RemoveRows(m_page.SelectedRows());
    m_page.SetListUpdatesEnabled(true);
    // The buttons go only when nothing is left to work on.
    if (m_model.Count() == 0)
        m_page.SetWorkButtonsVisible(false);
    m_shell.SetStatusText(0, CountText(" Object(s)"));
    m_shell.SetStatusText(1, QString::fromStdString(FormatSize(m_model.WorkListTotal())));
    m_shell.FocusFileList();
}

void WorkListPage::OnClearPressed()
{
    m_shell.SetStatusText(0, QString());
    m_shell.SetStatusText(1, QString());
    ClearWorkList();
    m_page.SetWorkButtonsVisible(false);
    m_shell.FocusFileList();
}

// Puts back rows saved from an earlier list. Size, time and the user-named part are taken over as
// they were, without examining the file again or applying the mode's filter.
void WorkListPage::KeepUnprocessedRows(const std::vector<WorkEntry>& rows)
{
    if (rows.empty())
        return;
    // Uses the model's batch directly and not BeginBulkAdd, so no events are processed and no
    // running texts appear in between.
    m_model.BeginBatch();
    for (const WorkEntry& row : rows)
        if (!m_model.ContainsNativePath(row.path))
            m_model.AddRow(row);
    m_model.EndBatch();
    m_page.SetWorkButtonsVisible(true);
    WriteFinalAddPanels();
}

void WorkListPage::ClearWorkList()
{
    m_model.Clear();
    // The next rows may be formatted under another zone or locale.
    m_timeTexts.clear();
    m_dateTexts.clear();
    m_minuteTexts.fill(QString());
    // Makes FileTimeText read the locale and time format again; the minute texts were built with
    // the old format and therefore go too.
    m_timeFormatKnown = false;
}

} // namespace quillock

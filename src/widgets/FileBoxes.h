// The drive, folder, file and filter boxes at the left of the main window, bound to each other:
// choosing a drive sets the folder list's folder, the folder list gives the file list its folder, and the
// filter box gives the file list its mask. Names are shown as described in batchpage/NativePath.h.
#pragma once

#include "platform/FileWatch.h"

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

class QSocketNotifier;

namespace quillock::widgets {

class DirectoryListBox;
class FileListBox;

// This machine's mounted volumes; choosing one shows its root in the bound folder list.
class DriveComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    void SetDirListBox(DirectoryListBox* dirList);
    void RefreshVolumes();
    QString Drive() const; // the root path of the shown volume

private:
    void ShowVolumeOf(const QString& folder);

    DirectoryListBox* m_dirList = nullptr;
};

// The current folder's ancestors from "/" down, then its sub-folders (hidden ones left out). A double-click
// (or Enter) on an entry makes it the current folder.
class DirectoryListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    QString Directory() const { return m_directory; }
    // Changes folder when path names an existing folder; anything else is ignored.
    void SetDirectory(const QString& path);
    void SetFileList(FileListBox* fileList);
    void Update(); // reads the folder again

    // Full path of an entry.
    static constexpr int PathRole = Qt::UserRole + 1;
    static constexpr int LevelRole = Qt::UserRole + 2;

signals:
    void directoryChanged(const QString& directory);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Read();
    void OpenItem(QListWidgetItem* item);

    QString m_directory;
    FileListBox* m_fileList = nullptr;
};

// The current folder's files whose names match the mask, without hidden files, sorted by name. The shown
// folder is watched: files that appear or disappear there come and go in the list a moment later, the
// selection and the scroll position staying with the files that remain. A file is chosen by a click, by
// Return, Enter or Space on the current one, or by its item's press action (FileListAccessible).
class FileListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit FileListBox(QWidget* parent = nullptr);

    QString Directory() const { return m_directory; }
    void SetDirectory(const QString& directory); // reads the folder when it differs
    QString Mask() const { return m_mask; }
    void SetMask(const QString& mask); // reads the folder again when the mask differs
    void Update(); // reads the folder again
    QStringList SelectedNames() const; // in list order

    // "*.JPG;*.GIF" style: ";"-separated wildcards ("*" any run, "?" one character), letter case ignored;
    // "*.*" (or "*", or an empty mask) takes every file, names without a dot included.
    static bool MatchesMask(const QString& name, const QString& mask);

    // How long after a change in the folder the list is brought up to date; changes within it come together.
    static constexpr int RefreshDelayMs = 150;
    // How often a folder that cannot be watched (the user's watches used up) is read again instead.
    static constexpr int PollIntervalMs = 1000;
    // The folder whose changes the list follows: none when the folder could not be watched.
    QStringList WatchedFolders() const { return m_watchId >= 0 ? QStringList { m_watched } : QStringList(); }

    // Chooses the file of a row as a click on it does: it alone becomes selected and current, and
    // fileChosen is told.
    void ChooseRow(int row);

signals:
    // After the list was brought up to date with a change in the watched folder.
    void refreshedFromFolder();
    // A file was chosen (see the class): once for each click, key or press; a double click is one click.
    void fileChosen();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Return, Enter or Space on the current item: it is selected if it was not, and chosen.
    void ChooseCurrent(QListWidgetItem* item);
    QStringList ReadNames() const;
    void Read();
    // The shown folder watched (WatchFolder), or read again every PollIntervalMs when it cannot be.
    void Watch();
    void WatchFolder();
    void ReadWatchEvents();
    void RefreshKeepingPlace();

    QString m_directory;
    std::optional<platform::FileWatch> m_watch; // none when the system grants no watch
    QSocketNotifier* m_notifier = nullptr;
    int m_watchId = -1; // the watch on m_watched, -1 when there is none
    QString m_watched;
    QTimer m_refreshTimer;
    QTimer m_pollTimer; // runs while the folder shown is not watched
    QString m_mask = QStringLiteral("*.*");
};

// Entries built from a filter text of "shown text|mask" pairs; the chosen entry gives the file list its mask.
class FilterComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit FilterComboBox(QWidget* parent = nullptr);

    // A text that differs from the present one (letter case ignored) rebuilds the entries, selects the first
    // and gives its mask to the file list; the same text changes nothing, the chosen entry included.
    void SetFilter(const QString& filterText);
    QString Filter() const { return m_filter; }
    QString Mask() const; // the mask of the chosen entry
    void SetFileList(FileListBox* fileList);

private:
    void GiveMask();

    QString m_filter;
    FileListBox* m_fileList = nullptr;
};

} // namespace quillock::widgets

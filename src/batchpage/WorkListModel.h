// The rows of the work list: what the next batch run processes, in the order the files were added.
#pragma once

#include "transform/WorkItem.h"
#include "worklist/FolderWalk.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QTreeView;

namespace quillock {

// One row. The path is kept as the system's bytes (see NativePath.h): it is the row's key, what the duplicate
// test compares and what a run opens. The name, size and path texts are derived from it when shown.
struct WorkEntry
{
    std::string path;
    QString timeText; // the modification time as the list shows it; empty when the path was not found
    qint64 size = 0;
    bool isFolder = false;
    std::size_t trusted = std::string::npos; // as WorkItem::trusted: the part of path the user named
};

class WorkListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, SizeColumn, ModifiedColumn, PathColumn, ColumnCount };
    enum Role {
        PathRole = Qt::UserRole + 1, // QString, the full path
        KindRole, // QString, "dir" or "file"
        SizeRole, // qint64, the size in bytes
    };

    explicit WorkListModel(QObject* parent = nullptr);

    static QString ColumnCaption(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows, counting those of an open batch that the views have not been told of yet.
    int Count() const { return int(m_rows.size() + m_pending.size()); }
    bool ContainsPath(const QString& path) const;
    bool ContainsNativePath(const std::string& path) const { return m_index.Contains(path); }

    // Appends a row and adds its size to the total. Inside a batch the views learn of it at the next flush.
    void AddRow(WorkEntry entry);
    // A batch tells the views of many new rows at once instead of once a row.
    void BeginBatch();
    void FlushBatch();
    void EndBatch();
    int PendingCount() const { return int(m_pending.size()); }

    // Removes the given rows (any order, repeats ignored) and recomputes the total from the rows left.
    void RemoveRows(std::vector<int> rows);
    void RemoveRows(const QModelIndexList& indexes);
    void Clear();

    const WorkEntry& EntryAt(int row) const;
    QString PathAt(int row) const;
    QString DisplayNameAt(int row) const;
    QString SizeTextAt(int row) const;
    QString KindAt(int row) const;
    std::vector<std::string> NativePaths() const;
    // What a run processes: each row's path with the part of it the user named.
    std::vector<WorkItem> WorkItems() const;
    // The rows, as they were added.
    std::vector<WorkEntry> Entries() const;
    qint64 WorkListTotal() const { return m_total; }

    QIcon IconAt(int row) const;

private:
    struct Row
    {
        WorkEntry entry;
        mutable int icon = -1; // index into m_icons, -1 until the row is first shown
    };

    const Row& RowAt(int row) const;
    int IconIndexFor(const WorkEntry& entry) const;
    void RebuildIndexAndTotal();

    std::vector<Row> m_rows; // rows the views know
    std::vector<Row> m_pending; // rows of an open batch, after m_rows
    int m_batchDepth = 0;
    DuplicateIndex m_index;
    qint64 m_total = 0;

    // Icons are looked up only when a row is shown, once per type.
    mutable QHash<QString, int> m_iconOfMimeType;
    mutable std::vector<QIcon> m_icons;
    mutable QMimeDatabase m_mimeDatabase;
};

// Gives each column the width its caption needs; the last one fills the rest of the view.
void FitColumnsToCaptions(QTreeView& view);

} // namespace quillock

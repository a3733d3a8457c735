/*
 * Keeps the rows in two vectors: m_rows, which the views know, and m_pending, which gathers rows
 * added while a batch is open. A flush moves the pending rows behind the others, so a row keeps
 * its number until rows before it are removed. The duplicate index and the size total take in a
 * row at once, whether or not the views have heard of it. The views read through data(), which
 * derives names, sizes and icons from the entry on demand.
 */
#include "batchpage/WorkListModel.h"

#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "batchpage/Formatters.h"

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace quillock {

namespace {

// The name a row shows: the last part of the path, also for a folder given with a trailing "/".
std::string_view NameOf(std::string_view path)
{
    // Stopping at one character keeps the root "/" from shrinking to nothing; "/a/b/" becomes
    // "/a/b" here and gives "b" below.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // The root is returned whole, since the part after its slash is empty.
    if (slash == std::string_view::npos || path.size() == 1)
        return path;
    return path.substr(slash + 1);
}

} // namespace

WorkListModel::WorkListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

QString WorkListModel::ColumnCaption(int column)
{
    // The padding spaces count in the header's size hint, so they widen the columns that
    // FitColumnsToCaptions sizes.
    switch (column) {
    case NameColumn:
        return tr("Name          ");
    case SizeColumn:
        return tr("      Size");
    case ModifiedColumn:
        return tr("Modified      ");
    case PathColumn:
        return tr("Full Path Name");
    default:
        return {};
    }
}

int WorkListModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, hence 0 under a valid parent. Pending rows are left out: a
    // view must not see a row before beginInsertRows has announced it, so this can be less than
    // Count().
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WorkListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WorkListModel::data(const QModelIndex& index, int role) const
{
    // Pending rows are refused here too, although RowAt could serve them.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const int row = index.row();
    const WorkEntry& entry = m_rows[std::size_t(row)].entry;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return DisplayNameAt(row);
        case SizeColumn:
            return SizeTextAt(row);
        case ModifiedColumn:
            return entry.timeText;
        case PathColumn:
            return PathAt(row);
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return IconAt(row);
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case PathRole:
        return PathAt(row);
    case KindRole:
        return KindAt(row);
    case SizeRole:
        return entry.size;
    default:
        return {};
    }
}

QVariant WorkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnCaption(section);
    if (role == Qt::TextAlignmentRole)
        return section == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags WorkListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool WorkListModel::ContainsPath(const QString& path) const
{
    return m_index.Contains(ToNativePath(path));
}

void WorkListModel::AddRow(WorkEntry entry)
{
    // The path and size must be read before the entry is moved into a row below.
    m_index.Add(entry.path);
    m_total += entry.size;
    if (m_batchDepth > 0) {
        m_pending.push_back(Row { std::move(entry) });
        return;
    }
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(Row { std::move(entry) });
    endInsertRows();
}

void WorkListModel::BeginBatch()
{
    ++m_batchDepth;
}

void WorkListModel::FlushBatch()
{
    // Without this, the insertion below would be announced with a last row before its first, which
    // Qt does not allow.
    if (m_pending.empty())
        return;
    const int first = int(m_rows.size());
    // Both ends are inclusive: with 100 known rows and 5 pending, rows 100 to 104 are announced.
    beginInsertRows(QModelIndex(), first, first + int(m_pending.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    endInsertRows();
}

void WorkListModel::EndBatch()
{
    // Batches nest, and only the end of the outermost one flushes. An end without a begin is
    // ignored, so the depth cannot go below zero.
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        FlushBatch();
}

void WorkListModel::RemoveRows(std::vector<int> rows)
{
    // Callers may number rows up to Count(), pending ones included. Flushing puts those rows into
    // m_rows under the same numbers, so the range check and the removals below cover them.
    FlushBatch();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= int(m_rows.size()); }),
               rows.end());

    // Runs of neighbouring rows, last first, so that earlier row numbers stay valid.
    std::vector<std::pair<int, int>> runs;
    // Rows 2, 3, 4 and 7 become the runs (2, 4) and (7, 7). This relies on the sorting and the
    // removal of repeats above.
    for (int r : rows) {
        if (!runs.empty() && runs.back().second + 1 == r)
            runs.back().second = r;
        else
            runs.emplace_back(r, r);
    }
    // Many scattered runs would each move the rows behind them: one pass and a reset is cheaper then.
    constexpr std::size_t MaxSeparateRemovals = 32;
    // The price of the reset is that views drop their selection and current row, which separate
    // removals keep for the rows left.
    if (runs.size() > MaxSeparateRemovals) {
        beginResetModel();
        std::vector<Row> kept;
        kept.reserve(m_rows.size() - rows.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            // Since the doomed rows are sorted, unique and in range, one cursor moving forward
            // finds them all in a single pass.
            if (next < rows.size() && rows[next] == int(i)) {
                ++next;
                continue;
            }
            kept.push_back(std::move(m_rows[i]));
        }
        m_rows = std::move(kept);
        endResetModel();
    } else {
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            // The run's last row is inclusive for Qt but exclusive for erase, hence the + 1 there.
            beginRemoveRows(QModelIndex(), it->first, it->second);
            m_rows.erase(m_rows.begin() + it->first, m_rows.begin() + it->second + 1);
            endRemoveRows();
        }
    }
    // AddRow does not refuse duplicates, so a removed path may still stand in another row.
    // Rebuilding from the rows left gets that right.
    RebuildIndexAndTotal();
}

void WorkListModel::RemoveRows(const QModelIndexList& indexes)
{
    std::vector<int> rows;
    rows.reserve(std::size_t(indexes.size()));
    for (const QModelIndex& index : indexes) {
        // A selection can list several cells of one row; the overload called below drops the
        // repeats. Indexes of another model, such as a proxy, would carry foreign row numbers and
        // are left out.
        if (index.isValid() && index.model() == this)
            rows.push_back(index.row());
    }
    RemoveRows(std::move(rows));
}

void WorkListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    // clear() alone keeps the capacity of what may have been a very long list. An open batch stays
    // open, and the icon cache is kept, as it depends on types and not on rows.
    m_rows.shrink_to_fit();
    m_pending.clear();
    m_index.Clear();
    m_total = 0;
    endResetModel();
}

void WorkListModel::RebuildIndexAndTotal()
{
    m_index.Clear();
    m_total = 0;
    for (const Row& row : m_rows) {
        m_index.Add(row.entry.path);
        m_total += row.entry.size;
    }
    for (const Row& row : m_pending) {
        m_index.Add(row.entry.path);
        m_total += row.entry.size;
    }
}

const WorkListModel::Row& WorkListModel::RowAt(int row) const
{
    const std::size_t r = std::size_t(row);
    // With 10 known rows, row 12 is m_pending[2]. A negative row turns into a huge unsigned number
    // and, like one past the end, makes at() throw std::out_of_range.
    return r < m_rows.size() ? m_rows[r] : m_pending.at(r - m_rows.size());
}

const WorkEntry& WorkListModel::EntryAt(int row) const
{
    return RowAt(row).entry;
}

QString WorkListModel::PathAt(int row) const
{
    return FromNativePath(EntryAt(row).path);
}

QString WorkListModel::DisplayNameAt(int row) const
{
    return FromNativePath(NameOf(EntryAt(row).path));
}

QString WorkListModel::SizeTextAt(int row) const
{
    const WorkEntry& entry = EntryAt(row);
    // The folder attribute makes the formatter return an empty text, so a folder shows no size
    // instead of 0.
    return QString::fromStdString(FormatSizeKB(entry.size, entry.isFolder ? FolderAttribute : 0u));
}

QString WorkListModel::KindAt(int row) const
{
    return EntryAt(row).isFolder ? QStringLiteral("dir") : QStringLiteral("file");
}

std::vector<std::string> WorkListModel::NativePaths() const
{
    std::vector<std::string> paths;
    paths.reserve(std::size_t(Count()));
    for (int i = 0; i < Count(); ++i)
        paths.push_back(EntryAt(i).path);
    return paths;
}

std::vector<WorkItem> WorkListModel::WorkItems() const
{
    std::vector<WorkItem> items;
    items.reserve(std::size_t(Count()));
    // Count() and EntryAt() both take in pending rows, so the items are complete even in the
    // middle of a batch.
    for (int i = 0; i < Count(); ++i)
        items.emplace_back(EntryAt(i).path, EntryAt(i).trusted);
    return items;
}

std::vector<WorkEntry> WorkListModel::Entries() const
{
    std::vector<WorkEntry> entries;
    for (int i = 0; i < Count(); ++i)
        entries.push_back(EntryAt(i));
    return entries;
}

QIcon WorkListModel::IconAt(int row) const
{
    const Row& r = RowAt(row);
    // The index is stored in the row although the method is const, so repainting a row skips the
    // type lookup. It moves along with the row when others are removed.
    if (r.icon < 0)
        r.icon = IconIndexFor(r.entry);
    return m_icons[std::size_t(r.icon)];
}

int WorkListModel::IconIndexFor(const WorkEntry& entry) const
{
    // By name only: reading each file's first bytes to sniff its type would cost a disk access per row.
    const QMimeType type = entry.isFolder
        ? m_mimeDatabase.mimeTypeForName(QStringLiteral("inode/directory"))
        : m_mimeDatabase.mimeTypeForFile(FromNativePath(NameOf(entry.path)), QMimeDatabase::MatchExtension);
    const QString name = type.name();
    const auto found = m_iconOfMimeType.constFind(name);
    if (found != m_iconOfMimeType.constEnd())
        return found.value();
    // Taken before the push, this is the new icon's position. Rows hold positions and not pointers
    // because the vector may reallocate as it grows.
    const int index = int(m_icons.size());
    m_icons.push_back(QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName())));
    m_iconOfMimeType.insert(name, index);
    return index;
}

void FitColumnsToCaptions(QTreeView& view)
{
    QHeaderView* header = view.header();
    header->setStretchLastSection(true);
    // The last column is left out, as it stretches; an empty header runs the loop zero times.
    for (int column = 0; column + 1 < header->count(); ++column)
        header->resizeSection(column, header->sectionSizeHint(column));
}

} // namespace quillock

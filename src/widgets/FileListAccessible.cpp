#include "widgets/FileListAccessible.h"

#include "widgets/DrawnPartAccessible.h"
#include "widgets/FileBoxes.h"
#include "widgets/Pressable.h"

#include <QAccessibleActionInterface>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace quillock::widgets {

namespace {

// One file of the list: not a widget of its own, so not a QObject either. It follows its row through
// insertions and removals above it, and is invalid once the file left the list.
class FileItemAccessible : public DrawnPartAccessible<FileListBox>,
                           public QAccessibleActionInterface,
                           public QAccessibleTableCellInterface
{
public:
    FileItemAccessible(FileListBox* list, const QModelIndex& index)
        : DrawnPartAccessible(list)
        , m_index(index)
    {
    }

    bool isValid() const override { return DrawnPartAccessible::isValid() && m_index.isValid(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return m_index.data(Qt::DisplayRole).toString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect r = m_owner->visualRect(m_index);
        return r.isNull() ? QRect() : QRect(m_owner->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const QRect shown(m_owner->viewport()->mapToGlobal(QPoint(0, 0)), m_owner->viewport()->size());
        s.invisible = !m_owner->isVisible() || !shown.intersects(rect());
        s.disabled = !m_owner->isEnabled();
        s.selectable = true;
        s.focusable = true;
        s.extSelectable = m_owner->selectionMode() == QAbstractItemView::ExtendedSelection;
        s.selected = isSelected();
        s.focused = m_owner->currentIndex() == m_index;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // What the mouse cannot click, the tool cannot press either.
    bool CanPress() const
    {
        return isValid() && m_owner->isEnabled() && m_owner->isVisible() && !BlockedByModalDialog(m_owner);
    }

    QStringList actionNames() const override
    {
        if (!CanPress())
            return {};
        return { pressAction(), toggleAction() };
    }

    void doAction(const QString& name) override
    {
        if (!CanPress())
            return;
        if (name == toggleAction()) {
            m_owner->selectionModel()->select(m_index, isSelected() ? QItemSelectionModel::Deselect
                                                                   : QItemSelectionModel::Select);
            return;
        }
        if (name != pressAction())
            return;
        // Once the tool's call is answered: choosing a picture opens the password dialog, which waits.
        QPointer<FileListBox> list = m_owner;
        const QPersistentModelIndex index = m_index;
        QTimer::singleShot(0, list, [list, index] {
            if (list && index.isValid() && list->isEnabled() && !BlockedByModalDialog(list))
                list->ChooseRow(index.row());
        });
    }

    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction())
            return { QStringLiteral("Return"), QStringLiteral("Space") };
        return {};
    }

    // The table's cell.
    bool isSelected() const override { return isValid() && m_owner->selectionModel()->isSelected(m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return isValid() ? m_index.row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPersistentModelIndex m_index;
};

QAccessibleInterface* FileListFactory(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<FileListBox*>(object))
        return new FileListAccessible(list);
    return nullptr;
}

} // namespace

void InstallFileListAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&FileListFactory);
        return true;
    }();
    (void)installed;
}

FileListAccessible::FileListAccessible(FileListBox* list)
    : QAccessibleWidget(list, QAccessible::List)
{
}

FileListAccessible::~FileListAccessible()
{
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

FileListBox* FileListAccessible::list() const
{
    return static_cast<FileListBox*>(widget());
}

void* FileListAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

int FileListAccessible::childCount() const
{
    return list()->count();
}

QAccessibleInterface* FileListAccessible::child(int index) const
{
    const QModelIndex row = list()->model()->index(index, 0);
    if (!row.isValid())
        return nullptr;
    const QPersistentModelIndex key(row);
    auto found = m_items.constFind(key);
    if (found == m_items.constEnd())
        found = m_items.insert(key, QAccessible::registerAccessibleInterface(new FileItemAccessible(list(), row)));
    return QAccessible::accessibleInterface(found.value());
}

int FileListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
        return -1;
    auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    return cell ? cell->rowIndex() : -1;
}

QAccessibleInterface* FileListAccessible::childAt(int x, int y) const
{
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* FileListAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

int FileListAccessible::selectedCellCount() const
{
    return selectedRowCount();
}

QList<QAccessibleInterface*> FileListAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        cells.append(child(row));
    return cells;
}

int FileListAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

QList<int> FileListAccessible::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : list()->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool FileListAccessible::isRowSelected(int row) const
{
    return list()->selectionModel()->isRowSelected(row, QModelIndex());
}

bool FileListAccessible::selectRow(int row)
{
    const QModelIndex index = list()->model()->index(row, 0);
    if (!index.isValid() || !list()->isEnabled())
        return false;
    list()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
    list()->scrollTo(index);
    return true;
}

bool FileListAccessible::unselectRow(int row)
{
    const QModelIndex index = list()->model()->index(row, 0);
    if (!index.isValid() || !list()->isEnabled())
        return false;
    list()->selectionModel()->select(index, QItemSelectionModel::Deselect);
    return true;
}

void FileListAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    // The rows that remain follow their files; the interfaces of files gone from the list go too.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it.key().isValid()) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_items.erase(it);
    }
}

} // namespace quillock::widgets

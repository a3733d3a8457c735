#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>

namespace quillock::widgets {

class FileListBox;

// The file list as assistive tools see it: a list (with a one-column table, as Qt's own lists have) whose
// items are the file names. An item's press action chooses the file as a click does: on the viewer and
// launcher pages that opens it. Its toggle action only selects or unselects it, as Qt's items do.
class FileListAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit FileListAccessible(FileListBox* list);
    ~FileListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // The one-column table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    // Selecting a row through the tool also makes it the current one, as the arrow keys do: Return then
    // opens the file the tool selected.
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    FileListBox* list() const;

    // The items' interfaces, made when first asked for; those of removed files go with them.
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_items;
};

// Installs the factory of FileListAccessible (once).
void InstallFileListAccessibility();

} // namespace quillock::widgets

/*
 * Shows the plain copies as rows of a tree widget and turns its two buttons into calls on the copy
 * of the current row. The changed signal of PlainCopies has all rows rebuilt, and a click goes
 * back to PlainCopies as an index. Each row carries its copy's full path, which ties row and copy
 * together across rebuilds and at a click.
 */
#include "viewer/PlainCopiesPanel.h"

#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "viewer/PlainCopies.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace quillock {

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
    // Shows the copies already listed, for which no changed signal will come.
    Fill();
}

void PlainCopiesPanel::Fill()
{
    // The path is copied out first: clear() deletes the items, and current dangles from then on.
    const QTreeWidgetItem* current = m_list.currentItem();
    const QString selected = current ? current->data(0, Qt::UserRole).toString() : QString();
    m_list.clear();
    for (const PlainCopies::Copy& c : m_copies.Copies()) {
        const QString path = FromNativePath(c.plainPath);
        QString state = PlainCopies::StateText(PlainCopies::StateOf(c));
        // StateOf gives a single state, so a copy that is both open and changed gets its text
        // here.
        if (c.open && c.changed)
            state = tr("open, changed");
        auto* item = new QTreeWidgetItem(&m_list, { FromNativePath(FileNameOf(c.plainPath)), state });
        item->setData(0, Qt::UserRole, path);
        item->setToolTip(0, path);
        if (path == selected)
            m_list.setCurrentItem(item);
    }
    // The first row takes over when the copy selected before has left the list.
    if (!m_list.currentItem() && m_list.topLevelItemCount() > 0)
        m_list.setCurrentItem(m_list.topLevelItem(0));
    UpdateButtons();
}

int PlainCopiesPanel::Selected() const
{
    // Looked up by path at each call, so no stored index can go stale; -1 means no current row,
    // and a negative index disables both buttons.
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

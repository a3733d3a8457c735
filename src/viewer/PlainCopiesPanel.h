// The launcher page's list of plain copies and its two buttons, kept in step with the list.
#pragma once

#include <QObject>

class QPushButton;
class QTreeWidget;

namespace quillock {

class PlainCopies;

class PlainCopiesPanel : public QObject
{
    Q_OBJECT
public:
    PlainCopiesPanel(PlainCopies& copies, QTreeWidget& list, QPushButton& encipherAgain, QPushButton& wipe);
    void Fill();

private:
    int Selected() const;
    void UpdateButtons();

    PlainCopies& m_copies;
    QTreeWidget& m_list;
    QPushButton& m_encipherAgain;
    QPushButton& m_wipe;
};

} // namespace quillock

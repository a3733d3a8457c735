#pragma once

#include "CaptionBar.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <map>

namespace quillock::widgets {

// The caption bar as assistive tools see it: the title bar of the window, whose drawn buttons (roll up,
// minimize, maximize or restore, close) are push buttons of their own with a press action. A frameless window
// has no other title bar for them to find.
class CaptionBarAccessible : public QAccessibleWidget
{
public:
    explicit CaptionBarAccessible(CaptionBar* bar);
    ~CaptionBarAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

private:
    CaptionBar* bar() const;

    mutable std::map<int, QAccessible::Id> m_buttons; // made when first asked for, by CaptionBar::Button
};

// Installs the factory of CaptionBarAccessible (once).
void InstallCaptionBarAccessibility();

} // namespace quillock::widgets

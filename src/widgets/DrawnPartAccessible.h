// What assistive tools see of a part its owner widget draws itself (a caption bar's button, a status bar's
// panel, a file list's row): no widget, so no QObject of its own, and a leaf under the owner's interface. A part
// says what it is (role, text, place, state) in its own class.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quillock::widgets {

template <typename Owner>
class DrawnPartAccessible : public QAccessibleInterface
{
public:
    explicit DrawnPartAccessible(Owner* owner)
        : m_owner(owner)
    {
    }

    bool isValid() const override { return !m_owner.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_owner.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }

protected:
    QPointer<Owner> m_owner;
};

} // namespace quillock::widgets

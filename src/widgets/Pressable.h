#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

namespace quillock::widgets {

// A control we draw ourselves that the user presses with the mouse. Assistive tools (a screen reader, a
// switch device, a test driver reading the accessibility tree) know such a control only by what it tells
// them; a plain QWidget says "filler" with no action. A class that also derives from Pressable is shown
// to them as a push button (or a link) whose press action does what a click does.
class Pressable
{
public:
    virtual ~Pressable() = default;

    // What a click does: the same signals, the same handlers.
    virtual void press() = 0;
    // Whether the button is held down just now (the mouse or Space on it).
    virtual bool isHeldDown() const { return false; }
    virtual QAccessible::Role pressRole() const { return QAccessible::Button; }
    // False for a control of the class that does nothing when clicked: it keeps the plain description.
    virtual bool acceptsPress() const { return true; }
    // True while a click does nothing, as the greyed OK's picture shows: the tool hears it unavailable.
    virtual bool isInert() const { return false; }

protected:
    Pressable(); // makes sure the accessibility factory is installed before the first control exists
};

// The accessibility interface of a Pressable widget: its role, its name, its states (disabled or inert,
// focusable, focused, pressed) and the press action. The press is carried out once the tool's request is answered,
// as a push button's is, so a dialog that the press opens cannot hold the tool's call open.
class PressableAccessible : public QAccessibleWidget
{
public:
    PressableAccessible(QWidget* widget, Pressable* pressable);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    bool canPress() const;

    Pressable* m_pressable;
};

// Whether a modal dialog keeps the mouse from the control's window just now; a tool's press waits for it too.
bool BlockedByModalDialog(const QWidget* widget);

// Installs the factory of PressableAccessible (once; later calls do nothing).
void InstallPressableAccessibility();

} // namespace quillock::widgets

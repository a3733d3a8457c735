#include "Pressable.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace quillock::widgets {

namespace {

QAccessibleInterface* PressableFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    auto* pressable = dynamic_cast<Pressable*>(object);
    if (!widget || !pressable || !pressable->acceptsPress())
        return nullptr;
    return new PressableAccessible(widget, pressable);
}

// What the mouse cannot click, the tool cannot press either: a disabled or hidden control, one in a window
// that a modal dialog blocks; nor what a click leaves as it is.
bool CanPress(const QWidget* w, const Pressable* pressable)
{
    return w->isEnabled() && w->isVisible() && !pressable->isInert() && !BlockedByModalDialog(w);
}

} // namespace

bool BlockedByModalDialog(const QWidget* widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    // The modal dialog itself and the windows it owns take input; every other window waits.
    for (const QWidget* w = widget->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == modal)
            return false;
    }
    return true;
}

Pressable::Pressable()
{
    InstallPressableAccessibility();
}

void InstallPressableAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&PressableFactory);
        return true;
    }();
    (void)installed;
}

PressableAccessible::PressableAccessible(QWidget* widget, Pressable* pressable)
    : QAccessibleWidget(widget, pressable->pressRole())
    , m_pressable(pressable)
{
}

QString PressableAccessible::text(QAccessible::Text t) const
{
    QString s = QAccessibleWidget::text(t);
    // A link without a name of its own is called by the words it shows.
    if (t == QAccessible::Name && s.isEmpty()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget()))
            s = label->text();
    }
    return s;
}

QAccessible::State PressableAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.pressed = m_pressable->isHeldDown();
    if (m_pressable->isInert())
        s.disabled = true;
    return s;
}

bool PressableAccessible::canPress() const
{
    return CanPress(widget(), m_pressable);
}

QStringList PressableAccessible::actionNames() const
{
    QStringList names;
    if (canPress())
        names << pressAction();
    names << QAccessibleWidget::actionNames();
    return names;
}

void PressableAccessible::doAction(const QString& actionName)
{
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    if (!canPress())
        return;
    // Later, on the window's own loop: the tool's call returns first, and a modal dialog the click opens
    // does not keep it waiting. The control may have gone or been disabled by then.
    QPointer<QWidget> w = widget();
    Pressable* pressable = m_pressable;
    QTimer::singleShot(0, w, [w, pressable] {
        if (w && CanPress(w, pressable))
            pressable->press();
    });
}

QStringList PressableAccessible::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction() && widget()->focusPolicy() != Qt::NoFocus)
        return { QStringLiteral("Space") };
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace quillock::widgets

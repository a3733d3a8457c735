/*
 * Presents the bar to Qt's accessibility layer as a title bar with one child interface per shown
 * button. The installed factory answers Qt's query for a bar; child() then makes button interfaces
 * on demand and registers them, and the destructor deletes them by id. A button interface copies
 * nothing of the bar's state: name, place and state are read at each call, and a press returns to
 * the bar through the event loop.
 */
#include "CaptionBarAccessible.h"

#include "DrawnPartAccessible.h"
#include "Pressable.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace quillock::widgets {

namespace {

// From right to left as drawn, the order a screen reader reads them in is left to right.
constexpr CaptionBar::Button kOrder[]
    = { CaptionBar::RollUp, CaptionBar::Minimize, CaptionBar::Maximize, CaptionBar::Close };

// One drawn button of the bar: not a widget of its own, so not a QObject either.
class CaptionButtonAccessible : public DrawnPartAccessible<CaptionBar>, public QAccessibleActionInterface
{
public:
    CaptionButtonAccessible(CaptionBar* bar, CaptionBar::Button button)
        : DrawnPartAccessible(bar)
        , m_button(button)
    {
    }

    QAccessible::Role role() const override { return QAccessible::Button; }

    QString text(QAccessible::Text t) const override
    {
        // The owner is a QPointer, so it reads null once the bar is destroyed.
        if (t != QAccessible::Name || !m_owner)
            return QString();
        QWidget* w = m_owner->window();
        switch (m_button) {
        case CaptionBar::Minimize:
            return QCoreApplication::translate("CaptionBar", "Minimize");
        case CaptionBar::Maximize:
            return w->isMaximized() ? QCoreApplication::translate("CaptionBar", "Restore")
                                    : QCoreApplication::translate("CaptionBar", "Maximize");
        case CaptionBar::Close:
            return QCoreApplication::translate("CaptionBar", "Close");
        case CaptionBar::RollUp:
            return m_owner->isRolledUp() ? QCoreApplication::translate("CaptionBar", "Roll down")
                                       : QCoreApplication::translate("CaptionBar", "Roll up");
        }
        return QString();
    }

    QRect rect() const override
    {
        if (!m_owner)
            return QRect();
        const QRect r = m_owner->buttonRect(m_button);
        // A null rectangle is passed on unmapped, since mapping would give a hidden button a
        // position on screen.
        return r.isNull() ? QRect() : QRect(m_owner->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // The buttons are bits of a mask: with Minimize | Close (5), the test for Maximize is 5 &
        // 2 = 0, so it reports itself invisible.
        if (!m_owner || !m_owner->isVisible() || !(m_owner->buttons() & m_button)) {
            s.invisible = true;
            return s;
        }
        s.disabled = !m_owner->isEnabled();
        s.pressed = m_owner->heldButton() == m_button;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // With two base classes, the cast must pick the action base before the pointer becomes
        // void*, as the caller casts it straight back to that type.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        // doAction relies on this list too: an empty one refuses the press.
        if (!m_owner || !m_owner->isEnabled() || !m_owner->isVisible() || !(m_owner->buttons() & m_button)
            || BlockedByModalDialog(m_owner))
            return {};
        return { pressAction() };
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction() || actionNames().isEmpty())
            return;
        // Once the tool's call is answered: closing the window ends this interface with it.
        QPointer<CaptionBar> bar = m_owner;
        // Copied so that the lambda does not need this interface, which may be gone when it runs.
        const CaptionBar::Button button = m_button;
        // With the bar as context, the call is dropped if the bar dies first; the conditions are
        // tested again because they can change before the event loop gets here.
        QTimer::singleShot(0, bar, [bar, button] {
            if (bar && bar->isEnabled() && !BlockedByModalDialog(bar))
                bar->pressButton(button);
        });
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    CaptionBar::Button button() const { return m_button; }

private:
    CaptionBar::Button m_button;
};

QAccessibleInterface* CaptionBarFactory(const QString&, QObject* object)
{
    if (auto* bar = qobject_cast<CaptionBar*>(object))
        return new CaptionBarAccessible(bar);
    return nullptr;
}

} // namespace

void InstallCaptionBarAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&CaptionBarFactory);
        return true;
    }();
    (void)installed;
}

CaptionBarAccessible::CaptionBarAccessible(CaptionBar* bar)
    : QAccessibleWidget(bar, QAccessible::TitleBar)
{
}

CaptionBarAccessible::~CaptionBarAccessible()
{
    // Qt's registry owns the interfaces, so they are released by id, including those of buttons
    // hidden since.
    for (const auto& [button, id] : m_buttons)
        QAccessible::deleteAccessibleInterface(id);
}

CaptionBar* CaptionBarAccessible::bar() const
{
    return static_cast<CaptionBar*>(widget());
}

QString CaptionBarAccessible::text(QAccessible::Text t) const
{
    QString s = QAccessibleWidget::text(t);
    if (t == QAccessible::Value)
        s = bar()->caption(); // the name says what it is, the value what it reads
    return s;
}

int CaptionBarAccessible::childCount() const
{
    int n = 0;
    for (CaptionBar::Button b : kOrder)
        n += (bar()->buttons() & b) ? 1 : 0;
    return n;
}

QAccessibleInterface* CaptionBarAccessible::child(int index) const
{
    int i = 0;
    for (CaptionBar::Button b : kOrder) {
        if (!(bar()->buttons() & b))
            continue;
        // Only shown buttons advance the count: with Minimize, Maximize and Close shown, index 0
        // is Minimize and index 3 gives nullptr.
        if (i++ != index)
            continue;
        // Keyed by button rather than index, so a button keeps its interface when others appear or
        // vanish, and indexOfChild can compare pointers.
        auto found = m_buttons.find(b);
        if (found == m_buttons.end())
            found
                = m_buttons.emplace(b, QAccessible::registerAccessibleInterface(new CaptionButtonAccessible(bar(), b)))
                      .first;
        return QAccessible::accessibleInterface(found->second);
    }
    return nullptr;
}

int CaptionBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (int i = 0; i < childCount(); ++i)
        if (this->child(i) == child)
            return i;
    return -1;
}

QAccessibleInterface* CaptionBarAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* c = child(i);
        // Both the point and the rectangle are in screen coordinates.
        if (c->rect().contains(x, y))
            return c;
    }
    return nullptr;
}

} // namespace quillock::widgets

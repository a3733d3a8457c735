/*
 * Draws a row of text panels and presents each one to assistive tools as a child of the bar,
 * although no widget stands behind it. panelRect() turns the stored widths into rectangles for
 * both painting and the accessible geometry, so the two agree. The first bar constructed installs
 * the factory through which Qt builds the bar's accessible object, and that object registers one
 * interface per panel. A changed text is stored, then announced to active tools, then painted at
 * once.
 */
#include "PanelStatusBar.h"

#include "Bevel.h"

#include "DrawnPartAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <array>

namespace quillock::widgets {

namespace {

// One drawn panel.
class PanelAccessible : public DrawnPartAccessible<PanelStatusBar>
{
public:
    PanelAccessible(PanelStatusBar* bar, int panel)
        : DrawnPartAccessible(bar)
        , m_panel(panel)
    {
    }

    QAccessible::Role role() const override { return QAccessible::StaticText; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_owner ? m_owner->panelText(m_panel) : QString();
    }

    QRect rect() const override
    {
        if (!m_owner)
            return QRect();
        const QRect r = m_owner->panelRect(m_panel);
        // Tools expect screen coordinates, while panelRect() counts from the bar's own corner.
        return QRect(m_owner->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // A width of 2 or less leaves nothing after the gap, so such a panel counts as invisible
        // here and paintEvent() skips it too.
        s.invisible = !m_owner || !m_owner->isVisible() || m_owner->panelRect(m_panel).width() <= 0;
        s.readOnly = true;
        return s;
    }

    int panel() const { return m_panel; }

private:
    int m_panel;
};

class PanelStatusBarAccessible : public QAccessibleWidget
{
public:
    explicit PanelStatusBarAccessible(PanelStatusBar* bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar)
    {
        // Qt's cache owns the registered interfaces; only their ids are kept, and the destructor
        // must hand them back for deletion.
        for (int i = 0; i < PanelStatusBar::PanelCount; ++i)
            m_panels[std::size_t(i)] = QAccessible::registerAccessibleInterface(new PanelAccessible(bar, i));
    }

    ~PanelStatusBarAccessible() override
    {
        for (QAccessible::Id id : m_panels)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return PanelStatusBar::PanelCount + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index < PanelStatusBar::PanelCount)
            return QAccessible::accessibleInterface(m_panels[std::size_t(index)]);
        // Panels take the first indices and child widgets follow: with five panels, index 6 is the
        // base class's child 1.
        return QAccessibleWidget::child(index - PanelStatusBar::PanelCount);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < PanelStatusBar::PanelCount; ++i) {
            if (QAccessible::accessibleInterface(m_panels[std::size_t(i)]) == child)
                return i;
        }
        const int widget = QAccessibleWidget::indexOfChild(child);
        // "Not found" must stay -1; shifted by five it would become 4, the last panel.
        return widget < 0 ? -1 : widget + PanelStatusBar::PanelCount;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The child widgets lie over the panels.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface* c = child(i);
            if (c && !c->state().invisible && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

private:
    std::array<QAccessible::Id, PanelStatusBar::PanelCount> m_panels {};
};

QAccessibleInterface* PanelStatusBarFactory(const QString&, QObject* object)
{
    if (auto* bar = qobject_cast<PanelStatusBar*>(object))
        return new PanelStatusBarAccessible(bar);
    // Null lets Qt go on to the other factories for objects that are not a bar.
    return nullptr;
}

} // namespace

PanelStatusBar::PanelStatusBar(QWidget* parent)
    : QWidget(parent)
    , m_widths(designPanelWidths())
{
    static const bool installed = [] {
        QAccessible::installFactory(&PanelStatusBarFactory);
        return true;
    }();
    (void)installed;
    // Every panel needs an entry from the start, since painting and setPanelText() index the list
    // without checking its size.
    for (int i = 0; i < PanelCount; ++i)
        m_texts.append(QString());
    // Qt no longer clears the background, so paintEvent() has to fill the whole bar itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

QList<int> PanelStatusBar::designPanelWidths()
{
    return { 150, 100, 200, 80, 50 };
}

QSize PanelStatusBar::sizeHint() const
{
    return QSize(589, 19);
}

void PanelStatusBar::setPanelText(int i, const QString& text)
{
    if (i < 0 || i >= PanelCount || m_texts.at(i) == text)
        return;
    m_texts[i] = text;
    // The text is already stored, so a tool that answers the event by asking for the name gets the
    // new one. Panel numbers serve as child indices because panels come first.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(this)->child(i)) {
            QAccessibleEvent named(panel, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
    }
    // Long work does not return to the event loop between steps; paint now so the text shows.
    repaint();
}

QString PanelStatusBar::panelText(int i) const
{
    return i >= 0 && i < PanelCount ? m_texts.at(i) : QString();
}

void PanelStatusBar::setPanelWidths(const QList<int>& widths)
{
    // A short list leaves the remaining widths alone, and extra entries are ignored. From the
    // design widths, { 120, -5 } gives 120, 0, 200, 80, 50.
    for (int i = 0; i < PanelCount && i < widths.size(); ++i)
        m_widths[i] = std::max(0, widths.at(i));
    update();
}

QRect PanelStatusBar::panelRect(int i) const
{
    if (i < 0 || i >= PanelCount)
        return QRect();
    // With the design widths, panel 2 starts at 150 + 100 = 250 and is 198 wide.
    int left = 0;
    for (int k = 0; k < i; ++k)
        left += m_widths.at(k);
    // Each panel keeps two pixels of its width as the gap to the next one.
    return QRect(left, 2, std::max(0, m_widths.at(i) - 2), std::max(0, height() - 2));
}

void PanelStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < PanelCount; ++i) {
        const QRect r = panelRect(i);
        if (r.width() <= 0)
            continue;
        detail::DrawSunken(p, r, false);
        if (m_texts.at(i).isEmpty())
            continue;
        const QRect inner = r.adjusted(3, 1, -3, -1);
        p.save();
        // Long text is cut at the panel's inner edge; restore() lifts the clip, which would
        // otherwise hide the next panel's frame.
        p.setClipRect(inner);
        const int align = (i == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
        p.drawText(inner, align, m_texts.at(i));
        p.restore();
    }
}

} // namespace quillock::widgets

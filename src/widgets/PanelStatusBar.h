#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace quillock::widgets {

// A status bar of five sunken panels (the first centred, the rest left-aligned). Setting a text repaints
// at once, so status texts show during long work. Panels 3 and 4 can hold child widgets placed by the owner.
// Assistive tools find a status bar whose first children are the panels, labels reading their texts, and
// then the child widgets.
class PanelStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelCount = 5;

    explicit PanelStatusBar(QWidget* parent = nullptr);

    void setPanelText(int i, const QString& text);
    QString panelText(int i) const;

    void setPanelWidths(const QList<int>& widths);
    QList<int> panelWidths() const { return m_widths; }
    static QList<int> designPanelWidths();

    QRect panelRect(int i) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<int> m_widths;
    QStringList m_texts;
};

} // namespace quillock::widgets

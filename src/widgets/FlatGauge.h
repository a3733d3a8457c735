#pragma once

#include <QColor>
#include <QWidget>

namespace quillock::widgets {

// A progress gauge with neither text nor border; the background is the palette's button colour.
class FlatGauge : public QWidget
{
    Q_OBJECT
public:
    explicit FlatGauge(QWidget* parent = nullptr);

    void setMaximum(int maximum);
    int maximum() const { return m_maximum; }
    void setValue(int value);
    int value() const { return m_value; }
    // Adds to the value (clamped at the maximum) and repaints at once, so progress shows during long work.
    void addProgress(int delta);

    void setForeColor(const QColor& color);
    QColor foreColor() const { return m_foreColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_maximum = 100;
    int m_value = 0;
    QColor m_foreColor;
};

} // namespace quillock::widgets

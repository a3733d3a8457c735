#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>

namespace quillock::widgets {

// A label whose text colour alternates between blue and navy.
class BlinkLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 600;

    explicit BlinkLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QColor currentColor() const { return m_color; }

private:
    void toggle();
    void applyColor();

    QTimer m_timer;
    QColor m_color;
};

} // namespace quillock::widgets

#pragma once

#include <QColor>
#include <QWidget>

namespace quillock::widgets {

// A round 10 px lamp in a 20x10 widget: the on colour when lit, grey when off.
class LedLamp : public QWidget
{
    Q_OBJECT
public:
    explicit LedLamp(const QColor& onColor, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    QColor onColor() const { return m_onColor; }

    QSize sizeHint() const override { return QSize(20, 10); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_onColor;
    bool m_on = false;
};

} // namespace quillock::widgets

#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

namespace quillock::widgets {

// A design rectangle scaled by the width and height ratios.
QRect ScaleRect(const QRect& design, double sx, double sy);
// A design font pixel size scaled by the smaller ratio, never below 1.
int ScaleFontPixels(int designPx, double sx, double sy);

// Keeps a form's controls in their designed proportions: on every resize each registered control's
// geometry is scaled by the width and height ratios and its font by the smaller one.
class ResizerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ResizerPanel(QSize designSize, QWidget* parent = nullptr);

    QSize designSize() const { return m_designSize; }

    // Registers a control with its designed geometry (relative to its own parent, which may be another
    // registered control). The design font size is the control's font at registration.
    void addControl(QWidget* w, const QRect& designGeometry);
    // Extra scaling work done by the owner on every resize (list columns, status panels).
    void addScaler(std::function<void(double sx, double sy)> scaler);

    double scaleX() const;
    double scaleY() const;
    // Applies the present ratios to everything registered.
    void rescale();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Control
    {
        QPointer<QWidget> widget;
        QRect design;
        int designFontPx;
        bool fontInPoints;
        qreal designFontPt;
    };

    QSize m_designSize;
    QList<Control> m_controls;
    QList<std::function<void(double, double)>> m_scalers;
};

} // namespace quillock::widgets

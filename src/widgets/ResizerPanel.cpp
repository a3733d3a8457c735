/*
 * Recomputes the geometry and font size of registered controls from their recorded design values
 * when the panel changes size. Each pass starts from the design and not from the last result, so
 * rounding errors do not build up. Controls and scalers added late are brought to the present
 * ratios at once.
 */
#include "ResizerPanel.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace quillock::widgets {

QRect ScaleRect(const QRect& design, double sx, double sy)
{
    // Scale the edges, not the sizes, so controls that touch in the design still touch.
    const int left = int(std::lround(design.x() * sx));
    const int top = int(std::lround(design.y() * sy));
    // At a ratio of 1.5, neighbours with x 1 and x 2, both 1 wide, become 2 to 3 and 3 to 5: they
    // differ in width but still meet at 3.
    const int right = int(std::lround((design.x() + design.width()) * sx));
    const int bottom = int(std::lround((design.y() + design.height()) * sy));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

int ScaleFontPixels(int designPx, double sx, double sy)
{
    // The smaller ratio keeps text within the tighter direction: 12 pixels at 2.0 and 1.5 become
    // 18.
    return std::max(1, int(std::lround(designPx * std::min(sx, sy))));
}

ResizerPanel::ResizerPanel(QSize designSize, QWidget* parent)
    : QWidget(parent)
    , m_designSize(designSize)
{
    resize(designSize);
}

double ResizerPanel::scaleX() const
{
    // A design without a width counts as unscaled, which avoids a division by zero.
    return m_designSize.width() > 0 ? double(width()) / m_designSize.width() : 1.0;
}

double ResizerPanel::scaleY() const
{
    return m_designSize.height() > 0 ? double(height()) / m_designSize.height() : 1.0;
}

void ResizerPanel::addControl(QWidget* w, const QRect& designGeometry)
{
    if (!w)
        return;
    const QFont f = w->font();
    // QFont reports a pixel size of -1 when the font was set in points; the point size is then the
    // one to scale.
    Control c { w, designGeometry, f.pixelSize(), f.pixelSize() <= 0, f.pointSizeF() };
    m_controls.append(c);
    if (width() > 0 && height() > 0) {
        const double sx = scaleX();
        const double sy = scaleY();
        w->setGeometry(ScaleRect(designGeometry, sx, sy));
        if (sx != 1.0 || sy != 1.0) {
            QFont scaled = f;
            if (c.fontInPoints)
                scaled.setPointSizeF(std::max(1.0, c.designFontPt * std::min(sx, sy)));
            else
                scaled.setPixelSize(ScaleFontPixels(c.designFontPx, sx, sy));
            w->setFont(scaled);
        }
    }
}

void ResizerPanel::addScaler(std::function<void(double sx, double sy)> scaler)
{
    if (!scaler)
        return;
    m_scalers.append(std::move(scaler));
    if (width() > 0 && height() > 0)
        m_scalers.last()(scaleX(), scaleY());
}

void ResizerPanel::rescale()
{
    // A panel that has not been given a size yet keeps the design as it is.
    if (width() <= 0 || height() <= 0)
        return;
    const double sx = scaleX();
    const double sy = scaleY();
    for (const Control& c : std::as_const(m_controls)) {
        // The QPointer turns null when its widget is destroyed; the entry stays and is skipped.
        if (!c.widget)
            continue;
        c.widget->setGeometry(ScaleRect(c.design, sx, sy));
        // Starting from the present font keeps a family or weight set since registration; only the
        // size comes from the design.
        QFont f = c.widget->font();
        if (c.fontInPoints)
            f.setPointSizeF(std::max(1.0, c.designFontPt * std::min(sx, sy)));
        else
            f.setPixelSize(ScaleFontPixels(c.designFontPx, sx, sy));
        if (f != c.widget->font())
            c.widget->setFont(f);
    }
    // Scalers run last, so they find the controls already at their new geometry.
    for (const auto& scaler : std::as_const(m_scalers))
        scaler(sx, sy);
}

void ResizerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rescale();
}

} // namespace quillock::widgets

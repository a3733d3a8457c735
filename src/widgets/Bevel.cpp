/*
 * Draws one-pixel or two-pixel bevels just inside a rectangle, and blends colours. DrawRaised and
 * DrawSunken differ in the colours they give to Edge; a thick bevel is a second Edge one pixel
 * further in. Both restore the painter's pen and hints.
 */
#include "Bevel.h"

#include <QPainter>

namespace quillock::widgets::detail {

namespace {

void Edge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    // The first two lines stop a pixel short, so the bottom-left and top-right corners belong to
    // the bottomRight colour.
    p.drawLine(r.left(), r.bottom() - 1, r.left(), r.top());
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.setPen(bottomRight);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

const QColor kHighlight(255, 255, 255);
const QColor kLight(223, 223, 223);
const QColor kShadow(128, 128, 128);
const QColor kDark(64, 64, 64);

} // namespace

void DrawRaised(QPainter& p, const QRect& r, bool thick)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (thick) {
        Edge(p, r, kLight, kDark);
        Edge(p, r.adjusted(1, 1, -1, -1), kHighlight, kShadow);
    } else {
        Edge(p, r, kHighlight, kShadow);
    }
    p.restore();
}

void DrawSunken(QPainter& p, const QRect& r, bool thick)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (thick) {
        Edge(p, r, kShadow, kHighlight);
        Edge(p, r.adjusted(1, 1, -1, -1), kDark, kLight);
    } else {
        Edge(p, r, kShadow, kHighlight);
    }
    p.restore();
}

QColor Mix(const QColor& a, const QColor& b, double t)
{
    // Adding 0.5 rounds to the nearest value: 10 to 13 at t = 0.5 gives 11.5 + 0.5 = 12. t is not
    // clamped, so keep it within 0 to 1.
    auto lerp = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

} // namespace quillock::widgets::detail

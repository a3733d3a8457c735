#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace quillock::widgets::detail {

// The classic three-dimensional edges of the old desktop: light top-left and dark bottom-right
// for a raised face, the reverse for a sunken one.
void DrawRaised(QPainter& p, const QRect& r, bool thick = true);
void DrawSunken(QPainter& p, const QRect& r, bool thick = true);

QColor Mix(const QColor& a, const QColor& b, double t);

} // namespace quillock::widgets::detail

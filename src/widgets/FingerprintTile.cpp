#include "FingerprintTile.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quillock::widgets {

namespace {

constexpr int kTile = 64;
constexpr int kSamples = 3; // per axis, for smooth ridge edges
constexpr double kTwoPi = 6.283185307179586;

// Signed distance along one axis on the torus of the tile, in [-32, 32).
double Wrap(double d)
{
    d = std::fmod(d + 1.5 * kTile, double(kTile));
    return d - kTile / 2.0;
}

// Ridge darkness in [0, 1] at a point of the tile. Everything is periodic in the tile size, so the
// tile joins its neighbours without a seam: the warp uses whole-number frequencies, and the ridges are
// rings of the distance to one core measured around the torus.
double Ridge(double u, double v)
{
    const double a = kTwoPi / kTile;
    const double wu = u + 2.4 * std::sin(a * v + 0.6) + 1.1 * std::sin(a * 2 * (u + v) + 1.9);
    const double wv = v + 2.0 * std::sin(a * u + 2.3) + 0.9 * std::sin(a * (2 * u - v) + 0.4);
    const double dx = Wrap(wu - 29.0);
    const double dy = Wrap(wv - 33.0) / 1.3;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double wave = 0.5 + 0.5 * std::cos(kTwoPi * r / 4.6);
    // Narrow the crests so the ridges read as lines rather than a sine shading.
    const double crest = std::clamp((wave - 0.45) / 0.4, 0.0, 1.0);
    return crest * crest * (3 - 2 * crest);
}

QImage MakeTexture()
{
    const QColor paper(238, 238, 238);
    const QColor ridge(210, 210, 215);
    QImage image(kTile, kTile, QImage::Format_RGB32);
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
            double sum = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    sum += Ridge(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
            const double t = sum / (kSamples * kSamples);
            auto lerp = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
            image.setPixel(x, y,
                           qRgb(lerp(paper.red(), ridge.red()), lerp(paper.green(), ridge.green()),
                                lerp(paper.blue(), ridge.blue())));
        }
    }
    return image;
}

} // namespace

QPixmap FingerprintTexture()
{
    // Kept for the whole run; never destroyed, so no pixmap outlives the application object.
    static const QPixmap* cached = new QPixmap(QPixmap::fromImage(MakeTexture()));
    return *cached;
}

FingerprintTile::FingerprintTile(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FingerprintTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawTiledPixmap(rect(), FingerprintTexture());
}

} // namespace quillock::widgets

#pragma once

#include <QPixmap>
#include <QWidget>

namespace quillock::widgets {

// Light-grey fingerprint-ridge texture, a seamless 64x64 tile. Generated once and cached.
QPixmap FingerprintTexture();

// Background: the fingerprint texture tiled over the whole widget. Placed behind the other controls.
class FingerprintTile : public QWidget
{
    Q_OBJECT
public:
    explicit FingerprintTile(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillock::widgets

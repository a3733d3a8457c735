// Turns the bytes of a picture file into an image, from memory only: the viewer hands it deciphered
// data that never touched the disk, so nothing here may read from (or write to) a path.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

namespace quillock {

// Called with 0 before the read and with percentages as it proceeds; an answer of 0 stops the read.
using PictureProgress = std::function<int(int)>;

// BMP, JPG, GIF, PNG and TIF through Qt's readers, PCX and WMF through ImageMagick. extensionHint is a
// file name or just its extension (".PCX", "photo.wmf"); the content decides the format, the hint only
// says which reader to try first. On failure the result is null and *error (when given) says why; a
// read stopped by the progress answer gives a null image and no error.
QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     QString* error);

} // namespace quillock

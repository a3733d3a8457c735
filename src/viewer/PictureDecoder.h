// Turns the bytes of a picture file into an image, from memory only: the viewer hands it deciphered
// data that never touched the disk, so nothing here may read from (or write to) a path.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstddef>
#include <functional>

namespace quillock {

// Called with 0 before the read and with percentages as it proceeds; an answer of 0 stops the read.
using PictureProgress = std::function<int(int)>;

// Why a picture could not be read: a sentence for the user, and the reader's own words for the details.
struct PictureError
{
    QString message;
    QString details;
    bool isEmpty() const { return message.isEmpty(); }
};

// BMP, JPG, GIF, PNG and TIF through Qt's readers, PCX and WMF through ImageMagick. extensionHint is a
// file name or just its extension (".PCX", "photo.wmf"); the content decides the format, the hint only
// says which reader to try first. On failure the result is null and *error (when given) says why; a
// read stopped by the progress answer gives a null image and no error.
QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     PictureError* error);
// The same, keeping only the sentence for the user.
QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     QString* error);
inline QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                            std::nullptr_t)
{
    return DecodePicture(data, extensionHint, progress, static_cast<PictureError*>(nullptr));
}

} // namespace quillock

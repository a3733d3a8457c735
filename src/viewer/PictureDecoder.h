// Turns the bytes of a picture file into an image, from memory only: the viewer hands it deciphered
// data that never touched the disk, so nothing here may read from (or write to) a path. The readers
// themselves run in quillock-decoder, a confined process started for each picture; this process only
// checks and takes over the pixels it answers with.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>
#include <cstddef>
#include <functional>

namespace quillock {

// Called with 0 before the read and with percentages as it proceeds; an answer of 0 stops the read.
using PictureProgress = std::function<int(int)>;
// Asked every few tens of milliseconds while the decoder runs, whether it tells progress or not: false gives
// the picture up as a stop answer does (a null image, no error). For a caller that decodes off its window's
// thread; called on the decoding thread.
using PictureWanted = std::function<bool()>;

// Why a picture could not be read: a sentence for the user, and the reader's own words for the details.
struct PictureError
{
    QString message;
    QString details;
    bool isEmpty() const { return message.isEmpty(); }
};

// BMP, JPG, GIF, PNG and TIF through Qt's readers, PCX and WMF through ImageMagick, all in the decoder. extensionHint is a
// file name or just its extension (".PCX", "photo.wmf"); the content decides the format, the hint only
// says which reader to try first. On failure the result is null and *error (when given) says why; a
// read stopped by the progress answer gives a null image and no error.
QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     PictureError* error, const PictureWanted& wanted = {});
// The same, keeping only the sentence for the user.
QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                     QString* error);
inline QImage DecodePicture(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                            std::nullptr_t)
{
    return DecodePicture(data, extensionHint, progress, static_cast<PictureError*>(nullptr));
}

// Every frame of an animated picture, with the delay before the next and the file's repeat count (-1:
// forever, 0: once, n: n more times); a still picture has one frame.
struct PictureFrames
{
    QVector<QImage> images;
    QVector<int> delaysMs;
    int loopCount = 0;
};
// As DecodePicture, keeping all frames; false when the picture cannot be read (or the read was stopped).
bool DecodePictureFrames(const QByteArray& data, const QString& extensionHint, const PictureProgress& progress,
                         PictureFrames* frames, PictureError* error, const PictureWanted& wanted = {});

// For the tests of the decoder process: how its last run ended, and a way to make it misbehave.
namespace decoder_testing {
struct DecoderEnd
{
    bool started = false;
    bool exited = false; // with exitCode; otherwise killed by signal
    int exitCode = 0;
    int signal = 0;
    bool timedOut = false;
    std::size_t answerBytes = 0; // of the answer's memory, held for the picture once it is taken
    std::size_t progressBytes = 0; // taken from its progress pipe
};
DecoderEnd LastEnd();
// How many pictures were handed to a decoder so far.
int Runs();
// Passed to the decoder as its test hook (a decoder built without tests refuses it and the picture fails).
void SetHook(const QString& hook);
// How long the decoder may take before it is killed; 0 restores the default.
void SetTimeoutMs(int ms);
// Starts the decoder without Landlock, as on a kernel that has none: the filter must then hold alone.
void SetWithoutLandlock(bool without);
// Starts the decoder without its descriptor limit and seccomp filter: Landlock must then hold alone.
void SetWithoutFilter(bool without);
// Starts the decoder with FreeType opening every font by its path, as if the decoder's own FT_Open_Face were
// not the one called: the decoder must then refuse metafiles rather than draw them without their text.
void SetFontsByPath(bool byPath);
} // namespace decoder_testing

} // namespace quillock

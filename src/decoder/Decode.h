// The picture readers themselves: Qt's for BMP, JPG, GIF, PNG and TIF, ImageMagick's for PCX and WMF. Only
// quillock-decoder links this, so that their parsers run in a confined process of their own and never
// where the password and the keys live.
#pragma once

#include "decoder/FrameFormat.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace quillock::decoder {

// Called with rising percentages below 100; an answer of false stops the read.
using ProgressSink = std::function<bool(int)>;

struct Decoded
{
    frames::Status status = frames::Status::Damaged;
    std::vector<QImage> frames; // each Format_RGB32, Format_ARGB32 or Format_ARGB32_Premultiplied
    std::vector<int> delaysMs;
    int loopCount = 0;
    // When the picture is too large: its size, as far as known, and the cap it exceeds.
    qint64 width = 0;
    qint64 height = 0;
    qint64 maxPixels = 0;
    QString details; // the reader's own words
    bool stopped = false;
};

// Memory for a still picture about to be read, as a QImage on it (null: none to offer).
using FrameTarget = std::function<QImage(int width, int height, QImage::Format format)>;

// Decodes the bytes; upperExtension (".PCX") says which reader to try first, the content decides. With
// allFrames the bytes are read as a GIF animation (by the GIF reader only), every frame with its delay;
// otherwise the picture is its first frame.
// A reader may read straight into the memory target offers (the frame then lies there).
Decoded DecodeBytes(const QByteArray& data, const QString& upperExtension, bool allFrames,
                    const ProgressSink& progress, const FrameTarget& target = {});

// Loads every reader, its plugins, configuration and fonts, by reading a tiny picture of each kind: after
// this the readers need nothing more from the disk.
void WarmUp();

// Why the warm-up found metafiles cannot be drawn confined (its metafile's text was drawn without the fonts
// mapped for it), so that every metafile is refused with these words; empty when they can.
QString MetafileRefusal();

// Starts every thread Qt's own work on a picture will run on (its global thread pool, on which it converts
// and scales a large picture in slices), for good: a fixed number that never grows nor expires, each of
// which has run a task, so has made the event dispatcher (and its descriptor) every Qt thread makes as it
// starts. A thread started later could not: the confined decoder may make no descriptor. Returns how many.
int StartPoolThreads();

} // namespace quillock::decoder

// The decoder's answer, as it lies in the memory file it hands back: one header, a table of frames, the
// reader's own words, then each frame's pixels. Written by quillock-decoder, read by the viewer, which
// trusts nothing in it: Parse checks every size, count and offset against the bytes actually there.
//
//   FileHeader | FrameHeader x frameCount | details (UTF-8, detailsBytes) | pixels at each frame's offset
//
// All fields are in the machine's own byte order (both ends run on the same machine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillock::frames {

enum class Status : uint32_t { Ok = 0, Damaged = 1, TooLarge = 2, Unreadable = 3, UnknownKind = 4 };
// The pixel layouts a frame may have; each is 4 bytes a pixel, as QImage's formats of the same names.
enum class PixelFormat : uint32_t { Rgb32 = 1, Argb32 = 2, Argb32Premultiplied = 3 };

constexpr char Magic[8] = { 'Q', 'L', 'K', 'F', 'R', 'M', 'S', '1' };
// Bounds that hold whatever the decoder says.
constexpr uint32_t MaxFrames = 10000;
constexpr uint32_t MaxDetailsBytes = 4096;
constexpr uint64_t MaxFramePixels = uint64_t(1024) * 1024 * 1024 / 4; // the readers' own cap
constexpr uint64_t MaxPixelBytes = uint64_t(2) * 1024 * 1024 * 1024; // all frames together
constexpr uint64_t PixelAlignment = 64;

// The most an answer of at most frameCount frames may take, every part at its largest and each frame's rows
// aligned: the viewer sizes the answer's memory file to this, sealed against growth, before the decoder
// writes a byte.
constexpr uint64_t MaxAnswerBytes(uint32_t frameCount)
{
    const uint64_t pixels = uint64_t(frameCount) * MaxFramePixels * 4;
    return 48 + uint64_t(frameCount) * 32 + MaxDetailsBytes + (uint64_t(frameCount) + 1) * PixelAlignment
        + (pixels < MaxPixelBytes ? pixels : MaxPixelBytes);
}

struct FileHeader
{
    char magic[8];
    uint32_t status;
    uint32_t frameCount;
    int32_t loopCount; // -1: forever, 0: once, n: n more times
    uint32_t detailsBytes;
    int64_t width; // of a picture too large, as its header says (0 when unknown)
    int64_t height;
    int64_t maxPixels; // the cap it exceeded
};
static_assert(sizeof(FileHeader) == 48, "the header's layout is fixed");

struct FrameHeader
{
    uint32_t width;
    uint32_t height;
    uint32_t stride; // bytes a row
    uint32_t format; // PixelFormat
    int32_t delayMs; // before the next frame
    uint32_t reserved;
    uint64_t offset; // of the first row, from the start of the file
};
static_assert(sizeof(FrameHeader) == 32, "the frame table's layout is fixed");

struct Frame
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    PixelFormat format = PixelFormat::Rgb32;
    int32_t delayMs = 0;
    const uint8_t* pixels = nullptr; // into the parsed bytes
};

struct Answer
{
    Status status = Status::Damaged;
    int32_t loopCount = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t maxPixels = 0;
    std::string details;
    std::vector<Frame> frames;
    uint64_t end = 0; // where the last of its parts ends: what follows is nothing of the answer's
};

// False with *why set when the bytes are not a well-formed answer; an Ok answer has at least one frame and
// every frame's rows lie wholly inside the bytes.
bool Parse(const uint8_t* bytes, size_t size, Answer* out, std::string* why);

// A frame to be written: its rows are read from pixels, stride bytes apart.
struct OutFrame
{
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    PixelFormat format;
    int32_t delayMs;
    const uint8_t* pixels;
    bool inPlace = false; // already in the answer's memory at its offset
};

// Where the pixels of a single frame of width x height lie in an answer with no details: a reader may
// read straight there, and Write then leaves them be (OutFrame::pixels pointing at them, inPlace set).
uint64_t SingleFrameOffset();

// Where the answer goes: all size bytes of data at offset from the answer's start, false when they cannot
// be written. The decoder writes into its answer's memory file; a test into plain memory.
using WriteAt = std::function<bool(const void* data, uint64_t size, uint64_t offset)>;

// Writes a whole answer from its start; false when a write fails.
bool Write(const WriteAt& writeAt, Status status, int32_t loopCount, int64_t width, int64_t height, int64_t maxPixels,
           const std::string& details, const std::vector<OutFrame>& frames);

} // namespace quillock::frames

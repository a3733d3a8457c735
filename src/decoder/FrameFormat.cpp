/*
 * Lays out and checks the block of bytes that carries a decoded picture from one process to
 * another. Write plans every offset first, then hands header, table, details and pixels to a
 * callback. Parse walks the same layout and accepts nothing until its bounds are checked. It
 * copies the numbers and text but leaves each frame's pixels pointing into the caller's bytes,
 * which must outlive the Answer.
 */
#include "decoder/FrameFormat.h"

#include <algorithm>
#include <cstring>

namespace quillock::frames {

namespace {

// Rounds up to a multiple of 64 by integer division: 80 becomes 143 / 64 = 2 blocks, so 128, while
// 128 stays 128.
uint64_t AlignUp(uint64_t n)
{
    return (n + PixelAlignment - 1) / PixelAlignment * PixelAlignment;
}

bool Fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool Parse(const uint8_t* bytes, size_t size, Answer* out, std::string* why)
{
    *out = Answer();
    FileHeader header;
    if (!bytes || size < sizeof header)
        return Fail(why, "the answer is shorter than its header");
    // Copied out because bytes need not be aligned for the struct.
    std::memcpy(&header, bytes, sizeof header);
    if (std::memcmp(header.magic, Magic, sizeof Magic) != 0)
        return Fail(why, "the answer does not start with the frames' mark");
    if (header.status > uint32_t(Status::UnknownKind))
        return Fail(why, "the answer's status is unknown");
    if (header.frameCount > MaxFrames)
        return Fail(why, "the answer has too many frames");
    if (header.detailsBytes > MaxDetailsBytes)
        return Fail(why, "the answer's details are too long");
    const Status status = Status(header.status);
    // Refuses both mismatches: Ok without frames, and any other status with them.
    if ((status == Status::Ok) != (header.frameCount > 0))
        return Fail(why, "the answer's frames do not match its status");
    if (header.loopCount < -1 || header.width < 0 || header.height < 0 || header.maxPixels < 0)
        return Fail(why, "the answer's numbers are out of range");

    // Summed in 64 bits after the caps above, so at most 48 + 10000 * 32 + 4096 = 324144 and no
    // wrap.
    const uint64_t tableEnd = sizeof header + uint64_t(header.frameCount) * sizeof(FrameHeader);
    const uint64_t detailsEnd = tableEnd + header.detailsBytes;
    if (detailsEnd > size)
        return Fail(why, "the answer's frame table or details run past its end");
    // A failure from here on leaves out partly filled, so go by the return value.
    out->status = status;
    out->loopCount = header.loopCount;
    out->width = header.width;
    out->height = header.height;
    out->maxPixels = header.maxPixels;
    out->details.assign(reinterpret_cast<const char*>(bytes + tableEnd), header.detailsBytes);

    uint64_t pixelBytes = 0;
    uint64_t previousEnd = AlignUp(detailsEnd);
    for (uint32_t i = 0; i < header.frameCount; ++i) {
        FrameHeader f;
        std::memcpy(&f, bytes + sizeof header + uint64_t(i) * sizeof f, sizeof f);
        if (f.width == 0 || f.height == 0 || f.width > INT32_MAX || f.height > INT32_MAX)
            return Fail(why, "a frame has no size or too large a size");
        if (uint64_t(f.width) * f.height > MaxFramePixels)
            return Fail(why, "a frame has too many pixels");
        if (f.format < uint32_t(PixelFormat::Rgb32) || f.format > uint32_t(PixelFormat::Argb32Premultiplied))
            return Fail(why, "a frame's pixel format is unknown");
        // Widened before multiplying, since a large width times 4 would wrap in 32 bits and let a
        // short stride through.
        if (f.stride < uint64_t(f.width) * 4 || f.stride % 4 != 0 || f.stride > INT32_MAX)
            return Fail(why, "a frame's rows are shorter than its width or misaligned");
        if (f.delayMs < 0 || f.reserved != 0)
            return Fail(why, "a frame's delay or reserved field is out of range");
        const uint64_t frameBytes = uint64_t(f.stride) * f.height; // < 2^31 * 2^31: no overflow
        // Frames must lie in table order; gaps between them are allowed.
        if (f.offset % PixelAlignment != 0 || f.offset < previousEnd)
            return Fail(why, "a frame's pixels overlap what comes before them");
        // Compared by subtraction, as offset + frameBytes could wrap for a huge offset; the first
        // test keeps size - f.offset from going below zero.
        if (f.offset > size || frameBytes > size - f.offset)
            return Fail(why, "a frame's pixels run past the end of the answer");
        pixelBytes += frameBytes;
        if (pixelBytes > MaxPixelBytes)
            return Fail(why, "the frames together are too large");
        previousEnd = f.offset + frameBytes;
        out->frames.push_back(
            { f.width, f.height, f.stride, PixelFormat(f.format), f.delayMs, bytes + f.offset });
    }
    out->end = header.frameCount > 0 ? previousEnd : detailsEnd;
    return true;
}

// 48 + 32 = 80 bytes of headers, rounded up to 128.
uint64_t SingleFrameOffset()
{
    return AlignUp(sizeof(FileHeader) + sizeof(FrameHeader));
}

bool Write(const WriteAt& writeAt, Status status, int32_t loopCount, int64_t width, int64_t height, int64_t maxPixels,
           const std::string& details, const std::vector<OutFrame>& frames)
{
    FileHeader header {};
    std::memcpy(header.magic, Magic, sizeof Magic);
    header.status = uint32_t(status);
    header.frameCount = uint32_t(frames.size());
    header.loopCount = loopCount;
    header.detailsBytes = uint32_t(std::min<size_t>(details.size(), MaxDetailsBytes));
    header.width = width;
    header.height = height;
    header.maxPixels = maxPixels;

    const uint64_t tableEnd = sizeof header + uint64_t(frames.size()) * sizeof(FrameHeader);
    uint64_t offset = AlignUp(tableEnd + header.detailsBytes);
    std::vector<FrameHeader> table;
    for (const OutFrame& f : frames) {
        // Rows are written packed, whatever the source stride.
        const uint32_t stride = f.width * 4;
        table.push_back({ f.width, f.height, stride, uint32_t(f.format), f.delayMs, 0, offset });
        // A 3 x 2 frame at 128 takes 24 bytes and ends at 152, so the next starts at 192.
        offset = AlignUp(offset + uint64_t(stride) * f.height);
    }
    // With no frames or no details the callback gets size 0, perhaps with a null pointer, and must
    // still answer true.
    if (!writeAt(&header, sizeof header, 0)
        || !writeAt(table.data(), table.size() * sizeof(FrameHeader), sizeof header)
        || !writeAt(details.data(), header.detailsBytes, tableEnd))
        return false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const OutFrame& f = frames[i];
        const uint32_t rowBytes = f.width * 4;
        // The flag alone is not enough: only a lone packed frame without details is sure to belong
        // at SingleFrameOffset.
        if (f.inPlace && f.stride == rowBytes && table[i].offset == SingleFrameOffset() && frames.size() == 1
            && header.detailsBytes == 0)
            continue;
        if (f.stride == rowBytes) {
            if (!writeAt(f.pixels, uint64_t(rowBytes) * f.height, table[i].offset))
                return false;
            continue;
        }
        // Padded source rows go one by one, leaving their padding behind.
        for (uint32_t y = 0; y < f.height; ++y)
            if (!writeAt(f.pixels + uint64_t(y) * f.stride, rowBytes, table[i].offset + uint64_t(y) * rowBytes))
                return false;
    }
    return true;
}

} // namespace quillock::frames

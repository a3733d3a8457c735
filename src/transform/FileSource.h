// An open file as a format's input stream, counting what was read: a run and a check compare the count with the
// file's size to tell a file that grew while it was read.
#pragma once

#include "format/Format.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillock {

class FileSource : public format::Source
{
public:
    explicit FileSource(platform::File& file)
        : m_file(file)
    {
    }
    // Reads the file's first count bytes (at most its size) in one go into buffer, which then hands them out
    // before anything more is read: a small enciphered file's signature, header and body come in one read.
    // Only for a file whose bytes are no secret (buffer is ordinary memory). Before any Get.
    void ReadAhead(std::vector<std::uint8_t>& buffer, std::size_t count)
    {
        if (buffer.size() < count)
            buffer.resize(count);
        m_ahead = buffer.data();
        m_aheadSize = m_file.Read(m_ahead, count);
    }
    // The first count bytes of the file, without taking them.
    std::size_t Peek(std::uint8_t* data, std::size_t count)
    {
        if (!m_ahead)
            return m_file.ReadAt(0, data, count);
        const std::size_t n = std::min(count, m_aheadSize);
        std::memcpy(data, m_ahead, n);
        return n;
    }
    std::size_t Get(std::uint8_t* data, std::size_t count) override
    {
        std::size_t n = 0;
        if (m_aheadTaken < m_aheadSize) {
            n = std::min(count, m_aheadSize - m_aheadTaken);
            std::memcpy(data, m_ahead + m_aheadTaken, n);
            m_aheadTaken += n;
        }
        if (n < count)
            n += m_file.Read(data + n, count - n);
        m_total += std::int64_t(n);
        return n;
    }
    std::int64_t Total() const { return m_total; }

private:
    platform::File& m_file;
    std::int64_t m_total = 0;
    std::uint8_t* m_ahead = nullptr;
    std::size_t m_aheadSize = 0;
    std::size_t m_aheadTaken = 0;
};

} // namespace quillock

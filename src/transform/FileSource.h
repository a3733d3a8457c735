// An open file as a format's input stream, counting what was read: a run and a check compare the count with the
// file's size to tell a file that grew while it was read.
#pragma once

#include "format/Format.h"
#include "platform/Files.h"

#include <cstdint>

namespace quillock {

class FileSource : public format::Source
{
public:
    explicit FileSource(platform::File& file)
        : m_file(file)
    {
    }
    std::size_t Get(std::uint8_t* data, std::size_t count) override
    {
        const std::size_t n = m_file.Read(data, count);
        m_total += std::int64_t(n);
        return n;
    }
    std::int64_t Total() const { return m_total; }

private:
    platform::File& m_file;
    std::int64_t m_total = 0;
};

} // namespace quillock

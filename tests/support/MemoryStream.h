// The formats' Sink and Source in memory: what is put is appended to bytes, what is got is read from at on.
#pragma once

#include "format/Format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quillock::test {

struct MemoryStream : format::Sink, format::Source
{
    void Put(const std::uint8_t* data, std::size_t count) override
    {
        bytes.append(reinterpret_cast<const char*>(data), count);
        ends.push_back(bytes.size());
    }
    std::size_t Get(std::uint8_t* data, std::size_t count) override
    {
        const std::size_t n = std::min(count, bytes.size() - at);
        std::memcpy(data, bytes.data() + at, n);
        at += n;
        return n;
    }

    std::string bytes;
    std::size_t at = 0; // where the next Get reads
    std::vector<std::size_t> ends; // the size after each Put: where each write ended
};

} // namespace quillock::test

// The ways a strong file can be damaged, region by region, for every test that must refuse them all (the
// decipher, the viewer, the check). Each damage takes a good file of at least three full chunks and a
// partial one.
#pragma once

#include "format/StrongFormat.h"

#include <functional>
#include <string>
#include <vector>

namespace quillock::test {

struct StrongDamage
{
    const char* what;
    std::function<std::string(std::string)> damage;
    bool wrongKey; // the header's MAC fails: indistinguishable from another password
};

// Plain bytes of a file whose enciphered form the damages fit.
constexpr std::size_t StrongDamageContentBytes = 3 * 65536 + 1000;

inline std::vector<StrongDamage> StrongDamages()
{
    constexpr std::size_t chunk = format::strong::ChunkBytes + format::strong::TagBytes;
    constexpr std::size_t first = format::strong::HeaderBytes;
    auto flip = [](std::size_t at, char with, bool xorIt) {
        return [=](std::string s) {
            s[at] = xorIt ? char(s[at] ^ with) : with;
            return s;
        };
    };
    return {
        { "version byte", flip(8, 2, false), false },
        { "reserved byte", flip(10, 1, false), false },
        { "cost out of range", flip(12, 17, false), false },
        { "salt byte", flip(20, 1, true), true },
        { "header MAC", flip(70, 1, true), true },
        { "chunk body", flip(first + chunk + 10, 1, true), false },
        { "chunk tag", flip(first + 2 * chunk - 1, 1, true), false },
        { "cut at a chunk edge", [=](std::string s) { return s.substr(0, first + 2 * chunk); }, false },
        { "one byte cut", [](std::string s) { return s.substr(0, s.size() - 1); }, false },
        { "a chunk appended", [=](std::string s) { return s + s.substr(first, chunk); }, false },
        { "two chunks swapped",
          [=](std::string s) {
              return s.substr(0, first) + s.substr(first + chunk, chunk) + s.substr(first, chunk)
                  + s.substr(first + 2 * chunk);
          },
          false },
        { "header only", [=](std::string s) { return s.substr(0, first); }, false },
    };
}

} // namespace quillock::test

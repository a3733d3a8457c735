// A fresh folder per test, removed afterwards; paths end in "/".
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace quillock::test {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);
std::string PatternBytes(std::size_t count, std::uint32_t seed = 1);
bool Exists(const std::string& path);
// The names in a folder, "." and ".." left out.
std::set<std::string> Names(const std::string& folder);

} // namespace quillock::test

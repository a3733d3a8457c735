/*
 * Gives tests a private folder and small file helpers. The constructor makes the folder, tests
 * build paths in it, and the destructor removes the tree. The helpers work on any path and keep no
 * state.
 */
#include "TempDir.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace quillock::test {

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X characters in place, so it needs a buffer it may
    // change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillock-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl + "/";
}

// Errors go to ec because a destructor must not throw.
TempDir::~TempDir()
{
    std::error_code ec;
    // Tests may leave folders without write permission behind.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the iterator steps into the folder, which it could not read otherwise. Links
        // are skipped, as the change would reach their targets.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string PatternBytes(std::size_t count, std::uint32_t seed)
{
    std::string s(count, '\0');
    // The added 1 keeps seed 0 from starting at zero, where the shifts would stay forever.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xFF);
    }
    return s;
}

// lstat also finds a link whose target is gone.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.insert(n);
        }
        closedir(d);
    }
    return names;
}

} // namespace quillock::test

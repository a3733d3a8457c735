// What the process holds that names of files depend on: its file-creation mask and its current folder.
#include "platform/Folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Read before main, while the program has only one thread, so that setting it back races with nobody.
const mode_t StartMask = [] {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}();
} // namespace

unsigned CreationMask()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        std::size_t used = 0;
        for (;;) {
            const ssize_t n = ::read(fd, text + used, sizeof text - 1 - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            used += std::size_t(n);
            if (used == sizeof text - 1)
                break;
        }
        ::close(fd);
        text[used] = '\0';
        // "Umask:\t0022", on kernels since 4.7.
        if (const char* line = std::strstr(text, "\nUmask:")) {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(line + 7, &end, 8);
            if (end != line + 7 && mask <= 0777)
                return unsigned(mask);
        }
    }
    return unsigned(StartMask & 0777);
}

} // namespace platform

namespace platform {

std::string CurrentFolderPath()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace platform

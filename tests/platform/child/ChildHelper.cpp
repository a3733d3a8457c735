// A child for the platform's ChildProcess tests: writes to descriptor 3 the numbers of every descriptor it
// has (the listing's own left out), then what it reads from the descriptor named by its argument, if any.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 10;
    std::string out;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == ::dirfd(dir))
            continue;
        out += std::string(e->d_name) + " ";
    }
    ::closedir(dir);
    if (argc > 1) {
        char bytes[256];
        const ssize_t n = ::pread(std::atoi(argv[1]), bytes, sizeof bytes, 0);
        out += "| " + (n > 0 ? std::string(bytes, size_t(n)) : std::string("nothing"));
    }
    return ::write(3, out.data(), out.size()) == ssize_t(out.size()) ? 0 : 11;
}

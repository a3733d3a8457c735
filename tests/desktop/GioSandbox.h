// A desktop of its own for tests of GIO's services: private data, config and trash folders, a small
// recording program registered as the default for a type, and a way to run a piece of test code in a
// fresh process. GIO reads XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_DATA_DIRS once and caches what it
// finds, so each case re-executes the test binary with the sandbox's environment; the parent process
// never calls GIO itself.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillock::test {

using GioResults = std::map<std::string, std::string>;
// A case run in the child: arguments in, named results out.
using GioCase = std::function<void(const std::vector<std::string>& args, GioResults& out)>;

namespace gio_sandbox_detail {
constexpr const char* CaseVar = "QUILLOCK_GIO_CASE";
constexpr const char* OutVar = "QUILLOCK_GIO_OUT";
constexpr const char* ArgCountVar = "QUILLOCK_GIO_ARGC";
inline std::string ArgVar(std::size_t i)
{
    return "QUILLOCK_GIO_ARG" + std::to_string(i);
}

inline void WriteResults(const std::string& path, const GioResults& results)
{
    std::ofstream out(path + ".part", std::ios::binary);
    for (const auto& [key, value] : results)
        out << key << '\n' << value.size() << '\n' << value << '\n';
    out.close();
    std::rename((path + ".part").c_str(), path.c_str());
}

inline std::optional<GioResults> ReadResults(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    GioResults results;
    std::string key;
    while (std::getline(in, key)) {
        std::size_t size = 0;
        in >> size;
        in.get();
        std::string value(size, '\0');
        in.read(value.data(), std::streamsize(size));
        in.get();
        results[key] = value;
    }
    return results;
}

// The trash refuses separately mounted tmpfs folders, so a sandbox is made on a disk folder.
inline std::string BaseFolder()
{
    const std::string tmp = std::filesystem::temp_directory_path().string();
    struct statfs fs
    {
    };
    constexpr long TmpfsMagic = 0x01021994;
    if (statfs(tmp.c_str(), &fs) == 0 && long(fs.f_type) != TmpfsMagic)
        return tmp;
    return std::filesystem::current_path().string();
}
} // namespace gio_sandbox_detail

// Call from a namespace-scope initializer of the test file: in the child it runs the asked case, writes
// its results and ends the process before the test runner starts; in the parent it does nothing.
inline bool RunGioChildIfAsked(const std::map<std::string, GioCase>& cases)
{
    using namespace gio_sandbox_detail;
    const char* name = std::getenv(CaseVar);
    const char* outPath = std::getenv(OutVar);
    if (!name || !outPath)
        return false;
    std::vector<std::string> args;
    const char* argc = std::getenv(ArgCountVar);
    for (std::size_t i = 0, n = argc ? std::strtoul(argc, nullptr, 10) : 0; i < n; ++i) {
        const char* a = std::getenv(ArgVar(i).c_str());
        args.push_back(a ? a : "");
    }
    GioResults results;
    auto it = cases.find(name);
    if (it == cases.end())
        results["_error"] = std::string("no case ") + name;
    else
        it->second(args, results);
    WriteResults(outPath, results);
    std::fflush(nullptr);
    _exit(0);
}

class GioSandbox
{
public:
    GioSandbox()
    {
        std::string tmpl = gio_sandbox_detail::BaseFolder() + "/quillock-gio-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = tmpl + "/";
        for (const char* sub : { "home", "data/applications", "config", "xdg", "share", "work" })
            std::filesystem::create_directories(m_root + sub);
        // Only the system's type database is shared; none of the system's programs are visible.
        std::error_code ec;
        if (std::filesystem::exists("/usr/share/mime/globs2"))
            std::filesystem::create_directory_symlink("/usr/share/mime", m_root + "share/mime", ec);
    }
    ~GioSandbox()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    GioSandbox(const GioSandbox&) = delete;
    GioSandbox& operator=(const GioSandbox&) = delete;

    const std::string& root() const { return m_root; }
    std::string home() const { return m_root + "home/"; }
    std::string dataHome() const { return m_root + "data/"; }
    std::string configHome() const { return m_root + "config/"; }
    // Where the tests put their files.
    std::string work() const { return m_root + "work/"; }
    std::string trash() const { return dataHome() + "Trash/"; }
    bool HasTypeDatabase() const { return std::filesystem::exists(m_root + "share/mime/globs2"); }

    // Registers a recording program as the default for mimeType: it writes its argument count and its
    // arguments (each ended by a NUL) into ArgumentsFile(). Returns the program's path; scriptName may
    // hold blanks (the Exec line quotes it) but no quotes, "$", "`" or "\\".
    std::string InstallRecorder(const std::string& desktopId, const std::string& mimeType,
                                const std::string& scriptName = "quillock-recorder.sh")
    {
        const std::string script = m_root + scriptName;
        {
            std::ofstream s(script, std::ios::binary);
            s << "#!/bin/sh\n"
              << "out='" << ArgumentsFile() << "'\n"
              << "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.part\"\n"
              << "mv \"$out.part\" \"$out\"\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream d(dataHome() + "applications/" + desktopId, std::ios::binary);
        d << "[Desktop Entry]\nType=Application\nName=Quillock test opener\n"
          << "Exec=\"" << script << "\" %f\n"
          << "Path=" << work() << "\n"
          << "MimeType=" << mimeType << ";\nNoDisplay=true\n";
        std::ofstream m(configHome() + "mimeapps.list", std::ios::binary | std::ios::app);
        m << "[Default Applications]\n" << mimeType << "=" << desktopId << "\n";
        return script;
    }
    std::string ArgumentsFile() const { return m_root + "arguments"; }

    // Registers as the default for mimeType a program that overwrites the file it is given with
    // newContents (no quotes in it) and exits. Returns the program's path.
    std::string InstallEditor(const std::string& desktopId, const std::string& mimeType, const std::string& newContents)
    {
        const std::string script = m_root + "quillock-editor.sh";
        {
            std::ofstream s(script, std::ios::binary);
            s << "#!/bin/sh\nprintf '%s' '" << newContents << "' > \"$1\"\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream d(dataHome() + "applications/" + desktopId, std::ios::binary);
        d << "[Desktop Entry]\nType=Application\nName=Quillock test editor\n"
          << "Exec=\"" << script << "\" %f\n"
          << "MimeType=" << mimeType << ";\nNoDisplay=true\n";
        std::ofstream m(configHome() + "mimeapps.list", std::ios::binary | std::ios::app);
        m << "[Default Applications]\n" << mimeType << "=" << desktopId << "\n";
        return script;
    }

    // The recorded arguments, once the recording program has run (bounded wait).
    std::optional<std::vector<std::string>> WaitForArguments(std::chrono::milliseconds limit
                                                             = std::chrono::seconds(10)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!std::filesystem::exists(ArgumentsFile())) {
            if (std::chrono::steady_clock::now() > end)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(ArgumentsFile(), std::ios::binary);
        std::string count;
        std::getline(in, count);
        std::vector<std::string> args;
        std::string a;
        while (std::getline(in, a, '\0'))
            args.push_back(a);
        if (std::to_string(args.size()) != count)
            args.push_back("<count " + count + " differs>");
        return args;
    }

    // Runs a case in a fresh process of this test binary under the sandbox's environment.
    GioResults Run(const std::string& caseName, const std::vector<std::string>& args,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) const
    {
        using namespace gio_sandbox_detail;
        const std::string outPath = m_root + "results-" + std::to_string(++m_runs);
        std::map<std::string, std::string> set = {
            { "HOME", home() },
            { "XDG_DATA_HOME", dataHome() },
            { "XDG_CONFIG_HOME", configHome() },
            { "XDG_CONFIG_DIRS", m_root + "xdg" },
            { "XDG_DATA_DIRS", m_root + "share" },
            { "XDG_CACHE_HOME", m_root + "cache" },
            { "GIO_USE_VFS", "local" },
            { "GIO_USE_VOLUME_MONITOR", "unix" },
            { CaseVar, caseName },
            { OutVar, outPath },
            { ArgCountVar, std::to_string(args.size()) },
        };
        for (std::size_t i = 0; i < args.size(); ++i)
            set[ArgVar(i)] = args[i];
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('='));
            if (!set.count(key) && key != "XDG_CURRENT_DESKTOP" && key != "DBUS_SESSION_BUS_ADDRESS")
                env.push_back(entry);
        }
        for (const auto& [k, v] : set)
            env.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        char* argv[] = { self.data(), nullptr };

        const pid_t pid = fork();
        if (pid == 0) {
            execve(self.c_str(), argv, envp.data());
            _exit(127);
        }
        GioResults failed;
        if (pid < 0) {
            failed["_error"] = "fork failed";
            return failed;
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                failed["_error"] = "case " + caseName + " timed out";
                return failed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto results = ReadResults(outPath);
        if (!results) {
            failed["_error"] = "case " + caseName + " ended without results (status " + std::to_string(status) + ")";
            return failed;
        }
        return *results;
    }

private:
    std::string m_root;
    mutable int m_runs = 0;
};

} // namespace quillock::test

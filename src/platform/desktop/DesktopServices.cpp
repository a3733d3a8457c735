#include "platform/desktop/DesktopServices.h"

#include "platform/SecureMemory.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <functional>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace platform {

namespace {

DesktopOutcome Failed(GError* gerror)
{
    DesktopOutcome outcome;
    outcome.error = gerror && gerror->message ? gerror->message : "unknown error";
    if (gerror)
        g_error_free(gerror);
    return outcome;
}

DesktopOutcome Failed(std::string why)
{
    DesktopOutcome outcome;
    outcome.error = std::move(why);
    return outcome;
}

// Enough of the file's start for GIO's content sniffing.
constexpr std::size_t SniffBytes = 4096;

// The type by the name, and by the first bytes when the name leaves it uncertain; readHead gives those bytes
// (false when there are none).
std::string GuessContentType(const std::string& name,
                             const std::function<bool(const guchar*& head, std::size_t& size)>& readHead)
{
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    const guchar* head = nullptr;
    std::size_t size = 0;
    if (uncertain && readHead(head, size) && size > 0) {
        g_free(type);
        type = g_content_type_guess(name.c_str(), head, std::min(size, SniffBytes), &uncertain);
    }
    std::string result = type ? type : "";
    g_free(type);
    return result;
}

std::string GuessContentType(const std::string& path)
{
    guchar bytes[SniffBytes];
    return GuessContentType(path, [&](const guchar*& head, std::size_t& size) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return false;
        size = std::fread(bytes, 1, sizeof bytes, f);
        std::fclose(f);
        head = bytes;
        return true;
    });
}

std::string GuessContentType(const std::string& name, const std::uint8_t* head, std::size_t size)
{
    return GuessContentType(name, [&](const guchar*& bytes, std::size_t& n) {
        bytes = head;
        n = size;
        return head != nullptr;
    });
}

// The program as its Exec line names it. GIO's own executable name is the Exec line's first word cut
// at a blank, quotes and all, so a quoted path would come out with its quotes or cut short.
std::string ExecutableOf(GAppInfo* info)
{
    std::string exe;
    gchar** argv = nullptr;
    const char* commandline = g_app_info_get_commandline(info);
    if (commandline && g_shell_parse_argv(commandline, nullptr, &argv, nullptr) && argv && argv[0])
        exe = argv[0];
    g_strfreev(argv);
    if (exe.empty())
        if (const char* executable = g_app_info_get_executable(info))
            exe = executable;
    return exe;
}

std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

namespace {

std::optional<AssociatedProgram> DefaultProgramOfType(const std::string& type)
{
    if (type.empty())
        return std::nullopt;
    GAppInfo* info = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!info)
        return std::nullopt;
    AssociatedProgram program;
    program.executableName = FileNamePart(ExecutableOf(info));
    if (const char* name = g_app_info_get_display_name(info))
        program.displayName = name;
    program.handle = std::shared_ptr<void>(info, [](void* p) { g_object_unref(p); });
    return program;
}

ContentType Described(std::string type)
{
    ContentType result;
    result.type = std::move(type);
    if (!result.type.empty()) {
        gchar* description = g_content_type_get_description(result.type.c_str());
        if (description)
            result.description = description;
        g_free(description);
    }
    return result;
}

} // namespace

std::optional<AssociatedProgram> DefaultProgramFor(const std::string& path)
{
    return DefaultProgramOfType(GuessContentType(path));
}

std::optional<AssociatedProgram> DefaultProgramForHead(const std::string& name, const std::uint8_t* head, std::size_t size)
{
    return DefaultProgramOfType(GuessContentType(name, head, size));
}

ContentType ContentTypeOf(const std::string& path)
{
    return Described(GuessContentType(path));
}

ContentType ContentTypeOfHead(const std::string& name, const std::uint8_t* head, std::size_t size)
{
    return Described(GuessContentType(name, head, size));
}

namespace {

// GIO tells the started process's id through the launch context's "launched" signal only.
void OnLaunched(GAppLaunchContext*, GAppInfo*, GVariant* platformData, gpointer out)
{
    gint32 pid = 0;
    if (platformData && g_variant_lookup(platformData, "pid", "i", &pid))
        *static_cast<long*>(out) = pid;
}

// Between fork and exec: the started program may write core files as the user allows, though this one
// does not.
void RestoreChildLimits(gpointer)
{
    RestoreCoreLimitInChild();
}

} // namespace

bool ProgramRuns(long pid)
{
    if (pid <= 0)
        return false;
    int status = 0;
    const pid_t reaped = waitpid(pid_t(pid), &status, WNOHANG);
    if (reaped == pid_t(pid))
        return false;
    if (reaped == 0)
        return true; // our child, still running
    // Not our child (GIO hands programs to init): ask the kernel about it.
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the parenthesised name, which may itself hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

DesktopOutcome LaunchProgram(const AssociatedProgram& program, const std::string& path)
{
    auto* info = static_cast<GAppInfo*>(program.handle.get());
    if (!info || !G_IS_APP_INFO(info))
        return Failed("no program");
    // GIO starts programs through a helper that reports its own start only, so a program that is gone
    // would fail unseen: look for it first.
    const std::string exe = ExecutableOf(info);
    gchar* found = exe.empty() ? nullptr : g_find_program_in_path(exe.c_str());
    g_free(found);
    if (!exe.empty() && !found)
        return Failed("Program not found: " + exe);
    GFile* file = g_file_new_for_path(path.c_str());
    GList files = { file, nullptr, nullptr };
    GError* gerror = nullptr;
    GAppLaunchContext* context = g_app_launch_context_new();
    long launchedPid = 0;
    g_signal_connect(context, "launched", G_CALLBACK(OnLaunched), &launchedPid);
    bool started = false;
    if (G_IS_DESKTOP_APP_INFO(info)) {
        // What g_app_info_launch does for a desktop entry, with a hook in the child.
        gchar* uri = g_file_get_uri(file);
        GList uris = { uri, nullptr, nullptr };
        started
            = g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(info), &uris, context, G_SPAWN_SEARCH_PATH,
                                                        RestoreChildLimits, nullptr, nullptr, nullptr, &gerror);
        g_free(uri);
    } else {
        started = g_app_info_launch(info, &files, context, &gerror);
    }
    g_object_unref(context);
    g_object_unref(file);
    if (!started)
        return Failed(gerror);
    DesktopOutcome outcome;
    outcome.done = true;
    outcome.pid = launchedPid;
    return outcome;
}

DesktopOutcome MoveToTrash(const std::string& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    GError* gerror = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &gerror);
    g_object_unref(file);
    if (!trashed)
        return Failed(gerror);
    DesktopOutcome outcome;
    outcome.done = true;
    return outcome;
}

} // namespace platform

#include "platform/desktop/DesktopServices.h"

#include <cstdio>
#include <gio/gio.h>

namespace platform {

namespace {

void TakeError(GError* gerror, std::string* error)
{
    if (error)
        *error = gerror && gerror->message ? gerror->message : "unknown error";
    if (gerror)
        g_error_free(gerror);
}

// Enough of the file's start for GIO's content sniffing.
constexpr std::size_t SniffBytes = 4096;

std::string GuessContentType(const std::string& path)
{
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    if (uncertain) {
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            guchar head[SniffBytes];
            const std::size_t n = std::fread(head, 1, sizeof head, f);
            std::fclose(f);
            if (n > 0) {
                g_free(type);
                type = g_content_type_guess(path.c_str(), head, n, &uncertain);
            }
        }
    }
    std::string result = type ? type : "";
    g_free(type);
    return result;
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

std::optional<AssociatedProgram> DefaultProgramFor(const std::string& path)
{
    const std::string type = GuessContentType(path);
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

bool LaunchProgram(const AssociatedProgram& program, const std::string& path, std::string* error)
{
    auto* info = static_cast<GAppInfo*>(program.handle.get());
    if (!info || !G_IS_APP_INFO(info)) {
        if (error)
            *error = "no program";
        return false;
    }
    // GIO starts programs through a helper that reports its own start only, so a program that is gone
    // would fail unseen: look for it first.
    const std::string exe = ExecutableOf(info);
    gchar* found = exe.empty() ? nullptr : g_find_program_in_path(exe.c_str());
    g_free(found);
    if (!exe.empty() && !found) {
        if (error)
            *error = "Program not found: " + exe;
        return false;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    GList files = { file, nullptr, nullptr };
    GError* gerror = nullptr;
    const bool started = g_app_info_launch(info, &files, nullptr, &gerror);
    g_object_unref(file);
    if (!started)
        TakeError(gerror, error);
    return started;
}

bool MoveToTrash(const std::string& path, std::string* error)
{
    GFile* file = g_file_new_for_path(path.c_str());
    GError* gerror = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &gerror);
    g_object_unref(file);
    if (!trashed)
        TakeError(gerror, error);
    return trashed;
}

} // namespace platform

// The desktop's own services: the program a file type opens with, starting it on a file, and the trash.
// They go through GIO, so that the user's own choices (mimeapps.list, the installed .desktop files) and
// the freedesktop trash layout are honoured. GIO reads its folders (XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_DATA_DIRS) once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct AssociatedProgram
{
    std::string executableName; // file-name part of the program's executable
    std::string displayName;
    std::shared_ptr<void> handle; // the GAppInfo; its reference is dropped with the last copy
};

// The default program of the file's content type; the type comes from the name, and from the first bytes
// when the name alone leaves it uncertain and the file can be read. Nothing when no program handles it.
std::optional<AssociatedProgram> DefaultProgramFor(const std::string& path);
// The same for a file not on disk (yet): its name, and its first bytes (size of them at head; none: nullptr).
std::optional<AssociatedProgram> DefaultProgramForHead(const std::string& name, const std::uint8_t* head, std::size_t size);

// The file's content type as GIO guesses it (as DefaultProgramFor does) and its description in words,
// e.g. "application/pdf" and "PDF document". Both empty when nothing can be told.
struct ContentType
{
    std::string type;
    std::string description;
};
ContentType ContentTypeOf(const std::string& path);
ContentType ContentTypeOfHead(const std::string& name, const std::uint8_t* head, std::size_t size);

// What a desktop service did: done, or why not in the desktop's own words (GIO's message: no error number).
struct DesktopOutcome
{
    bool done = false;
    std::string error;
    long pid = 0; // a started program's process, or 0 when GIO did not tell it
    explicit operator bool() const { return done; }
};

// Starts the program on the file, passing the path as one argument (never through a command line built
// from text). Does not wait for the program.
DesktopOutcome LaunchProgram(const AssociatedProgram& program, const std::string& path);

// Whether a process started by LaunchProgram still runs. A child of ours that ended is reaped here; one
// that was handed to another parent counts as ended once it is gone or a zombie.
bool ProgramRuns(long pid);

// Moves the file into the user's trash (files/ plus a .trashinfo in info/).
DesktopOutcome MoveToTrash(const std::string& path);

} // namespace platform

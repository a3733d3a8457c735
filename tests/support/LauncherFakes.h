// Stand-ins for the desktop's program finder and starter, in the shapes the launcher takes them
// (SecureLauncher's findProgram, findProgramForHead and launch): each answers as told and keeps what it was
// given. Each function handed out refers to its stand-in, which must outlive the launcher's use of it.
#pragma once

#include "platform/desktop/DesktopServices.h"
#include "support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillock::test {

// Answers every question with one program, or with none, and keeps each question in order.
class ProgramFinder
{
public:
    ProgramFinder() = default; // no program takes any file
    ProgramFinder(std::string executableName, std::string displayName)
        : program(platform::AssociatedProgram { std::move(executableName), std::move(displayName), nullptr })
    {
    }

    std::optional<platform::AssociatedProgram> program; // the answer; none: no program takes the file
    std::vector<std::string> asked; // the path, or the name given with the first bytes, of each question
    std::vector<std::string> heads; // the first bytes given with each question asked by name (ByHead)

    // As findProgram: a file on disk, by its path.
    std::function<std::optional<platform::AssociatedProgram>(const std::string& path)> ByPath()
    {
        return [this](const std::string& path) {
            asked.push_back(path);
            return program;
        };
    }
    // As findProgramForHead: a file not written yet, by its name and first bytes.
    std::function<std::optional<platform::AssociatedProgram>(const std::string& name, const std::uint8_t* head,
                                                             std::size_t size)>
    ByHead()
    {
        return [this](const std::string& name, const std::uint8_t* head, std::size_t size) {
            asked.push_back(name);
            heads.push_back(head ? std::string(reinterpret_cast<const char*>(head), size) : std::string());
            return program;
        };
    }
};

// Starts nothing: keeps each start, with what the file held at that moment, and answers with outcome.
class LaunchRecorder
{
public:
    struct Launch
    {
        std::string path;
        std::string programName; // the program's executable name
        std::string contentsAtStart; // what the program would read
    };

    static platform::DesktopOutcome Started(long pid = 0)
    {
        platform::DesktopOutcome outcome;
        outcome.done = true;
        outcome.pid = pid;
        return outcome;
    }
    static platform::DesktopOutcome NotStarted(std::string error)
    {
        platform::DesktopOutcome outcome;
        outcome.error = std::move(error);
        return outcome;
    }

    platform::DesktopOutcome outcome = Started(); // the answer to every start
    std::vector<Launch> launches;
    std::function<void()> atStart; // called at each start, for what else a test keeps then

    // As launch.
    std::function<platform::DesktopOutcome(const platform::AssociatedProgram& program, const std::string& path)>
    Starter()
    {
        return [this](const platform::AssociatedProgram& program, const std::string& path) {
            launches.push_back({ path, program.executableName, ReadFile(path) });
            if (atStart)
                atStart();
            return outcome;
        };
    }
};

} // namespace quillock::test

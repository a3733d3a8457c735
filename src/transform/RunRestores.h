// The files a run restored, and the placing of a restored file under its name: no file a run restored is ever
// replaced by a later file of the same run, whether it was placed on its own or with its group.
#pragma once

#include "transform/PendingOutput.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quillock {

class UserInterface;

class RunRestores
{
public:
    // Device and inode of a restored file.
    using Made = std::pair<std::uint64_t, std::uint64_t>;

    explicit RunRestores(UserInterface& ui)
        : m_ui(ui)
    {
    }
    // A run begins: the files it restores are its own.
    void Begin()
    {
        m_made.clear();
        m_inRun = true;
    }
    void End()
    {
        m_made.clear();
        m_inRun = false;
    }
    // A file restored in the run (outside a run nothing is kept).
    void Add(const Made& made)
    {
        if (m_inRun)
            m_made.insert(made);
    }
    void Add(const platform::FileState& made) { Add({ made.device, made.inode }); }

    // Places the restored output under restoredPath, or under the next free name when that name holds a file this
    // run restored; asks before replacing any other file. The path it took, or nothing (its message shown, the
    // output dropped) when it is not placed. Raises platform::FileError when a name could not be made.
    std::optional<std::string> Place(const OpenedSource& source, std::string restoredPath, PendingOutput& output);

private:
    UserInterface& m_ui;
    std::set<Made> m_made;
    bool m_inRun = false;
};

} // namespace quillock

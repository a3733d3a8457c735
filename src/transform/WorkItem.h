// One file of a work list, with how much of its path the user chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillock {

struct WorkItem
{
    WorkItem() = default;
    WorkItem(std::string p, std::size_t trustedLength = std::string::npos)
        : path(std::move(p))
        , trusted(trustedLength)
    {
    }
    WorkItem(const char* p)
        : path(p)
    {
    }

    std::string path;
    // Length of the leading part of path that the user named (the folder a walk started from): links there
    // are followed as the user chose. Below it no link is ever followed, so a folder swapped for a link after
    // the walk listed it cannot lead a run outside the tree. npos: the file's own folder.
    std::size_t trusted = std::string::npos;
    // When set, the file must be this very inode (a caller that examined it before): a run opens the name once
    // and refuses whatever else now has it.
    bool expectInode = false;
    std::uint64_t expectedDevice = 0;
    std::uint64_t expectedInode = 0;
};

inline std::vector<WorkItem> ToWorkItems(const std::vector<std::string>& paths)
{
    return std::vector<WorkItem>(paths.begin(), paths.end());
}

} // namespace quillock

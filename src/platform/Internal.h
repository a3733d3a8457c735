// What the platform layer's own sources share; no caller above the layer includes it.
#pragma once

#include "platform/FaultHook.h"

#include <string>

namespace platform::internal {

// 0, or the error a test's hook chose for this step (errno is set to it).
int Fault(FaultPoint point, const std::string& path);

// A folder path as the system opens it: "" is the current folder.
inline std::string FolderForOpen(const std::string& folder)
{
    return folder.empty() ? std::string(".") : folder;
}

inline std::string WithSlash(const std::string& path)
{
    return path.empty() || path.back() == '/' ? path : path + "/";
}

} // namespace platform::internal

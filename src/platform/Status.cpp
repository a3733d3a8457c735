#include "platform/Status.h"

#include <cstring>

namespace platform {

std::string ErrorReason(int error)
{
    return error ? std::string(std::strerror(error)) : std::string();
}

FileError::FileError(const std::string& what, const std::string& path, int error)
    : std::runtime_error(what + " " + path + (error ? ": " + ErrorReason(error) : std::string()))
    , m_path(path)
    , m_error(error)
{
    // "Cannot write" + ": No space left on device"; a text ending in ":" (a refusal) reads as it stands.
    std::string action = what;
    if (!action.empty() && action.back() == ':')
        action.pop_back();
    m_reason = action + (error ? ": " + ErrorReason(error) : std::string());
}

FileError::FileError(const std::string& what, const std::string& path, int error, std::string reason)
    : FileError(what, path, error)
{
    m_reason = std::move(reason);
}

} // namespace platform

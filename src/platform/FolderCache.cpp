/*
 * Holds one open folder and reuses it while active and asked for the same path and trusted value.
 */
#include "platform/Folder.h"

namespace platform {

const Folder& FolderCache::Open(const std::string& folderPath, std::size_t trusted)
{
    std::string key = std::to_string(trusted) + ":" + folderPath;
    if (!m_active || !m_folder.IsOpen() || key != m_key) {
        m_folder = Folder();
        // Cleared before the open, so that a throw there leaves no stale key.
        m_key.clear();
        m_folder = Folder::OpenBeneath(folderPath, trusted);
        if (m_active)
            m_key = std::move(key);
    }
    return m_folder;
}

} // namespace platform

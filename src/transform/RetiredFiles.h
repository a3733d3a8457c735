// Closes the descriptors of files already deleted on a thread of its own. The last close of a deleted file
// frees its inode and its blocks, which on a journalled file system costs more than the rest of a small file's
// steps; nothing waits for it but the end of the run.
#pragma once

#include "platform/Files.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quillock {

class RetiredFiles
{
public:
    RetiredFiles() = default;
    RetiredFiles(const RetiredFiles&) = delete;
    RetiredFiles& operator=(const RetiredFiles&) = delete;
    ~RetiredFiles() { Finish(); }

    // files: open on inodes that no longer have the names they were read under. Waits first until the files
    // given before are closed, so that no more than one batch at a time holds descriptors.
    void Retire(std::vector<platform::File>&& files);
    // Returns once every file given is closed; the thread ends with it.
    void Finish();

private:
    void Close();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_closed;
    std::vector<platform::File> m_files;
    bool m_closing = false; // the thread holds a batch it is closing
    bool m_finishing = false;
    std::thread m_thread;
};

} // namespace quillock

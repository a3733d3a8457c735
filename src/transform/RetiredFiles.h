// Closes the descriptors of files already deleted on threads of their own. The last close of a deleted file
// frees its inode and its blocks, which on a journalled file system, or one that discards freed blocks, costs
// more than the rest of a small file's steps; it mostly waits for the disk, so several closes at once take
// little longer than one. Nothing waits for them but the end of the run.
#pragma once

#include "platform/Files.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace quillock {

class RetiredFiles
{
public:
    // closers: how many threads close at most (at least one).
    explicit RetiredFiles(std::size_t closers = 8) : m_closers(closers ? closers : 1) {}
    RetiredFiles(const RetiredFiles&) = delete;
    RetiredFiles& operator=(const RetiredFiles&) = delete;
    ~RetiredFiles() { Finish(); }

    // files: open on inodes that no longer have the names they were read under. Waits first until the files
    // given before are closed, so that no more than one batch at a time holds descriptors.
    void Retire(std::vector<platform::File>&& files);
    // Returns once every file given is closed; the threads end with it.
    void Finish();

private:
    void Close();
    bool Idle() const { return m_next == m_files.size() && m_closing == 0; }

    const std::size_t m_closers;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_closed;
    std::vector<platform::File> m_files; // the batch; those before m_next are taken
    std::size_t m_next = 0;
    std::size_t m_closing = 0; // files taken and not yet closed
    bool m_finishing = false;
    std::vector<std::thread> m_threads;
};

} // namespace quillock

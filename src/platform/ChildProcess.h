// Programs of our own that this process starts and watches: found from this program's own folder, started
// by absolute path with exactly the descriptors they are given, waited for with a timeout, killed and reaped.
#pragma once

#include "platform/Status.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class SharedMemory;

// One end of a stream of bytes between this process and a child. Move-only; closes on destruction.
// Neither end is handed to any program this process starts unless given to it (ChildDescriptor).
class StreamEnd
{
public:
    StreamEnd() = default;
    ~StreamEnd();
    StreamEnd(StreamEnd&& other) noexcept;
    StreamEnd& operator=(StreamEnd&& other) noexcept;
    StreamEnd(const StreamEnd&) = delete;
    StreamEnd& operator=(const StreamEnd&) = delete;

    // A pipe: its reading end first, its writing end second. Raises FileError.
    static std::pair<StreamEnd, StreamEnd> Pipe();
    // A stream written one way, first end to second, on which a write after the reader has gone is an
    // error (EPIPE), never a signal that ends this process. Raises FileError.
    static std::pair<StreamEnd, StreamEnd> OneWay();

    bool IsOpen() const { return m_fd >= 0; }
    // Up to count bytes, as many as are there (waiting for the first); 0 at the end of the stream.
    Result<std::size_t> Read(void* buffer, std::size_t count);
    // All count bytes, or the error that stopped them (EPIPE: the reader has gone).
    Status WriteAll(const void* buffer, std::size_t count);
    void Close();

private:
    friend struct NativeAccess;
    int m_fd = -1;
    bool m_socket = false;
};

// What a started program finds at one of its descriptor numbers (2, its standard error, or 3 and up): a
// memory file or a stream end of ours, shared with it (not copied). The object must outlive the start only.
class ChildDescriptor
{
public:
    ChildDescriptor(int number, const SharedMemory& memory);
    ChildDescriptor(int number, const StreamEnd& stream);

private:
    friend struct NativeAccess;
    int m_number;
    int m_source;
};

// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd
{
    bool exited = false;
    int exitCode = 0; // when exited
    int signal = 0; // otherwise
};

// A program this process started. Move-only; a child still running when it is dropped is killed and reaped,
// so that none outlives its handle or stays a zombie.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (an absolute path, never looked up on a search path) with these arguments after its
    // name and exactly this environment ("NAME=value" each). Its standard input and output read and write
    // /dev/null, its standard error is ours unless one is given at 2, each descriptor given lies at its
    // number, and every other descriptor is closed. Raises FileError when it cannot be started (the path,
    // and the reason).
    static ChildProcess Start(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const std::vector<ChildDescriptor>& descriptors);

    bool IsStarted() const { return m_pid > 0; }
    // The process's id (0 when none was started).
    long Id() const { return m_pid; }
    // False once the child has ended (it is then reaped and End() says how). Raises FileError when it
    // cannot be waited for.
    bool Running();
    // Waits until output (when given) has bytes to read or is at its end, the child has ended, or timeout
    // has passed, whichever comes first; it may come back earlier, so the caller asks Running() and its
    // clock. True when output can be read without waiting. Raises FileError when it cannot wait.
    bool Await(const StreamEnd* output, std::chrono::milliseconds timeout);
    // Ends the child at once (SIGKILL) unless it has ended, and reaps it.
    void Kill();
    // How it ended, once it has and was reaped.
    const std::optional<ChildEnd>& End() const { return m_end; }

private:
    void Reaped(int status);
    long m_pid = 0;
    int m_pidFd = -1; // -1 where the kernel has no process descriptors: Await then looks every few milliseconds
    std::optional<ChildEnd> m_end;
};

// This process's environment, "NAME=value" each, to be given to a child (changed or not).
std::vector<std::string> OwnEnvironment();
// The folder of this program's own executable file, as the system knows it (not from the command line nor
// the environment); empty when it cannot be told.
std::string OwnProgramFolder();
// True when path names a regular file (links followed) this process may execute.
bool IsExecutableFile(const std::string& path);

} // namespace platform

// How the platform layer tells a failure. A failure the caller did not expect (a read that breaks off, a
// sync that fails) raises FileError; a call whose failure is one of its answers (a name taken, a name
// already gone, a folder a walk cannot enter) returns a Status, or a Result holding the value or why not.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// The system's error number (errno) in plain words, as every reason of this layer gives it; empty for 0.
std::string ErrorReason(int error);

// A file error raised by this layer; callers decide how to report it.
class FileError : public std::runtime_error
{
public:
    FileError(const std::string& what, const std::string& path, int error);
    // With the reason in words of its own (a refusal rather than a system error).
    FileError(const std::string& what, const std::string& path, int error, std::string reason);
    const std::string& Path() const { return m_path; }
    int Error() const { return m_error; }
    // The failure in plain words without the path, for a message that names the file itself.
    const std::string& Reason() const { return m_reason; }


private:
    std::string m_path;
    int m_error;
    std::string m_reason;
};

// Done, or the system's error number (errno) that stopped the step.
class [[nodiscard]] Status
{
public:
    Status() = default; // done
    static Status Failed(int error) { return Status(error); }
    explicit operator bool() const { return m_error == 0; }
    bool Done() const { return m_error == 0; }
    int Error() const { return m_error; }

private:
    explicit Status(int error)
        : m_error(error)
    {
    }
    int m_error = 0;
};

// A value, or the system's error number that kept it from being had.
template <class T>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    static Result Failed(int error)
    {
        Result r;
        r.m_error = error;
        return r;
    }
    explicit operator bool() const { return m_value.has_value(); }
    bool Done() const { return m_value.has_value(); }
    int Error() const { return m_error; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

private:
    Result() = default;
    std::optional<T> m_value;
    int m_error = 0;
};

} // namespace platform

// The terminal that quillock-cli talks to for passwords and questions, and the reading of secret lines.
#pragma once

#include "platform/SecureMemory.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillock::cli {

// A line of secret text in locked memory that is zeroed when cleared or destroyed.
class SecretText
{
public:
    static constexpr std::size_t Capacity = 256;

    SecretText();
    std::string_view View() const;
    std::size_t Size() const { return m_length; }
    bool Append(char c); // false when full
    void DropLast();
    void Clear();

private:
    platform::SecureBuffer m_buffer;
    std::size_t m_length = 0;
};

enum class ReadStatus {
    Line, // a line (possibly empty) was read
    EndOfInput, // end of input before anything was read
    TooLong, // the line did not fit; the rest of it was read and dropped
    OverLimit, // the line went on past the reading limit; reading stopped there, the rest is left unread
    Failed // a read error
};

// Reads one line from fd, byte by byte so that nothing after the line is consumed. The newline and a CR
// before it are not kept. With echoOff and a terminal on fd, the typed characters are not shown. With a
// limit, at most limit bytes before the newline are read: input without a line end cannot keep it reading.
ReadStatus ReadSecretLine(int fd, SecretText& line, bool echoOff, std::size_t limit = 0);

// Characters of a typed text: each UTF-8 sequence is one, and so is each byte that begins none (text from
// a terminal that is not set to UTF-8).
std::size_t CharacterCount(std::string_view text);

// The controlling terminal (/dev/tty), or standard input when that is a terminal and there is no
// controlling one. Absent when the program runs without any terminal (pipes, cron, tests).
class Terminal
{
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Available() const { return m_inFd >= 0; }
    int InputFd() const { return m_inFd; }
    void Write(std::string_view text) const;
    // One line of ordinary input; false at the end of input or on an error.
    bool ReadLine(std::string& line) const;

private:
    int m_ownedFd = -1;
    int m_inFd = -1;
    int m_outFd = -1;
};

} // namespace quillock::cli

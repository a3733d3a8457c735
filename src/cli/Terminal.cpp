/*
 * Reads secret lines and plain answers byte by byte and writes prompts. ReadSecretLine fills a
 * SecretText while an EchoOff guard keeps the typing hidden; Terminal chooses the descriptors for
 * questions and answers. The guard and the signal handler share the saved terminal settings
 * through globals, so only one guard may be active at a time.
 */
#include "cli/Terminal.h"

#include "platform/Utf8.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace quillock::cli {

SecretText::SecretText()
    : m_buffer(Capacity)
{
}

std::string_view SecretText::View() const
{
    return { reinterpret_cast<const char*>(m_buffer.Data()), m_length };
}

bool SecretText::Append(char c)
{
    // A full buffer refuses the character and keeps what it holds.
    if (m_length >= Capacity)
        return false;
    m_buffer.Data()[m_length++] = static_cast<std::uint8_t>(c);
    return true;
}

void SecretText::DropLast()
{
    if (m_length) {
        --m_length;
        // The dropped character is overwritten, not merely left beyond the length.
        m_buffer.Data()[m_length] = 0;
    }
}

void SecretText::Clear()
{
    m_buffer.Clear();
    m_length = 0;
}

namespace {

// Echo is switched off only while a password is typed; a signal in that window must not leave the
// user's terminal silent, so the handler restores it before the signal takes its default course.
int g_echoFd = -1;
struct termios g_savedTermios;
constexpr int RestoreSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

extern "C" void RestoreTerminalAndReraise(int sig)
{
    // g_echoFd is -1 unless echo is off, so the settings are restored only when there are some to
    // restore.
    if (g_echoFd >= 0)
        tcsetattr(g_echoFd, TCSAFLUSH, &g_savedTermios);
    // The signal is blocked while its handler runs, so the raised one takes effect on return, with
    // the default action and not a handler installed earlier.
    signal(sig, SIG_DFL);
    raise(sig);
}

class EchoOff
{
public:
    // Does nothing for a descriptor that is no terminal; ReadSecretLine passes -1 to leave echo
    // alone.
    explicit EchoOff(int fd)
    {
        struct termios current;
        if (!isatty(fd) || tcgetattr(fd, &current) != 0)
            return;
        // The order matters: settings saved, then the handlers installed, then echo switched off,
        // so that a signal in between finds what it needs to restore.
        g_savedTermios = current;
        g_echoFd = fd;
        struct sigaction action
        {
        };
        action.sa_handler = RestoreTerminalAndReraise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(RestoreSignals); ++i)
            sigaction(RestoreSignals[i], &action, &m_oldActions[i]);
        current.c_lflag &= ~tcflag_t(ECHO);
        current.c_lflag |= ECHONL; // the Enter key still moves to the next line
        tcsetattr(fd, TCSAFLUSH, &current);
        m_active = true;
    }
    ~EchoOff()
    {
        if (!m_active)
            return;
        // The terminal is restored while the handlers are still in place; the earlier handlers
        // come back last.
        tcsetattr(g_echoFd, TCSAFLUSH, &g_savedTermios);
        g_echoFd = -1;
        for (std::size_t i = 0; i < std::size(RestoreSignals); ++i)
            sigaction(RestoreSignals[i], &m_oldActions[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool m_active = false;
    struct sigaction m_oldActions[std::size(RestoreSignals)] {};
};

// One byte; 1 read, 0 end of input, -1 error.
int ReadByte(int fd, char& c)
{
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        if (n >= 0)
            return int(n);
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

ReadStatus ReadSecretLine(int fd, SecretText& line, bool echoOff, std::size_t limit)
{
    line.Clear();
    EchoOff guard(echoOff ? fd : -1);
    bool anything = false;
    bool tooLong = false;
    std::size_t bytes = 0;
    char c = 0;
    for (;;) {
        // With a limit of 30, 30 bytes and a newline pass, while a 31st byte other than the
        // newline ends the reading. A CR counts as a byte.
        if (limit != 0 && bytes == limit + 1) {
            // limit bytes and one more that is no line end: the line is over the limit.
            c = 0;
            line.Clear();
            return ReadStatus::OverLimit;
        }
        int r = ReadByte(fd, c);
        if (r < 0) {
            line.Clear();
            return ReadStatus::Failed;
        }
        if (r == 0) {
            // End of input after some bytes still ends a line; a lone newline is an empty line,
            // not EndOfInput.
            if (!anything)
                return ReadStatus::EndOfInput;
            break;
        }
        anything = true;
        if (c == '\n')
            break;
        // Reading goes on when the buffer is full, so that the rest of the line is not left for
        // the next reader.
        ++bytes;
        if (!line.Append(c))
            tooLong = true;
    }
    c = 0;
    if (tooLong) {
        line.Clear();
        return ReadStatus::TooLong;
    }
    // The size is tested first, as back() needs a character.
    if (line.Size() && line.View().back() == '\r')
        line.DropLast();
    return ReadStatus::Line;
}

std::size_t CharacterCount(std::string_view text)
{
    return platform::CharacterCount(text);
}

Terminal::Terminal()
{
    // Opened by name, the terminal is reached even when standard input is redirected.
    m_ownedFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_ownedFd >= 0) {
        m_inFd = m_outFd = m_ownedFd;
    } else if (isatty(STDIN_FILENO)) {
        // m_ownedFd stays -1 here, so the destructor does not close a standard descriptor.
        m_inFd = STDIN_FILENO;
        m_outFd = isatty(STDERR_FILENO) ? STDERR_FILENO : STDOUT_FILENO;
    }
}

Terminal::~Terminal()
{
    if (m_ownedFd >= 0)
        ::close(m_ownedFd);
}

void Terminal::Write(std::string_view text) const
{
    if (m_outFd < 0)
        return;
    while (!text.empty()) {
        // A write may take only part of the text; the loop sends the rest and gives up silently on
        // an error.
        ssize_t n = ::write(m_outFd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(std::size_t(n));
    }
}

bool Terminal::ReadLine(std::string& line) const
{
    line.clear();
    if (m_inFd < 0)
        return false;
    char c = 0;
    bool anything = false;
    for (;;) {
        int r = ReadByte(m_inFd, c);
        // A last line without a newline counts; a read error does not, even after some text.
        if (r <= 0)
            return anything && r == 0;
        anything = true;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

} // namespace quillock::cli

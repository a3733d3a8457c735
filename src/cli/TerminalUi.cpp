#include "cli/TerminalUi.h"

#include "primitives/KeyRing.h"
#include "cli/ProgressLine.h"
#include "cli/Signals.h"
#include "cli/Terminal.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quillock::cli {

TerminalUi::TerminalUi(const Terminal& terminal)
    : m_terminal(terminal)
    , m_showProgress(isatty(STDERR_FILENO))
{
}

void TerminalUi::SetPassword(SecretText* password, bool keepOriginals)
{
    m_password = password;
    m_keepOriginals = keepOriginals;
}

void TerminalUi::FileWorkStarted(std::int64_t bytes)
{
    m_gauge = 0;
    m_fileBytes = bytes;
    m_fileStarted = std::chrono::steady_clock::now();
    DrawProgress();
}

void TerminalUi::FileWorkAdvanced(int percent)
{
    m_gauge = std::clamp(m_gauge + percent, 0, 100);
    DrawProgress();
}

void TerminalUi::FileWorkFinished()
{
    // The file's line ends at 100 % before it clears.
    m_gauge = 100;
    DrawProgress();
    m_gauge = 0;
    m_fileBytes = 0;
    DrawProgress();
}

void TerminalUi::ShowStatus(StatusField field, const std::string& text)
{
    m_status[int(field)] = text;
    DrawProgress();
}

void TerminalUi::DrawProgress()
{
    if (!m_showProgress)
        return;
    // Panel 0 names the activity or the file, panel 1 the count; panel 2 repeats the path and is left out
    // to keep the line short.
    std::string line = m_status[0];
    if (!m_status[1].empty())
        line += (line.empty() ? "" : "  ") + m_status[1];
    if (m_fileBytes >= BigFileBytes && !line.empty()) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_fileStarted;
        line += "  " + BigFileProgress(m_gauge, m_fileBytes, elapsed.count());
    } else if (m_gauge > 0 && !line.empty()) {
        line += "  " + std::to_string(m_gauge) + "%";
    }

    // A line wider than the terminal wraps, and "\r" would then no longer reach its start.
    struct winsize size
    {
    };
    std::size_t columns = 80;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        columns = size.ws_col;
    line.resize(platform::PrefixOfCharacters(line, columns - 1));

    if (line == m_shownLine)
        return;
    // One write a redraw: a run of small files redraws several times a file, and every write to a terminal
    // wakes the program that shows it.
    const std::string out = "\r\033[K" + line;
    std::cerr.write(out.data(), std::streamsize(out.size()));
    std::cerr.flush();
    m_shownLine = line;
}

void TerminalUi::ClearProgress()
{
    if (m_showProgress && !m_shownLine.empty())
        std::cerr << "\r\033[K" << std::flush;
    m_shownLine.clear();
}

namespace {

// The core's replace question is NAME + this.
constexpr std::string_view ReplaceQuestionEnd = " exists. Replace?";

} // namespace

void TerminalUi::ReportKept(const std::string& question, int answer, bool asked) const
{
    if (answer == AnswerYes || question.size() <= ReplaceQuestionEnd.size()
        || question.compare(question.size() - ReplaceQuestionEnd.size(), std::string::npos, ReplaceQuestionEnd) != 0)
        return;
    const std::string name = question.substr(0, question.size() - ReplaceQuestionEnd.size());
    // Without a terminal nobody saw the question: the line says how to get the other answer.
    std::cerr << "quillock-cli: " << name << " exists, kept" << (asked ? "" : " (--replace replaces it)")
              << std::endl;
}

int TerminalUi::AskQuestion(const std::string& question)
{
    if (m_fixedAnswer)
        return *m_fixedAnswer;
    if (!m_terminal.Available()) {
        m_answeredWithoutTerminal = true;
        ClearProgress();
        ReportKept(question, m_answerWithoutTerminal, false);
        return m_answerWithoutTerminal;
    }
    ClearProgress();
    for (;;) {
        m_terminal.Write(question + " [y/n/c] ");
        std::string answer;
        if (!m_terminal.ReadLine(answer)) {
            m_terminal.Write("\n");
            ReportKept(question, AnswerCancel, true);
            return AnswerCancel;
        }
        answer.erase(0, answer.find_first_not_of(" \t\r"));
        answer.erase(answer.find_last_not_of(" \t\r") + 1);
        std::transform(answer.begin(), answer.end(), answer.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        int result = -1;
        if (answer == "y" || answer == "yes")
            result = AnswerYes;
        else if (answer == "n" || answer == "no")
            result = AnswerNo;
        else if (answer == "c" || answer == "cancel")
            result = AnswerCancel;
        if (result >= 0) {
            ReportKept(question, result, true);
            return result;
        }
        m_terminal.Write("Please answer y (yes), n (no) or c (cancel).\n");
    }
}

void TerminalUi::ShowInformation(const std::string& text, int)
{
    ClearProgress();
    std::cout << text << std::endl;
}

std::string FileCount(long long n)
{
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

void TerminalUi::ShowRunSummary(const RunSummary& summary)
{
    ShowInformation(RunSummaryText(summary, FileCount), HelpContextMessages);
}

void TerminalUi::ShowFileError(const FileProblem& problem)
{
    ClearProgress();
    std::cerr << ProblemLine(problem) << std::endl;
}

void TerminalUi::ShowPasswordDialog(PasswordDialog kind, KeyRing& keys, bool& keepOriginals)
{
    if (!m_password || m_password->Size() == 0)
        return; // cancelled: the key stays empty
    keys.SetPassword(m_password->View());
    m_password->Clear();
    if (kind == PasswordDialog::Encryption)
        keepOriginals = m_keepOriginals;
}

bool TerminalUi::StopRequested() const
{
    return StopSignals() > 0;
}

bool TerminalUi::AbandonRequested() const
{
    // Whoever sends a stop signal wants the program to stop now, not after a file of gigabytes.
    return StopSignals() > 0;
}

void TerminalUi::WipeFinishing(const std::string& name)
{
    ClearProgress();
    std::cerr << "quillock-cli: finishing the wipe of " << name << std::endl;
}

void TerminalUi::RunEnded()
{
    ClearProgress();
    for (auto& text : m_status)
        text.clear();
    m_gauge = 0;
    m_fileBytes = 0;
}

} // namespace quillock::cli

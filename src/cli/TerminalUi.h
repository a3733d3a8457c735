// The core's user interface on a terminal: status lines on standard error, reports on standard output,
// questions and passwords on the terminal.
#pragma once

#include "transform/UserInterface.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillock::cli {

// "1 file", "2 files": the terminal's own words count files as English does (a box's words say "1 files").
std::string FileCount(long long n);

class SecretText;
class Terminal;

class TerminalUi : public UserInterface
{
public:
    explicit TerminalUi(const Terminal& terminal);

    // What the password dialogs answer: the password read before the run (nullptr or empty: cancelled).
    // It is zeroed as soon as the cipher holds it.
    void SetPassword(SecretText* password, bool keepOriginals);
    // An answer that every question gets without being asked (--replace, --yes).
    void SetFixedAnswer(int answer) { m_fixedAnswer = answer; }
    // The answer when there is no terminal to ask on.
    void SetAnswerWithoutTerminal(int answer) { m_answerWithoutTerminal = answer; }
    bool AnsweredWithoutTerminal() const { return m_answeredWithoutTerminal; }
    // Removes the progress line, so that other output starts on a clean line.
    void ClearProgress();

    void FileWorkStarted(std::int64_t bytes) override;
    void FileWorkAdvanced(int percent) override;
    void FileWorkFinished() override;
    void ShowStatus(StatusField field, const std::string& text) override;
    int AskQuestion(const std::string& question) override;
    void ShowInformation(const std::string& text, int helpContext) override;
    void ShowFileError(const FileProblem& problem) override;
    // The counts in the terminal's own words (see FileCount).
    void ShowRunSummary(const RunSummary& summary) override;
    void ShowPasswordDialog(PasswordDialog kind, KeyRing& keys, bool& keepOriginals) override;
    void RunEnded() override;
    bool StopRequested() const override;
    bool AbandonRequested() const override;
    void WipeFinishing(const std::string& name) override;

private:
    void DrawProgress();
    // Names, on standard error, a file that the replace question left in place.
    void ReportKept(const std::string& question, int answer, bool asked) const;

    const Terminal& m_terminal;
    SecretText* m_password = nullptr;
    bool m_keepOriginals = false;
    std::optional<int> m_fixedAnswer;
    int m_answerWithoutTerminal = AnswerCancel;
    bool m_answeredWithoutTerminal = false;

    const bool m_showProgress; // standard error is a terminal
    std::string m_status[3];
    int m_gauge = 0;
    std::int64_t m_fileBytes = 0; // the size of the file in hand; 0 between files
    std::chrono::steady_clock::time_point m_fileStarted;
    std::string m_shownLine; // what the progress line shows now; empty when none
};

} // namespace quillock::cli

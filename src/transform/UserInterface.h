// The one seam through which the core talks to the user. The core never shows anything itself:
// the GUI implements this with its window (marshalling to its own thread), the CLI on the terminal,
// and tests with scripted answers.
#pragma once

#include "format/Format.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillock {

class KeyRing;

// Where a status text goes: what is being done (or a count), information about it (a size, a count of
// rows), and the path or name it concerns.
enum class StatusField { Activity = 0, Information = 1, Path = 2 };

// What the core was doing when a file failed.
enum class Operation { Encryption, Decryption, Wipe };

// A file that failed or was refused, with the reason in plain words (the system's message, or why the
// program refused it). Nothing is ever skipped without one of these.
struct FileProblem
{
    Operation operation = Operation::Encryption;
    std::string path;
    std::string reason;
};

// The error box's own text: "Error during encryption of " + path, for every direction, as the box has
// always read; the reason goes to the box's details.
std::string ErrorBoxText(const FileProblem& problem);
// The box's details: the direction named (the box's own words say "encryption" for every one), then the reason.
std::string ErrorBoxDetails(const FileProblem& problem);
// One line for a terminal or a log: the direction named, the reason appended.
std::string ProblemLine(const FileProblem& problem);

enum class PasswordDialog {
    Encryption, // password typed twice, plus "Keep original files"
    Decryption // password typed once
};

// Answers of AskQuestion.
enum QuestionAnswer { AnswerCancel = 0, AnswerYes = 1, AnswerNo = 2 };

// Help context of information boxes that have a help topic.
constexpr int HelpContextMessages = 1;

// How a decrypt or wipe run ended, for its closing box: the files done and, for a decrypt, those with a wrong key.
struct RunSummary
{
    Operation operation = Operation::Decryption;
    int done = 0;
    int wrongKeys = 0;
};
// The closing box's own words: "N files decrypted.", "N files decrypted, M files with wrong key.", "N files wiped."
// files gives a count's words ("N files" unless given: the boxes' words, whatever N is).
std::string RunSummaryText(const RunSummary& summary, std::string (*files)(long long) = nullptr);

class UserInterface
{
public:
    virtual ~UserInterface() = default;

    // The work on one file: it starts (progress 0), advances by percent steps (clamped at 100, shown at
    // once), and finishes (progress shown full, then cleared).
    virtual void FileWorkStarted(std::int64_t bytes) = 0; // bytes: the size of the file in hand
    virtual void FileWorkAdvanced(int percent) = 0;
    virtual void FileWorkFinished() = 0;
    virtual void ShowStatus(StatusField field, const std::string& text) = 0;

    // A yes/no/cancel question: 1 YES, 2 NO, 0 Cancel or closed.
    virtual int AskQuestion(const std::string& question) = 0;
    // An information box with one OK button; helpContext 0 means none.
    virtual void ShowInformation(const std::string& text, int helpContext) = 0;
    // The error box of a file that failed or was refused.
    virtual void ShowFileError(const FileProblem& problem) = 0;
    // The box that closes a decrypt or wipe run; by default its own words in an information box.
    virtual void ShowRunSummary(const RunSummary& summary)
    {
        ShowInformation(RunSummaryText(summary), HelpContextMessages);
    }

    // Shows a password dialog. On OK it stores the password into cipher (and, for Encryption, the
    // "Keep original files" choice into keepOriginals); on cancel it leaves the key empty.
    virtual void ShowPasswordDialog(PasswordDialog kind, KeyRing& keys, bool& keepOriginals) = 0;
    // After the encryption password dialog: the format it chose, for the run it was shown for. Empty when the
    // dialog has no such choice (the run writes the default its front end set, as the command line does:
    // BatchRuns::SetDefaultFormat).
    virtual std::optional<format::Kind> FormatChosen() const { return std::nullopt; }

    // A batch run starts and ends (the idle display after it also empties the work list and refreshes the
    // folder's file list).
    virtual void RunStarted() { }
    virtual void RunEnded() { }
    // The wipe run's work is done and its box comes next: the progress display goes first (the gauge hidden,
    // the status texts emptied); the rest of the idle display follows the box, with RunEnded.
    virtual void RunResultsDue() { }

    // True once the user asked the run to stop (a signal, a Stop button): no further file is begun. Asked
    // between files.
    virtual bool StopRequested() const { return false; }
    // True once the user wants the file in hand given up as well: an encipher or decipher rolls back at
    // once (its output discarded, its source untouched), also during the strong format's key derivation;
    // a wipe that has begun to overwrite still finishes, since a half-wiped file helps nobody. Asked between
    // blocks, and every tenth of a second during a key derivation, on the run's own thread.
    virtual bool AbandonRequested() const { return false; }
    // The file in hand was to be given up, but its wipe had begun to overwrite it: the wipe finishes. Said
    // once per file; name is the file's name in its folder.
    virtual void WipeFinishing(const std::string& name) { (void)name; }
};

// A user who is not there: nothing is shown, every question gets the given answer, no password is typed.
// For batch tools, benchmarks and fuzzing.
class SilentUserInterface : public UserInterface
{
public:
    explicit SilentUserInterface(int answer = AnswerCancel)
        : m_answer(answer)
    {
    }
    void FileWorkStarted(std::int64_t) override { }
    void FileWorkAdvanced(int) override { }
    void FileWorkFinished() override { }
    void ShowStatus(StatusField, const std::string&) override { }
    int AskQuestion(const std::string&) override { return m_answer; }
    void ShowInformation(const std::string&, int) override { }
    void ShowFileError(const FileProblem&) override { }
    void ShowPasswordDialog(PasswordDialog, KeyRing&, bool&) override { }

private:
    int m_answer;
};

} // namespace quillock

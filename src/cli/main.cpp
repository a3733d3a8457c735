// quillock-cli: enciphers, deciphers, wipes and checks files from the command line, on the same core as the GUI.

#include "transform/CipherSubsystem.h"
#include "transform/FileCheck.h"
#include "transform/WorkItem.h"
#include "cli/Options.h"
#include "cli/Signals.h"
#include "format/Format.h"
#include "cli/Terminal.h"
#include "cli/TerminalUi.h"
#include "platform/Files.h"
#include "platform/Folder.h"
#include "platform/SecureMemory.h"
#include "quillock/Identity.h"
#include "worklist/FolderWalk.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quillock;
using namespace quillock::cli;

namespace {

constexpr const char* Program = "quillock-cli";
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr std::size_t MinPasswordLength = 5;
constexpr std::size_t MaxPasswordLength = 30;
// Standard input may be a file or a pipe without any line end: reading stops here.
constexpr std::size_t MaxStdinLineBytes = 4096;

void Complain(const std::string& text)
{
    std::cerr << Program << ": " << text << std::endl;
}

// The filter the walk judges by: the first description of the filter box, "All Files (*.*)".
std::string AllFilesFilter()
{
    std::string filters = DefaultFilterText;
    return filters.substr(0, filters.find('|'));
}

WorkMode ModeOf(Command command)
{
    switch (command) {
    case Command::Decrypt:
        return WorkMode::Decrypt;
    case Command::Wipe:
        return WorkMode::Wipe;
    default:
        return WorkMode::Encrypt;
    }
}

// The work list: named files as they are, folders walked, each file once (by its path text, and by its
// device and inode, so that "a/x" and "a/../a/x" are one row; the first name given is kept). Everything
// left out is named on standard error; skippedAny tells that something was.
std::vector<WorkItem> CollectRows(const Options& options, bool& skippedAny)
{
    const WorkMode mode = ModeOf(options.command);
    const std::string filter = AllFilesFilter();
    std::vector<WorkItem> rows;
    DuplicateIndex index;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    skippedAny = false;
    auto skip = [&](const SkippedEntry& entry) {
        Complain("skipped " + entry.path + ": " + entry.reason);
        skippedAny = true;
    };
    auto add = [&](const std::string& path, std::size_t trusted, platform::Result<platform::FileState> node) {
        if (index.Contains(path))
            return;
        if (node && !files.emplace(node->device, node->inode).second)
            return;
        index.Add(path);
        rows.emplace_back(path, trusted);
    };
    for (const std::string& path : options.paths) {
        // A path that cannot be examined (a missing file) is left to the run, which reports it with its reason.
        const platform::Result<platform::FileState> node = platform::Inspect(path);
        if (node && node->kind == platform::EntryKind::Folder) {
            const std::size_t trusted = WalkTrustedLength(path);
            WalkFolder(
                path, options.recursive,
                [&](const std::string& file) { return FileIterator1AddFileQuery(mode, filter, file); },
                [&](const std::string& file) { add(file, trusted, platform::Inspect(file)); }, skip);
        } else if (node && node->kind != platform::EntryKind::File && node->kind != platform::EntryKind::Link) {
            // Never opened: a pipe would wait for a writer. A named link goes to the run, which refuses it.
            skip({ path, SkipReason(node->kind) });
        } else {
            add(path, std::string::npos, node);
        }
    }
    return rows;
}

// Once, after the run: the memory is in use while it runs, and a line in the middle would break the progress line.
void ReportUnlockedMemory()
{
    if (const std::size_t count = platform::UnlockedBufferCount())
        Complain("memory holding secrets could not be locked into RAM (" + std::to_string(count)
                 + (count == 1 ? " block" : " blocks")
                 + "; the locked-memory limit, ulimit -l, was reached): it was kept out of core dumps, but may "
                   "have been swapped out");
}

enum class PasswordResult { Ok, Cancelled, Refused };

PasswordResult CheckPassword(const SecretText& password)
{
    const std::size_t length = CharacterCount(password.View());
    if (length < MinPasswordLength || length > MaxPasswordLength) {
        Complain("the password must be 5 to 30 characters long (" + std::to_string(length) + " given)");
        return PasswordResult::Refused;
    }
    return PasswordResult::Ok;
}

PasswordResult ReadPasswordFromStdin(SecretText& password)
{
    switch (ReadSecretLine(STDIN_FILENO, password, isatty(STDIN_FILENO), MaxStdinLineBytes)) {
    case ReadStatus::Line:
        return CheckPassword(password);
    case ReadStatus::EndOfInput:
        Complain("no password on standard input");
        return PasswordResult::Refused;
    case ReadStatus::TooLong:
        Complain("the password must be 5 to 30 characters long");
        return PasswordResult::Refused;
    case ReadStatus::OverLimit:
        Complain("the password line is longer than " + std::to_string(MaxStdinLineBytes) + " bytes");
        return PasswordResult::Refused;
    case ReadStatus::Failed:
        break;
    }
    Complain("cannot read the password from standard input");
    return PasswordResult::Refused;
}

// One prompt on the terminal; Cancelled at the end of input (Ctrl-D).
PasswordResult Prompt(const Terminal& terminal, const char* prompt, SecretText& text)
{
    terminal.Write(std::string(prompt) + " ");
    switch (ReadSecretLine(terminal.InputFd(), text, true)) {
    case ReadStatus::Line:
        return PasswordResult::Ok;
    case ReadStatus::EndOfInput:
        terminal.Write("\n");
        return PasswordResult::Cancelled;
    case ReadStatus::TooLong:
    case ReadStatus::OverLimit: // the prompt reads without a limit
        Complain("the password must be 5 to 30 characters long");
        return PasswordResult::Refused;
    case ReadStatus::Failed:
        break;
    }
    Complain("cannot read the password from the terminal");
    return PasswordResult::Refused;
}

PasswordResult ReadPasswordFromTerminal(const Terminal& terminal, bool twice, SecretText& password)
{
    if (!terminal.Available()) {
        Complain("no terminal to read the password from; use --password-stdin");
        return PasswordResult::Refused;
    }
    PasswordResult result = Prompt(terminal, "Password (5 to 30 characters long):", password);
    if (result != PasswordResult::Ok)
        return result;
    if (twice) {
        SecretText repeated;
        result = Prompt(terminal, "Repeat It for verification:", repeated);
        if (result != PasswordResult::Ok) {
            password.Clear();
            return result;
        }
        // Byte for byte, letter case significant.
        if (repeated.View() != password.View()) {
            password.Clear();
            Complain("the two passwords differ");
            return PasswordResult::Refused;
        }
    }
    return CheckPassword(password);
}

int Report(const Options& options, const RunOutcome& outcome, std::size_t rows, bool skippedAny, const TerminalUi& ui)
{
    if (!outcome.started) {
        if (options.command == Command::Wipe && ui.AnsweredWithoutTerminal())
            Complain("nothing wiped: no terminal to confirm \"DELETE THE FILES ?\"; give --yes to wipe without asking");
        else if (options.command == Command::Wipe)
            Complain("nothing wiped");
        else
            Complain("cancelled; nothing done");
        return ExitFailed;
    }
    // A signal that came after the last file's last block let that file finish: the run still ends by it.
    if (outcome.stopped || StopSignals() > 0)
        Complain("stopped: " + FileCount(outcome.succeeded) + " done, " + FileCount(outcome.notProcessed)
                 + " not processed");
    else if (outcome.notProcessed > 0)
        Complain(FileCount(outcome.notProcessed) + " not processed");
    const bool allDone = !skippedAny && outcome.failed == 0 && outcome.wrongKeys == 0 && outcome.notProcessed == 0
        && outcome.succeeded == static_cast<int>(rows);
    return allDone ? ExitOk : ExitFailed;
}

// One path of a check: the file to check, or the line already decided without opening it.
struct CheckRow
{
    WorkItem item;
    std::string verdict;
};

// The paths as given, each once (by its text, and by its device and inode); folders are not walked.
std::vector<CheckRow> CollectCheckRows(const Options& options)
{
    std::vector<CheckRow> rows;
    DuplicateIndex index;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    for (const std::string& path : options.paths) {
        if (index.Contains(path))
            continue;
        const platform::Result<platform::FileState> node = platform::Inspect(path);
        if (node && !files.emplace(node->device, node->inode).second)
            continue;
        index.Add(path);
        CheckRow row { WorkItem(path), {} };
        if (node && node->kind == platform::EntryKind::Folder)
            row.verdict = "not checked: it is a folder (folders are not walked)";
        else if (node && node->kind != platform::EntryKind::File && node->kind != platform::EntryKind::Link)
            // Never opened: a pipe would wait for a writer. A link goes to the check, which refuses it.
            row.verdict = std::string("not checked: ") + SkipReason(node->kind);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string CheckLine(const CheckResult& result)
{
    switch (result.outcome) {
    case CheckResult::Outcome::Ok:
        return "ok";
    case CheckResult::Outcome::WrongKey:
        return "wrong key";
    case CheckResult::Outcome::Damaged:
        return "damaged: " + result.reason;
    default:
        return "not checked: " + result.reason;
    }
}

// check: reads every file through and writes nothing; one line a file on standard output, in the order given.
int RunCheck(const Options& options)
{
    const std::vector<CheckRow> rows = CollectCheckRows(options);
    Terminal terminal;
    TerminalUi ui(terminal);
    SecretText password;
    const PasswordResult read
        = options.passwordStdin ? ReadPasswordFromStdin(password) : ReadPasswordFromTerminal(terminal, false, password);
    if (read != PasswordResult::Ok) {
        password.Clear();
        if (read == PasswordResult::Refused)
            return ExitUsage;
        Complain("cancelled; nothing done");
        return ExitFailed;
    }
    KeyRing key;
    key.SetPassword(password.View());
    password.Clear();
    FileCheck check(key, ui);

    InstallStopSignals();
    int counts[5] = {}; // by CheckResult::Outcome
    std::size_t done = 0;
    for (const CheckRow& row : rows) {
        if (StopSignals() > 0)
            break;
        std::string line = row.verdict;
        CheckResult::Outcome outcome = CheckResult::Outcome::NotChecked;
        if (line.empty()) {
            const CheckResult result = check.Check(row.item);
            // The progress line goes, and its name with it, before the file's line.
            ui.RunEnded();
            if (result.outcome == CheckResult::Outcome::Abandoned)
                break;
            outcome = result.outcome;
            line = CheckLine(result);
        }
        std::cout << row.item.path << ": " << line << std::endl;
        ++counts[int(outcome)];
        ++done;
    }
    ui.ClearProgress();
    if (StopSignals() > 0)
        Complain("stopped: " + FileCount(static_cast<long long>(done)) + " checked, "
                 + FileCount(static_cast<long long>(rows.size() - done)) + " not checked");
    if (options.verbose)
        std::cout << FileCount(static_cast<long long>(done)) << " checked: " << counts[int(CheckResult::Outcome::Ok)] << " ok, "
                  << counts[int(CheckResult::Outcome::WrongKey)] << " wrong key, "
                  << counts[int(CheckResult::Outcome::Damaged)] << " damaged, "
                  << counts[int(CheckResult::Outcome::NotChecked)] << " not checked." << std::endl;
    const bool allOk = done == rows.size() && counts[int(CheckResult::Outcome::Ok)] == int(rows.size());
    return allOk ? ExitOk : ExitFailed;
}

int Run(const Options& options)
{
    if (options.command == Command::Check)
        return RunCheck(options);
    bool skippedAny = false;
    const std::vector<WorkItem> items = CollectRows(options, skippedAny);

    Terminal terminal;
    TerminalUi ui(terminal);
    SecretText password;
    if (options.command != Command::Wipe) {
        PasswordResult result = options.passwordStdin
            ? ReadPasswordFromStdin(password)
            : ReadPasswordFromTerminal(terminal, options.command == Command::Encrypt, password);
        if (result == PasswordResult::Refused) {
            password.Clear();
            return ExitUsage;
        }
        if (result == PasswordResult::Cancelled)
            password.Clear();
        ui.SetPassword(&password, options.keep);
    }

    if (options.command == Command::Decrypt) {
        if (options.replace)
            ui.SetFixedAnswer(AnswerYes);
        ui.SetAnswerWithoutTerminal(AnswerNo);
    } else if (options.command == Command::Wipe) {
        if (options.yes)
            ui.SetFixedAnswer(AnswerYes);
        ui.SetAnswerWithoutTerminal(AnswerCancel);
    }

    // The weak format stays the default, since older versions read only it; someone at a terminal is told once
    // what it does not protect against. A script (no terminal) chose what it writes and is not told.
    if (options.command == Command::Encrypt && !options.formatChosen && isatty(STDERR_FILENO))
        std::cerr << Program << ": writing the legacy format, which hides files from a casual look only; "
                  << "--format=strong protects them (see --help)." << std::endl;
    CipherSubsystem core(ui);
    core.runs.SetDefaultFormat(options.format, { options.kdfOps, options.kdfMemMiB });
    InstallStopSignals();
    RunOutcome outcome;
    try {
        const RunKind kind = options.command == Command::Encrypt ? RunKind::Encrypt
            : options.command == Command::Decrypt                ? RunKind::Decrypt
                                                                 : RunKind::Wipe;
        outcome = core.runs.Run(kind, items, options.keep);
    } catch (const platform::FileError& error) {
        password.Clear();
        ui.ClearProgress();
        Complain(error.what());
        return ExitFailed;
    }
    password.Clear();
    ui.ClearProgress();
    return Report(options, outcome, items.size(), skippedAny, ui);
}

} // namespace

int main(int argc, char** argv)
{
    platform::ProtectProcessSecrets(); // before anything holds a secret
    ParseResult parsed = ParseOptions(argc, argv);
    if (!parsed.error.empty()) {
        Complain(parsed.error);
        std::cerr << "Try '" << Program << " --help' for more information." << std::endl;
        return ExitUsage;
    }
    const Options& options = parsed.options;
    if (options.command == Command::Help) {
        std::cout << HelpText();
        return ExitOk;
    }
    if (options.command == Command::Version) {
        std::cout << Program << " (" << identity::ProductName << ") " << identity::Version << std::endl;
        return ExitOk;
    }

    if (!platform::InitSecureMemory()) {
        Complain("cannot start the crypto library");
        return ExitFailed;
    }
    int status = ExitFailed;
    try {
        status = Run(options);
    } catch (const std::exception& error) {
        Complain(error.what());
    }
    if (options.verbose)
        ReportUnlockedMemory();
    // Stopped by a signal, the process ends by it, so that the shell and a script's loop see it.
    if (const int signal = FirstStopSignal())
        EndBySignal(signal);
    return status;
}

/*
 * Turns a failed file or a finished run into the sentences shown to the user, keeping no state;
 * the box details and the one-line form share one helper for the operation's word.
 */
#include "transform/UserInterface.h"

namespace quillock {

std::string ErrorBoxText(const FileProblem& problem)
{
    return "Error during encryption of " + problem.path;
}

namespace {

const char* Direction(Operation operation)
{
    return operation == Operation::Decryption ? "decryption" : operation == Operation::Wipe ? "wipe" : "encryption";
}

} // namespace

std::string RunSummaryText(const RunSummary& summary, std::string (*files)(long long))
{
    // The noun comes with the number, so a count of 1 reads "1 files" by default.
    const auto count = [files](int n) { return files ? files(n) : std::to_string(n) + " files"; };
    if (summary.operation == Operation::Wipe)
        return count(summary.done) + " wiped.";
    if (summary.wrongKeys != 0)
        return count(summary.done) + " decrypted, " + count(summary.wrongKeys) + " with wrong key.";
    return count(summary.done) + " decrypted.";
}

std::string ErrorBoxDetails(const FileProblem& problem)
{
    std::string details = Direction(problem.operation);
    // Relies on Direction returning a non-empty word that starts with a lowercase ASCII letter:
    // 'w' is 119 - 97 + 65 = 87, 'W'.
    details[0] = char(details[0] - 'a' + 'A');
    details += " failed";
    if (!problem.reason.empty())
        details += ": " + problem.reason;
    return details;
}

std::string ProblemLine(const FileProblem& problem)
{
    std::string line = std::string("Error during ") + Direction(problem.operation) + " of " + problem.path;
    if (!problem.reason.empty())
        line += ": " + problem.reason;
    return line;
}

} // namespace quillock

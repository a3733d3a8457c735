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

std::string RunSummaryText(const RunSummary& summary)
{
    const std::string done = std::to_string(summary.done);
    if (summary.operation == Operation::Wipe)
        return done + " files wiped.";
    if (summary.wrongKeys != 0)
        return done + " files decrypted, " + std::to_string(summary.wrongKeys) + " files with wrong key.";
    return done + " files decrypted.";
}

std::string ErrorBoxDetails(const FileProblem& problem)
{
    std::string details = Direction(problem.operation);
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

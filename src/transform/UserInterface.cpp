/*
 * Turns a FileProblem into text, either a fixed wording that leaves out operation and reason or a
 * line that carries both.
 */
#include "transform/UserInterface.h"

namespace quillock {

std::string ErrorBoxText(const FileProblem& problem)
{
    return "Error during encryption of " + problem.path;
}

std::string ProblemLine(const FileProblem& problem)
{
    // Encryption is the fallback: an Operation value added later reads as "encryption" until it
    // gets a branch here.
    const char* what = problem.operation == Operation::Decryption ? "decryption"
        : problem.operation == Operation::Wipe                    ? "wipe"
                                                                  : "encryption";
    std::string line = std::string("Error during ") + what + " of " + problem.path;
    // With no reason the line ends at the path, without a dangling colon.
    if (!problem.reason.empty())
        line += ": " + problem.reason;
    return line;
}

} // namespace quillock

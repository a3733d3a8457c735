// What one transform came to, as the one-file path and the grouped commit both return it.
#pragma once

#include <string>

namespace quillock {

// What one transform came to: the outcome, the reason in plain words when it did not succeed, and the files
// it concerns. Everything a caller learns of a transform is here.
struct TransformResult
{
    enum class Outcome {
        Done, // the output exists under its final name (or, in memory, holds the whole file)
        WrongKey, // the file is enciphered under another password; nothing was written, nothing reported
        Failed, // refused or failed; reason says why, and it was reported
        NotPlaced, // deciphered, but the user declined to replace a file or the name could not be taken
        Abandoned, // the user stopped the run in the middle of this file: rolled back, the source untouched
        Held, // transformed to an unnamed output that waits for its group's commit (see GroupCommit)
    };
    Outcome outcome = Outcome::Failed;
    std::string reason;
    std::string sourcePath; // the file read
    std::string outputPath; // the enciphered or restored file, when Done
    // Deciphering: the file's own name (the one its header carries) in the enciphered file's folder, once
    // the header opened; the restored file may have been given another name.
    std::string originalPath;
    bool ok() const { return outcome == Outcome::Done; }
    bool wrongKey() const { return outcome == Outcome::WrongKey; }
};

} // namespace quillock

// The three batch runs over a work list: encipher all, decipher all, wipe all.
#pragma once

#include <string>
#include <vector>

namespace quillock {

class ByteCipher;
class FileTransform;
class SecureWipe;
class UserInterface;

struct RunOutcome
{
    bool started = false; // false: password cancelled or wipe not confirmed
    int succeeded = 0; // files enciphered, deciphered or wiped
    int failed = 0; // files that failed (a wrong key counts here too)
    int wrongKeys = 0;
    int notProcessed = 0; // rows left after the encrypt run stopped
};

class BatchRuns
{
public:
    BatchRuns(ByteCipher& cipher, FileTransform& transform, SecureWipe& wipe, UserInterface& ui);

    // A file error passed on by a wipe ends the run: the idle display is restored and the key emptied,
    // then the platform::FileError reaches the caller.
    RunOutcome EncryptAll(const std::vector<std::string>& paths);
    RunOutcome DecryptAll(const std::vector<std::string>& paths, bool keepSources = false);
    RunOutcome WipeAll(const std::vector<std::string>& paths);

private:
    ByteCipher& m_cipher;
    FileTransform& m_transform;
    SecureWipe& m_wipe;
    UserInterface& m_ui;
};

} // namespace quillock

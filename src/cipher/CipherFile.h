// Enciphering and deciphering one file, with the state it leaves for its callers.
#pragma once

#include <cstdint>
#include <string>

namespace quillock {

class ByteCipher;
class SecureWipe;
class UserInterface;

enum CipherMode { ModeEncipher = 1, ModeDecipher = 2 };

// Which page the request comes from: on the viewer page a deciphered picture is named "ar~te" + extension.
enum class NamingContext { Default, ViewerPage };

class FileTransform
{
public:
    FileTransform(ByteCipher& cipher, SecureWipe& wipe, UserInterface& ui);

    // True when the output exists under its final name.
    bool CipherFile(const std::string& sourcePath, int mode, bool keepSource,
                    NamingContext context = NamingContext::Default);

    bool WrongKey = false;
    std::int32_t WrongKeyCount = 0;
    std::string CurrentSourcePath;
    std::string DecipheredPath;
    std::string OriginalPath;
    bool KeepOriginals = false;
    // Where the latest successful encipher put its output (for callers that report it).
    std::string EncipheredPath;

private:
    ByteCipher& m_cipher;
    SecureWipe& m_wipe;
    UserInterface& m_ui;
};

} // namespace quillock

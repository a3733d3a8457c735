// Enciphering and deciphering one file, with the state it leaves for its callers.
#pragma once

#include "platform/Files.h"
#include "platform/SecureMemory.h"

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
    // Deciphers an enciphered file into locked memory only: nothing is written to disk. The same key
    // check, messages and state (WrongKey, WrongKeyCount, OriginalPath) as CipherFile; DecipheredPath
    // is left empty, since no file exists.
    bool DecipherToMemory(const std::string& sourcePath, platform::SecureBuffer& plain, std::size_t& plainSize);

    bool WrongKey = false;
    std::int32_t WrongKeyCount = 0;
    std::string CurrentSourcePath;
    std::string DecipheredPath;
    std::string OriginalPath;
    bool KeepOriginals = false;
    // Where the latest successful encipher put its output (for callers that report it).
    std::string EncipheredPath;

private:
    // The first steps of every transform: state reset, the source measured (error box when it cannot be),
    // the gauge red at 0.
    bool Start(const std::string& sourcePath, std::int64_t& size);
    // Reads and checks the header block: false on a wrong key; refuses a name that is not a plain file name.
    bool ReadHeader(platform::File& source, std::string& originalName);
    bool FinishEncipher(const std::string& sourcePath, std::string outputPath, platform::PendingFile& output);
    bool FinishDecipher(const std::string& sourcePath, const std::string& originalName, bool keepSource,
                        NamingContext context, platform::PendingFile& output, std::int64_t plainBytes);
    // Removes an output that will not be kept; plainBytes >= 0 means it holds plain data to overwrite first.
    void DiscardOutput(platform::PendingFile& output, std::int64_t plainBytes);

    ByteCipher& m_cipher;
    SecureWipe& m_wipe;
    UserInterface& m_ui;
    platform::SecureBuffer m_chunk; // plain data passes through here, so it is locked and zeroed
};

} // namespace quillock

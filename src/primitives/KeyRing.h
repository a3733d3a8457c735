// The user's key in memory: the typed password, the legacy key bytes made from it, and the keys the strong
// format derived from it. Every byte of them lives in locked memory that is zeroed when it goes.
#pragma once

#include "platform/SecureMemory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// The legacy format carries at most this many key bytes.
constexpr int KeyCapacity = 255;

// Key bytes for a typed password (UTF-8): every character that Windows-1252 holds becomes its
// Windows-1252 byte, so that files made on a Western Windows system open here; any other character
// keeps its UTF-8 bytes.
std::string KeyBytesFromPassword(std::string_view utf8Password);

class KeyRing
{
public:
    KeyRing();

    // CipherKey: key bytes without a password (the legacy format alone can use them); length 0 means no key.
    void SetKey(std::string_view keyBytes); // at most KeyCapacity bytes are kept
    // The password and its key bytes; no copy of either is left on the heap.
    void SetPassword(std::string_view utf8Password);
    // Forgets everything: password, key bytes, derived keys and run salt, each zeroed.
    void EmptyKey();
    bool HasKey() const { return KeyLength() != 0; }
    int KeyLength() const { return m_key.Data()[0]; }
    const std::uint8_t* KeyBytes() const { return m_key.Data() + 1; }
    std::string_view KeyView() const { return { reinterpret_cast<const char*>(KeyBytes()), std::size_t(KeyLength()) }; }

    // The typed password as UTF-8, which the strong format derives its keys from; empty after SetKey.
    std::string_view PasswordView() const
    {
        return { reinterpret_cast<const char*>(m_password.Data()), m_passwordLength };
    }
    // Keys derived from the password, found by a tag (salt and cost), kept for as long as the password:
    // a decrypt run or the viewer derives once per salt and cost, not once per file.
    const std::uint8_t* FindDerived(const std::uint8_t* tag, std::size_t tagSize) const;
    void KeepDerived(const std::uint8_t* tag, std::size_t tagSize, const std::uint8_t* key, std::size_t keySize);
    // A second holder of the key in hand (a worker thread's own): its key bytes, password and derived keys.
    void CopyKeyOf(const KeyRing& other);
    // The keys that other derived from this same password and this one lacks are kept here too (a worker's,
    // once its work is taken up); nothing when the passwords differ.
    void KeepDerivedOf(const KeyRing& other);
    // The salt that enciphering under this password uses, drawn once per password: the files of one run
    // share it, and so the run derives its key once. It goes with the password, as its derived key does.
    const std::uint8_t* RunSalt();
    static constexpr std::size_t RunSaltSize = 16;
    // The legacy byte cipher's key stream for the key bytes in hand (LegacyStreamSize bytes) and its seed:
    // built on first use and kept with the key, so that a run of many legacy files builds it once. Not to be
    // asked from two threads at once; gone with the key.
    const std::uint8_t* LegacyKeyStream(std::uint8_t& seed);
    static constexpr std::size_t LegacyStreamSize = 4096;

private:
    void ForgetPassword();

    // [0] = length, [1..255] = key bytes.
    platform::SecureBuffer m_key;
    platform::SecureBuffer m_password;
    std::size_t m_passwordLength = 0;
    struct Derived
    {
        platform::SecureBuffer tagAndKey;
        std::size_t tagSize = 0;
    };
    std::vector<Derived> m_derived;
    platform::SecureBuffer m_runSalt;
    bool m_hasRunSalt = false;
    platform::SecureBuffer m_legacyStream; // derived from the key bytes, as secret as they are
    std::uint8_t m_legacySeed = 0;
    bool m_hasLegacyStream = false;
};

} // namespace quillock

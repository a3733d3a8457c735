// The key in memory and the additive byte cipher that makes and reads every enciphered file.
#pragma once

#include "platform/SecureMemory.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

constexpr int WorkBufferSize = 4096;
constexpr int KeyCapacity = 255;

// Key bytes for a typed password (UTF-8): every character that Windows-1252 holds becomes its
// Windows-1252 byte, so that files made on a Western Windows system open here; any other character
// keeps its UTF-8 bytes.
std::string KeyBytesFromPassword(std::string_view utf8Password);

class ByteCipher
{
public:
    ByteCipher();

    // CipherKey: length 0 means no key.
    void SetKey(std::string_view keyBytes); // at most KeyCapacity bytes are kept
    // The password's key bytes; the temporary copy is zeroed.
    void SetPassword(std::string_view utf8Password);
    void EmptyKey();
    bool HasKey() const { return KeyLength() != 0; }
    int KeyLength() const { return m_key.Data()[0]; }
    const std::uint8_t* KeyBytes() const { return m_key.Data() + 1; }
    std::string_view KeyView() const { return { reinterpret_cast<const char*>(KeyBytes()), std::size_t(KeyLength()) }; }

    // KeySeed: the key's byte sum modulo 255, recomputed at the start of every file.
    void ComputeKeySeed();
    std::uint8_t KeySeed() const { return m_keySeed; }

    // The cipher on the first count bytes of WorkBuffer; the key stream starts afresh at every call.
    // count <= 0 changes nothing; precondition: a key is held and ComputeKeySeed ran for it.
    void EncipherBuffer(int count) { EncipherRun(m_workBuffer.Data(), count); }
    void DecipherBuffer(int count) { DecipherRun(m_workBuffer.Data(), count); }
    // The same on any run of at most WorkBufferSize bytes, for callers that move files in larger chunks.
    void EncipherRun(std::uint8_t* data, int count) const;
    void DecipherRun(std::uint8_t* data, int count) const;
    // Enciphers or deciphers a chunk as consecutive runs of WorkBufferSize bytes (the last may be shorter).
    void EncipherRuns(std::uint8_t* data, std::size_t count) const;
    void DecipherRuns(std::uint8_t* data, std::size_t count) const;

    // The typed password as UTF-8, which the strong format derives its keys from; empty after SetKey.
    std::string_view PasswordView() const
    {
        return { reinterpret_cast<const char*>(m_password.Data()), m_passwordLength };
    }
    // Keys derived from the password, found by a tag (salt and cost), kept in locked memory for as long as
    // the password: a decrypt run or the viewer derives once per salt and cost, not once per file.
    const std::uint8_t* FindDerived(const std::uint8_t* tag, std::size_t tagSize) const;
    void KeepDerived(const std::uint8_t* tag, std::size_t tagSize, const std::uint8_t* key, std::size_t keySize);
    // A second holder of the key in hand (a worker thread's own): its key bytes, password and derived keys.
    void CopyKeyOf(const ByteCipher& other);
    // The keys that other derived from this same password and this one lacks are kept here too (a worker's,
    // once its work is taken up); nothing when the passwords differ.
    void KeepDerivedOf(const ByteCipher& other);
    // The salt that enciphering under this password uses, drawn once per password: the files of one run
    // share it, and so the run derives its key once.
    const std::uint8_t* RunSalt();
    static constexpr std::size_t RunSaltSize = 16;

    void TextToBuffer(std::string_view text);
    std::string BufferToText(int count) const;

    std::uint8_t* WorkBuffer() { return m_workBuffer.Data(); }
    const std::uint8_t* WorkBuffer() const { return m_workBuffer.Data(); }

private:
    // [0] = length, [1..255] = key bytes.
    platform::SecureBuffer m_key;
    // The key stream of one run: every run restarts it identically, so one table per key turns
    // the cipher into a byte-wise add. Derived from the key, so it is kept as secret as the key.
    platform::SecureBuffer m_stream;
    std::uint8_t m_keySeed = 0;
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
    void ForgetPassword();
    platform::SecureBuffer m_workBuffer; // a header block, plain before it is enciphered
};

} // namespace quillock

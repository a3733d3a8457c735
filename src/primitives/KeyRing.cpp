/*
 * Holds one key at a time with what is computed from it, and drops the computed parts when the key
 * changes. SetKey, SetPassword and EmptyKey start with ForgetPassword and then replace the key
 * bytes; the legacy stream and the run salt are made on first request, while derived keys are
 * handed in through KeepDerived. CopyKeyOf and KeepDerivedOf carry derived keys between rings, so
 * that the receiving ring need not derive them again.
 */
#include "primitives/KeyRing.h"

#include "primitives/ByteCipher.h"
#include "primitives/Windows1252.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstring>

namespace quillock {

namespace {

// Calls put(byte) for each key byte of the password.
template<class Put> void ForEachKeyByte(std::string_view utf8, Put put)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::uint32_t cp = 0;
        int len = DecodeUtf8(utf8, pos, cp);
        if (len == 0) { // not UTF-8: the byte stands for itself
            put(utf8[pos++]);
            continue;
        }
        // A character of the code page shrinks to one byte: U+00E9 comes in as C3 A9 and goes out
        // as E9. U+0101 is not in it and keeps C4 81.
        int b = Windows1252ByteOf(cp);
        if (b >= 0) {
            put(char(b));
        } else {
            for (int i = 0; i < len; ++i)
                put(utf8[pos + std::size_t(i)]);
        }
        pos += std::size_t(len);
    }
}

} // namespace

std::string KeyBytesFromPassword(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size()); // never longer than the input: no reallocation leaves copies behind
    ForEachKeyByte(utf8, [&out](char b) { out += b; });
    return out;
}

KeyRing::KeyRing()
    : m_key(1 + KeyCapacity)
    , m_runSalt(RunSaltSize)
{
}

// Leaves m_key alone: the callers clear it themselves right after.
void KeyRing::ForgetPassword()
{
    m_password = platform::SecureBuffer();
    m_passwordLength = 0;
    m_derived.clear(); // each SecureBuffer zeroes itself
    m_runSalt.Clear();
    m_hasRunSalt = false;
    // Every change of the key comes through here: the stream built from the old key bytes goes too.
    m_legacyStream.Clear();
    m_legacySeed = 0;
    m_hasLegacyStream = false;
}

// The pointer leads into this ring and its contents last only until the key changes; copy the
// bytes or finish with them before that.
const std::uint8_t* KeyRing::LegacyKeyStream(std::uint8_t& seed)
{
    static_assert(LegacyStreamSize == std::size_t(WorkBufferSize), "the stream covers one run of the cipher");
    if (!m_hasLegacyStream) {
        if (m_legacyStream.Size() == 0)
            m_legacyStream = platform::SecureBuffer(LegacyStreamSize);
        m_legacySeed = ByteCipher::BuildKeyStream(KeyBytes(), KeyLength(), m_legacyStream.Data());
        m_hasLegacyStream = true;
    }
    seed = m_legacySeed;
    return m_legacyStream.Data();
}

// The sizes must agree too, so a tag does not match the start of a longer one. The result points
// into the kept entry, which a later KeepDerived or change of key may drop.
const std::uint8_t* KeyRing::FindDerived(const std::uint8_t* tag, std::size_t tagSize) const
{
    for (const Derived& d : m_derived) {
        if (d.tagSize == tagSize && std::memcmp(d.tagAndKey.Data(), tag, tagSize) == 0)
            return d.tagAndKey.Data() + tagSize;
    }
    return nullptr;
}

void KeyRing::KeepDerived(const std::uint8_t* tag, std::size_t tagSize, const std::uint8_t* key, std::size_t keySize)
{
    constexpr std::size_t MaxKept = 16; // a run over files of many salts keeps the latest ones
    // The oldest entry goes first: with 16 held, a seventeenth pushes out index 0. Equal tags are
    // not looked for here; KeepDerivedOf asks FindDerived beforehand.
    if (m_derived.size() >= MaxKept)
        m_derived.erase(m_derived.begin());
    Derived d { platform::SecureBuffer(tagSize + keySize), tagSize };
    std::memcpy(d.tagAndKey.Data(), tag, tagSize);
    std::memcpy(d.tagAndKey.Data() + tagSize, key, keySize);
    m_derived.push_back(std::move(d));
}

void KeyRing::CopyKeyOf(const KeyRing& other)
{
    if (&other == this)
        return;
    // Comes first because SetKey forgets the password and derived keys, which are filled in after
    // it. The run salt is not copied, so this ring draws its own.
    SetKey(other.KeyView());
    if (other.m_passwordLength) {
        m_password = platform::SecureBuffer(other.m_passwordLength + 1);
        std::memcpy(m_password.Data(), other.m_password.Data(), other.m_passwordLength);
        m_passwordLength = other.m_passwordLength;
    }
    KeepDerivedOf(other);
}

void KeyRing::KeepDerivedOf(const KeyRing& other)
{
    // Rings that hold key bytes alone have an empty password; two of those would compare equal, so
    // emptiness is tested separately.
    if (&other == this || PasswordView().empty() || PasswordView() != other.PasswordView())
        return;
    for (const Derived& d : other.m_derived) {
        if (!FindDerived(d.tagAndKey.Data(), d.tagSize))
            KeepDerived(d.tagAndKey.Data(), d.tagSize, d.tagAndKey.Data() + d.tagSize, d.tagAndKey.Size() - d.tagSize);
    }
}

const std::uint8_t* KeyRing::RunSalt()
{
    if (!m_hasRunSalt) {
        platform::FillRandom(m_runSalt.Data(), RunSaltSize);
        m_hasRunSalt = true;
    }
    return m_runSalt.Data();
}

void KeyRing::SetKey(std::string_view keyBytes)
{
    // keyBytes must not view this ring's own buffers, which are cleared before the copy.
    ForgetPassword();
    m_key.Clear();
    const std::size_t n = std::min<std::size_t>(keyBytes.size(), KeyCapacity);
    m_key.Data()[0] = std::uint8_t(n);
    std::memcpy(m_key.Data() + 1, keyBytes.data(), n);
}

void KeyRing::SetPassword(std::string_view utf8Password)
{
    // The key bytes go straight into locked memory: no copy of them is left on the heap.
    ForgetPassword();
    m_key.Clear();
    std::size_t n = 0;
    ForEachKeyByte(utf8Password, [this, &n](char b) {
        // Only the key bytes stop at KeyCapacity; m_password keeps the whole text.
        if (n < KeyCapacity)
            m_key.Data()[1 + n++] = std::uint8_t(b);
    });
    m_key.Data()[0] = std::uint8_t(n);
    m_password = platform::SecureBuffer(utf8Password.size() + 1);
    std::memcpy(m_password.Data(), utf8Password.data(), utf8Password.size());
    m_passwordLength = utf8Password.size();
}

void KeyRing::EmptyKey()
{
    ForgetPassword();
    m_key.Clear();
}

} // namespace quillock

// The formats of enciphered files behind one interface: an encoder writes a file's enciphered form as a
// stream, a decoder reads it back. The one-file transform, the viewer's decipher into memory and the tests
// all go through these, so a format is one file beside the others.
#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

class KeyRing;

namespace format {

enum class Kind {
    Legacy, // the 255-byte header and the additive byte cipher
    Strong, // Argon2id, BLAKE2b and ChaCha20-Poly1305 in sealed chunks
};

// What a file is, as far as its enciphered form carries it.
struct FileFacts
{
    std::string name; // the file name, as the file system holds it
    platform::FileTime modified;
    unsigned mode = 0600; // permission bits
    std::int64_t size = 0; // bytes of the plain file
};

// Where a stream of bytes goes, and where one comes from.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual void Put(const std::uint8_t* data, std::size_t count) = 0;
};
class Source
{
public:
    virtual ~Source() = default;
    // Reads until count bytes or the end; returns how many were read.
    virtual std::size_t Get(std::uint8_t* data, std::size_t count) = 0;
};

// An enciphered file that was changed, cut short or extended: nothing of it may be used.
class Damaged : public std::runtime_error
{
public:
    explicit Damaged(const std::string& why)
        : std::runtime_error(why)
    {
    }
};

// Asked now and then during a step that may take long (the strong format's key derivation, up to seconds):
// true when the user has given up the file in hand. The step then raises Abandoned, having written nothing.
using GiveUpCheck = std::function<bool()>;
struct Abandoned
{
};

// How the cost of a key derivation is chosen when enciphering (the strong format only).
struct StrongCost
{
    std::uint32_t ops = 3; // 1..16
    std::uint32_t memoryMiB = 256; // 8..1024
};

// What an encoder is told besides the key; each format reads what concerns it (the legacy one, nothing).
struct EncoderOptions
{
    StrongCost cost;
    GiveUpCheck giveUp; // when given, asked during the key derivation (Begin then raises Abandoned)
};

class Encoder
{
public:
    virtual ~Encoder() = default;
    // Why this file cannot be carried (its name, mostly), before anything is written; empty when it can.
    virtual std::string WhyNot(const FileFacts& facts) const = 0;
    // Everything before the body. Raises platform::FileError from the sink.
    virtual void Begin(const FileFacts& facts, Sink& out) = 0;
    // Body bytes in order; data may be changed in place. Every call but the last passes a multiple of
    // BodyUnit bytes.
    virtual void Write(std::uint8_t* data, std::size_t count, Sink& out) = 0;
    virtual void End(Sink& out) = 0;
    // The stream is given up (an error, a stop): waits for anything still being written to the sink, so the
    // sink may go. Safe to call at any time, and again.
    virtual void Cancel() { }
};

enum class HeaderStatus {
    Ok,
    WrongKey, // enciphered under another password (or its header was changed: the two cannot be told apart)
    Damaged, // a header this program cannot read: reason says why
};

class Decoder
{
public:
    virtual ~Decoder() = default;
    // Reads the header (from the file's first byte). fileSize is the enciphered file's size.
    virtual HeaderStatus Begin(Source& in, std::int64_t fileSize, std::string& reason) = 0;
    // After Begin: the name (decoded as the format says), the plain size, and, when CarriesTimes(), the
    // modification time and permission bits.
    virtual const FileFacts& Facts() const = 0;
    virtual bool CarriesTimes() const = 0;
    // The next plain bytes (at most capacity, a multiple of BodyUnit); 0 at the end. Raises Damaged.
    virtual std::size_t Read(Source& in, std::uint8_t* out, std::size_t capacity) = 0;
};

// Body bytes move in multiples of this (the legacy cipher restarts its key stream every 4096 bytes; the
// strong format's chunks are 65536 bytes).
constexpr std::size_t BodyUnit = 65536;

// Bytes that tell the formats apart: the strong format's magic is this long.
constexpr std::size_t SniffSize = 8;
// The format whose signature the first bytes carry; the legacy format, which has none, otherwise.
Kind Sniff(const std::uint8_t* first, std::size_t count);
// The format's name as the user reads it ("legacy", "strong").
const char* NameOf(Kind kind);
// The format of that name; nothing for a name no format has.
std::optional<Kind> KindNamed(std::string_view name);
// Every format, in the table's order (the legacy one first).
std::vector<Kind> Kinds();

// key: the password in hand (it also keeps the strong format's derived keys for as long as it lives).
std::unique_ptr<Encoder> NewEncoder(Kind kind, KeyRing& key, const EncoderOptions& options);
// giveUp, when given, is asked during the key derivation (Begin then raises Abandoned).
std::unique_ptr<Decoder> NewDecoder(Kind kind, KeyRing& key, GiveUpCheck giveUp = {});

} // namespace format
} // namespace quillock

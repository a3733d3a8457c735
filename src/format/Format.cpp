#include "format/Format.h"

#include "format/StrongFormat.h"

#include <cstring>
#include <stdexcept>

namespace quillock::format {

std::unique_ptr<Encoder> NewLegacyEncoder(KeyRing& key, const EncoderOptions& options);
std::unique_ptr<Decoder> NewLegacyDecoder(KeyRing& key, GiveUpCheck giveUp);
std::unique_ptr<Encoder> NewStrongEncoder(KeyRing& key, const EncoderOptions& options);
std::unique_ptr<Decoder> NewStrongDecoder(KeyRing& key, GiveUpCheck giveUp);

namespace {

// Every format, once: a reader is picked by the signature its file opens with. A format without a signature
// is the one chosen when no signature matches (the legacy header is enciphered noise); there is one such.
// Each encoder reads from EncoderOptions what concerns it: the strong one its cost and give-up check, the
// legacy one nothing.
struct Entry
{
    Kind kind;
    const char* name;
    const std::uint8_t* signature; // SniffSize bytes, or none
    std::unique_ptr<Encoder> (*newEncoder)(KeyRing& key, const EncoderOptions& options);
    std::unique_ptr<Decoder> (*newDecoder)(KeyRing& key, GiveUpCheck giveUp);
};

static_assert(sizeof strong::Magic == SniffSize, "the strong format's magic is what Sniff reads");

constexpr Entry Formats[] = {
    { Kind::Legacy, "legacy", nullptr, NewLegacyEncoder, NewLegacyDecoder },
    { Kind::Strong, "strong", strong::Magic, NewStrongEncoder, NewStrongDecoder },
};

constexpr int WithoutSignature()
{
    int n = 0;
    for (const Entry& e : Formats)
        n += e.signature == nullptr;
    return n;
}
static_assert(WithoutSignature() == 1, "Sniff needs exactly one format to fall back on");

const Entry& EntryOf(Kind kind)
{
    for (const Entry& e : Formats) {
        if (e.kind == kind)
            return e;
    }
    throw std::logic_error("a format kind without its entry");
}

} // namespace

Kind Sniff(const std::uint8_t* first, std::size_t count)
{
    const Entry* fallback = nullptr;
    for (const Entry& e : Formats) {
        if (!e.signature)
            fallback = &e;
        else if (count >= SniffSize && std::memcmp(first, e.signature, SniffSize) == 0)
            return e.kind;
    }
    return fallback->kind;
}

const char* NameOf(Kind kind)
{
    return EntryOf(kind).name;
}

std::optional<Kind> KindNamed(std::string_view name)
{
    for (const Entry& e : Formats)
        if (name == e.name)
            return e.kind;
    return std::nullopt;
}

std::vector<Kind> Kinds()
{
    std::vector<Kind> kinds;
    for (const Entry& e : Formats)
        kinds.push_back(e.kind);
    return kinds;
}

std::unique_ptr<Encoder> NewEncoder(Kind kind, KeyRing& key, const EncoderOptions& options)
{
    return EntryOf(kind).newEncoder(key, options);
}

std::unique_ptr<Decoder> NewDecoder(Kind kind, KeyRing& key, GiveUpCheck giveUp)
{
    return EntryOf(kind).newDecoder(key, std::move(giveUp));
}

} // namespace quillock::format

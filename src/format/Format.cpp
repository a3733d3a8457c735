#include "format/Format.h"

#include "format/StrongFormat.h"

#include <cstring>

namespace quillock::format {

std::unique_ptr<Encoder> NewLegacyEncoder(ByteCipher& key);
std::unique_ptr<Decoder> NewLegacyDecoder(ByteCipher& key);
std::unique_ptr<Encoder> NewStrongEncoder(ByteCipher& key, const StrongCost& cost, GiveUpCheck giveUp);
std::unique_ptr<Decoder> NewStrongDecoder(ByteCipher& key, GiveUpCheck giveUp);

Kind Sniff(const std::uint8_t* first, std::size_t count)
{
    // A legacy file is recognised by the strong magic's absence: its header is enciphered noise.
    return count >= SniffSize && std::memcmp(first, strong::Magic, SniffSize) == 0 ? Kind::Strong : Kind::Legacy;
}

std::unique_ptr<Encoder> NewEncoder(Kind kind, ByteCipher& key, const StrongCost& cost, GiveUpCheck giveUp)
{
    return kind == Kind::Strong ? NewStrongEncoder(key, cost, std::move(giveUp)) : NewLegacyEncoder(key);
}

std::unique_ptr<Decoder> NewDecoder(Kind kind, ByteCipher& key, GiveUpCheck giveUp)
{
    return kind == Kind::Strong ? NewStrongDecoder(key, std::move(giveUp)) : NewLegacyDecoder(key);
}

} // namespace quillock::format

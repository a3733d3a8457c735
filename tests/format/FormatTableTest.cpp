// The formats' table: a reader picked by the signature its file opens with, and each kind's encoder and
// decoder, driven in memory with a key ring of their own.
#include "format/Format.h"

#include "format/StrongFormat.h"
#include "primitives/KeyRing.h"
#include "support/MemoryStream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillock;
namespace strong = quillock::format::strong;

namespace {

// The second figure is in MiB while the header stores KiB, so this cost reads back as 1 and 8 *
// 1024 = 8192.
const format::StrongCost LowCost { 1, 8 }; // the lowest cost keeps the tests quick

// Runs one encoder through Begin, Write and End in that order and returns everything it wrote. The
// content is taken by value because Write gets a mutable pointer to it, so the caller's string
// stays intact for comparing later.
std::string Encode(format::Kind kind, KeyRing& key, const format::EncoderOptions& options, std::string content)
{
    format::FileFacts facts;
    facts.name = "notes.txt";
    // The size is announced before any content is written, so it has to equal the bytes passed to
    // Write below.
    facts.size = std::int64_t(content.size());
    test::MemoryStream out;
    auto encoder = format::NewEncoder(kind, key, options);
    EXPECT_EQ(encoder->WhyNot(facts), "");
    encoder->Begin(facts, out);
    encoder->Write(reinterpret_cast<std::uint8_t*>(content.data()), content.size(), out);
    encoder->End(out);
    return out.bytes;
}

// The content back, or "" with the header's status when it does not open.
std::string Decode(const std::string& file, KeyRing& key, format::HeaderStatus& status)
{
    test::MemoryStream in;
    in.bytes = file;
    // The kind comes from the file's own first bytes, not from the caller, so each round trip
    // exercises the signature as well.
    const auto kind = format::Sniff(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    auto decoder = format::NewDecoder(kind, key);
    std::string reason;
    status = decoder->Begin(in, std::int64_t(file.size()), reason);
    // An empty file would also give "", so a caller expecting a refusal has to look at the status
    // too.
    if (status != format::HeaderStatus::Ok)
        return std::string();
    EXPECT_EQ(decoder->Facts().name, "notes.txt");
    std::string back;
    std::vector<std::uint8_t> piece(format::BodyUnit);
    // A Read of 0 ends the content; a piece may come back partly filled, so only its first n bytes
    // are kept.
    while (const std::size_t n = decoder->Read(in, piece.data(), piece.size()))
        back.append(reinterpret_cast<const char*>(piece.data()), n);
    return back;
}

TEST(FormatTable, AReaderIsPickedByTheSignatureTheFileOpensWith)
{
    const std::string magic(reinterpret_cast<const char*>(strong::Magic), sizeof strong::Magic);
    std::string oneChanged = magic + "body";
    // Flips the lowest bit of the fourth byte, 'K' (0x4B) to 'J' (0x4A); the length stays ample,
    // so only the changed value can decide.
    oneChanged[3] ^= 1;
    struct Case
    {
        const char* what;
        std::string first;
        format::Kind kind;
    };
    // Legacy is the answer for whatever lacks the whole magic, even no bytes at all. The noise
    // holds a zero byte, so its length is given as 8; without it the string would end after three
    // bytes.
    const Case cases[] = {
        { "the strong magic", magic + "anything", format::Kind::Strong },
        { "the magic alone", magic, format::Kind::Strong },
        { "the magic cut short", magic.substr(0, 7), format::Kind::Legacy },
        { "the magic with a byte changed", oneChanged, format::Kind::Legacy },
        { "enciphered noise", std::string("\x12\xF0\x33\x00\x9A\x51\x4C\x4B", 8), format::Kind::Legacy },
        { "nothing", std::string(), format::Kind::Legacy },
    };
    for (const Case& c : cases)
        EXPECT_EQ(format::Sniff(reinterpret_cast<const std::uint8_t*>(c.first.data()), c.first.size()), c.kind)
            << c.what;
    // Each kind's name names it again; a name no format has names none.
    EXPECT_EQ(format::Kinds(), (std::vector<format::Kind> { format::Kind::Legacy, format::Kind::Strong }));
    for (const format::Kind kind : format::Kinds())
        EXPECT_EQ(format::KindNamed(format::NameOf(kind)), kind);
    EXPECT_STREQ(format::NameOf(format::Kind::Legacy), "legacy");
    EXPECT_STREQ(format::NameOf(format::Kind::Strong), "strong");
    // Names match exactly: a capital letter or a trailing space is enough to miss.
    for (const char* unknown : { "", "Strong", "age", "strong " })
        EXPECT_FALSE(format::KindNamed(unknown).has_value()) << unknown;
}

TEST(FormatTable, EachKindWritesItsOwnFormatAndReadsItBackUnderTheSameKeyOnly)
{
    // 70003 bytes do not fit one 65536-byte chunk, so the strong format needs a second one, and
    // the different tail shows that the last bytes came through.
    const std::string content = std::string(70000, 'p') + "end";
    for (const format::Kind kind : { format::Kind::Legacy, format::Kind::Strong }) {
        SCOPED_TRACE(format::NameOf(kind));
        KeyRing key;
        key.SetPassword("pässword");
        const std::string file = Encode(kind, key, { LowCost, {} }, content);
        EXPECT_EQ(format::Sniff(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), kind);
        EXPECT_EQ(file.find("ppppppppppppppppp"), std::string::npos) << "no plain run shows";
        format::HeaderStatus status;
        // A new ring holds nothing derived while enciphering, so the key must come from the
        // password and the file alone.
        KeyRing reader;
        reader.SetPassword("pässword");
        // Compared inside EXPECT_TRUE so that a failure does not print 70003 bytes.
        EXPECT_TRUE(Decode(file, reader, status) == content);
        KeyRing wrong;
        wrong.SetPassword("password");
        EXPECT_EQ(Decode(file, wrong, status), "");
        EXPECT_EQ(status, format::HeaderStatus::WrongKey);
    }
}

TEST(FormatTable, TheStrongEncoderTakesItsCostAndGiveUpFromTheOptions)
{
    // One ring, one run salt, two costs: each file carries its own cost and a key derived for it, so a reader
    // that holds neither derived key opens both.
    KeyRing key;
    key.SetPassword("pässword");
    const std::string cheap = Encode(format::Kind::Strong, key, { LowCost, {} }, "cheap");
    const std::string dear = Encode(format::Kind::Strong, key, { { 2, 16 }, {} }, "dear");
    // The salt starts at 20, after 8 bytes of magic, 4 of version and similar fields, and two
    // 4-byte costs.
    ASSERT_EQ(cheap.substr(20, strong::SaltBytes), dear.substr(20, strong::SaltBytes)) << "one salt per run";
    // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // otherwise spread ones over the higher bytes.
    auto le32 = [](const std::string& s, std::size_t at) {
        return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8
            | std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
    };
    EXPECT_EQ(le32(cheap, 12), 1u);
    EXPECT_EQ(le32(cheap, 16), 8u * 1024);
    EXPECT_EQ(le32(dear, 12), 2u);
    EXPECT_EQ(le32(dear, 16), 16u * 1024);
    for (const auto& [file, content] : { std::pair { cheap, "cheap" }, std::pair { dear, "dear" } }) {
        KeyRing reader;
        reader.SetPassword("pässword");
        format::HeaderStatus status;
        EXPECT_EQ(Decode(file, reader, status), content);
    }

    // A give-up asked during the derivation stops the file before anything is written.
    KeyRing fresh;
    // A ring of its own, since one that already held the key for this cost might have no
    // derivation left to interrupt.
    fresh.SetPassword("pässword");
    format::FileFacts facts;
    facts.name = "notes.txt";
    test::MemoryStream out;
    auto encoder = format::NewEncoder(format::Kind::Strong, fresh, { LowCost, [] { return true; } });
    EXPECT_THROW(encoder->Begin(facts, out), format::Abandoned);
    EXPECT_EQ(out.bytes, "");
}

} // namespace

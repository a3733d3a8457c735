// The strong format through the one-file transform and the runs, checked against libsodium's primitives
// used directly: round trips around the chunk edges, a known answer, every damaged region refused, wrong
// keys counted, both formats in one run.
#include "format/StrongFormat.h"

#include "transform/CipherSubsystem.h"
#include "format/Format.h"
#include "support/MemoryStream.h"
#include "support/ScriptedUi.h"
#include "support/StrongDamages.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quillock;
using namespace quillock::test;
namespace strong = quillock::format::strong;

namespace {

constexpr const char* Password = "s3cret pass";
const format::StrongCost LowCost { 1, 8 }; // the lowest cost keeps the tests quick

std::uint32_t Le32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}
std::string Le(std::uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

// The format written out with libsodium's primitives alone, from a given salt and file nonce: what a second
// implementation of the layout would produce.
std::string MakeByHand(const std::string& password, const std::string& salt, const std::string& nonce,
                       std::uint32_t ops, std::uint32_t memoryKiB, const std::string& name, std::int64_t seconds,
                       std::uint32_t nanoseconds, std::uint32_t mode, const std::string& content)
{
    unsigned char m[32], hk[32], pk[32];
    EXPECT_EQ(crypto_pwhash(m, 32, password.data(), password.size(),
                            reinterpret_cast<const unsigned char*>(salt.data()), ops, std::size_t(memoryKiB) * 1024,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    const std::string hkMessage = std::string("QLK1 header key") + nonce;
    const std::string pkMessage = std::string("QLK1 payload key") + nonce;
    crypto_generichash(hk, 32, reinterpret_cast<const unsigned char*>(hkMessage.data()), hkMessage.size(), m, 32);
    crypto_generichash(pk, 32, reinterpret_cast<const unsigned char*>(pkMessage.data()), pkMessage.size(), m, 32);
    std::string header = std::string("\x89QLK\r\n\x1a\n", 8) + '\x01' + '\x01' + std::string(2, '\0') + Le(ops, 4)
        + Le(memoryKiB, 4) + salt + nonce;
    unsigned char mac[32];
    crypto_generichash(mac, 32, reinterpret_cast<const unsigned char*>(header.data()), header.size(), hk, 32);
    header.append(reinterpret_cast<const char*>(mac), 32);

    const std::string stream = std::string(1, '\x01') + char(name.size()) + name + Le(std::uint64_t(seconds), 8)
        + Le(nanoseconds, 4) + Le(mode, 4) + Le(content.size(), 8) + content;
    std::string out = header;
    const std::size_t chunks = (stream.size() + 65535) / 65536;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::string plain = stream.substr(i * 65536, 65536);
        unsigned char n[12] = {};
        for (int b = 10, v = int(i); b >= 0 && v; --b, v >>= 8)
            n[b] = std::uint8_t(v & 0xFF);
        n[11] = i + 1 == chunks ? 1 : 0;
        std::string sealed(plain.size() + 16, '\0');
        unsigned long long length = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &length,
                                                  reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                                  nullptr, 0, nullptr, n, pk);
        out += sealed;
    }
    return out;
}

class StrongFormat : public ::testing::Test
{
protected:
    StrongFormat()
        : core(ui)
    {
        ui.password = Password;
        core.runs.SetDefaultFormat(format::Kind::Strong, LowCost);
    }
    bool Encipher(const std::string& path)
    {
        core.keys.SetPassword(Password);
        last = core.transform.Encipher(path, { SourceAfter::Removed, kind, LowCost });
        return last.ok();
    }
    bool Decipher(const std::string& path, bool keep = false, const char* password = Password)
    {
        core.keys.SetPassword(password);
        last = core.transform.Decipher(path, { keep ? SourceAfter::Kept : SourceAfter::Removed });
        return last.ok();
    }
    // Enciphers content under name and returns the enciphered file's bytes (the file is left in place).
    std::string Made(const std::string& name, const std::string& content)
    {
        WriteFile(dir / name, content);
        EXPECT_TRUE(Encipher(dir / name));
        return ReadFile(last.outputPath);
    }

    TempDir dir;
    ScriptedUi ui;
    CipherSubsystem core;
    TransformResult last; // the latest Encipher's or Decipher's
    format::Kind kind = format::Kind::Strong; // the format Encipher writes
};

TEST_F(StrongFormat, RoundTripsAroundTheChunkEdges)
{
    const std::string name = "Sea.jpg";
    const std::size_t record = strong::RecordFixedBytes + name.size();
    const std::size_t sizes[] = { 0,
                                  1,
                                  65536 - record - 1,
                                  65536 - record,
                                  65536 - record + 1,
                                  3 * 65536 + 5,
                                  32 * 65536 - record, // exactly one batch of chunks
                                  32 * 65536 - record + 1,
                                  33 * 65536 + 77 };
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string content = PatternBytes(size, std::uint32_t(size));
        WriteFile(dir / name, content);
        chmod((dir / name).c_str(), 0640);
        timespec t[2] = { { 1000, 0 }, { 1700000000, 123456789 } };
        utimensat(AT_FDCWD, (dir / name).c_str(), t, 0);
        ASSERT_TRUE(Encipher(dir / name));
        const std::string enciphered = ReadFile(dir / "Sea.QLP");
        const std::size_t stream = record + size;
        const std::size_t chunks = (stream + 65535) / 65536;
        EXPECT_EQ(enciphered.size(), strong::HeaderBytes + stream + 16 * chunks);
        EXPECT_EQ(enciphered.substr(0, 8), std::string("\x89QLK\r\n\x1a\n", 8));
        EXPECT_FALSE(Exists(dir / name));

        ASSERT_TRUE(Decipher(dir / "Sea.QLP"));
        EXPECT_EQ(ReadFile(dir / name), content);
        struct stat st
        {
        };
        stat((dir / name).c_str(), &st);
        EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_FALSE(Exists(dir / "Sea.QLP"));
        unlink((dir / name).c_str());
    }
    EXPECT_TRUE(ui.problems.empty());
}

TEST_F(StrongFormat, NamesThatAreNotUtf8TravelExactly)
{
    for (const std::string name : { std::string("caf\xE9.txt"), std::string(140, '\xE9') }) {
        WriteFile(dir / name, "latin-1 named");
        ASSERT_TRUE(Encipher(dir / name));
        ASSERT_TRUE(Decipher(last.outputPath));
        EXPECT_EQ(ReadFile(dir / name), "latin-1 named");
        unlink((dir / name).c_str());
    }
}

TEST_F(StrongFormat, MatchesTheLayoutBuiltFromThePrimitives)
{
    // What the program writes reads back with the primitives alone...
    const std::string content = PatternBytes(70000);
    const std::string made = Made("doc.txt", content);
    const std::string salt = made.substr(20, 16), nonce = made.substr(36, 32);
    EXPECT_EQ(Le32(made, 12), LowCost.ops);
    EXPECT_EQ(Le32(made, 16), LowCost.memoryMiB * 1024);
    struct stat st
    {
    };
    ASSERT_EQ(stat((dir / "doc.QLD").c_str(), &st), 0);
    const std::string byHand
        = MakeByHand(Password, salt, nonce, LowCost.ops, LowCost.memoryMiB * 1024, "doc.txt", st.st_mtim.tv_sec,
                     std::uint32_t(st.st_mtim.tv_nsec), st.st_mode & 0777, content);
    // ... byte for byte, since the layout leaves nothing to chance once the salt and nonce are known.
    ASSERT_EQ(made.size(), byHand.size());
    EXPECT_EQ(made.substr(0, 100), byHand.substr(0, 100)) << "header and its MAC";
    EXPECT_TRUE(made == byHand) << "the sealed chunks";

    // ... and the known answer (docs/strong-format.md): password "s3cret pass", salt 16 x 0x11, file nonce
    // 32 x 0x22, cost 1 / 8192 KiB, "known.txt", 1700000000.000000005 s, mode 0600, "known answer\n".
    const std::string knownHex = "89514c4b0d0a1a0a010100000100000000200000111111111111111111111111111111112222222222"
                                 "222222222222222222222222222222222222222222222222222222f60b0a4bf6e6d596125853d3d5f3"
                                 "5ae31356886b10259d036c08e482fcd6f0bf386859769c02ab200e25172bae682ee9870fe72a7fe020"
                                 "8fc8f7ca083facfe25971a0921ee2bf1edfd16a0b0b4b2367e8e13ec4fb97113cd82b887319a23b208";
    std::string known;
    for (std::size_t i = 0; i < knownHex.size(); i += 2)
        known += char(std::stoi(knownHex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(MakeByHand(Password, std::string(16, '\x11'), std::string(32, '\x22'), 1, 8192, "known.txt", 1700000000,
                         5, 0600, "known answer\n"),
              known)
        << "the primitives give the known answer";
    WriteFile(dir / "known.QLD", known);
    ASSERT_TRUE(Decipher(dir / "known.QLD"));
    EXPECT_EQ(ReadFile(dir / "known.txt"), "known answer\n");
    struct stat kst
    {
    };
    ASSERT_EQ(stat((dir / "known.txt").c_str(), &kst), 0);
    EXPECT_EQ(kst.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(kst.st_mtim.tv_nsec, 5);
    EXPECT_EQ(kst.st_mode & 0777, 0600u);
}

TEST_F(StrongFormat, AStoredModeIsLimitedByTheUsersMaskAndNeverSetsIds)
{
    struct Case
    {
        std::uint32_t stored;
        mode_t mask;
        unsigned restored;
    };
    const Case cases[] = {
        { 07777, 022, 0755 }, // set-id and sticky bits never come back
        { 07777, 077, 0700 },
        { 0666, 027, 0640 },
        { 0604, 0, 0604 }, // nothing is added either
    };
    const mode_t before = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SCOPED_TRACE(c.mask);
        umask(c.mask);
        EXPECT_EQ(platform::CreationMask(), unsigned(c.mask));
        EXPECT_EQ(umask(c.mask), c.mask) << "reading the mask left it as it was";
        WriteFile(dir / "moded.QLD",
                  MakeByHand(Password, std::string(16, '\x11'), std::string(32, '\x22'), 1, 8192, "moded.txt",
                             1700000000, 0, c.stored, "moded\n"));
        ASSERT_TRUE(Decipher(dir / "moded.QLD"));
        struct stat st
        {
        };
        ASSERT_EQ(stat((dir / "moded.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.restored);
        unlink((dir / "moded.txt").c_str());
    }
    umask(before);
}

TEST_F(StrongFormat, EveryDamagedRegionIsRefusedAndTheFileKept)
{
    const std::string good = Made("big.bin", PatternBytes(StrongDamageContentBytes));
    for (const StrongDamage& c : StrongDamages()) {
        SCOPED_TRACE(c.what);
        ui.problems.clear();
        const std::string damaged = c.damage(good);
        WriteFile(dir / "big.QLD", damaged);
        EXPECT_FALSE(Decipher(dir / "big.QLD"));
        EXPECT_EQ(ReadFile(dir / "big.QLD"), damaged) << "the enciphered file is kept as it is";
        EXPECT_EQ(Names(dir.path()), (std::set<std::string> { "big.QLD" })) << "nothing restored";
        if (c.wrongKey) {
            EXPECT_EQ(last.outcome, TransformResult::Outcome::WrongKey);
            EXPECT_TRUE(ui.problems.empty());
        } else {
            ASSERT_EQ(ui.problems.size(), 1u);
            EXPECT_NE(ui.problems[0].reason.find("damaged"), std::string::npos) << ui.problems[0].reason;
        }
        // The viewer shows nothing of it either.
        ui.problems.clear();
        core.keys.SetPassword(Password);
        const PlainInMemory memory = core.transform.DecipherToMemory(dir / "big.QLD");
        EXPECT_FALSE(memory.result.ok());
        EXPECT_EQ(memory.size, 0u);
    }
}

TEST_F(StrongFormat, WrongKeysAreCountedAndBothFormatsMeetInOneRun)
{
    WriteFile(dir / "strong.txt", "strong");
    ASSERT_TRUE(Encipher(dir / "strong.txt"));
    kind = format::Kind::Legacy;
    WriteFile(dir / "legacy.txt", "legacy");
    ASSERT_TRUE(Encipher(dir / "legacy.txt"));
    WriteFile(dir / "other.txt", "other");
    core.keys.SetPassword("another password");
    ASSERT_TRUE(
        core.transform.Encipher(dir / "other.txt", { SourceAfter::Removed, format::Kind::Strong, LowCost }).ok());

    RunOutcome run = core.runs.DecryptAll({ dir / "strong.QLD", dir / "legacy.QLD", dir / "other.QLD" });
    EXPECT_EQ(run.succeeded, 2);
    EXPECT_EQ(run.wrongKeys, 1);
    EXPECT_EQ(ui.infos.back(), "2 files decrypted, 1 files with wrong key.");
    EXPECT_EQ(ReadFile(dir / "strong.txt"), "strong");
    EXPECT_EQ(ReadFile(dir / "legacy.txt"), "legacy");
    EXPECT_TRUE(Exists(dir / "other.QLD"));
}

TEST_F(StrongFormat, TheViewerReadsStrongPicturesAndARunDerivesItsKeyOnce)
{
    const std::string picture = PatternBytes(200000);
    WriteFile(dir / "a.png", picture);
    WriteFile(dir / "b.png", picture);
    RunOutcome run = core.runs.EncryptAll({ dir / "a.png", dir / "b.png" });
    ASSERT_EQ(run.succeeded, 2);
    const std::string a = ReadFile(dir / "a.QLP"), b = ReadFile(dir / "b.QLP");
    EXPECT_EQ(a.substr(20, 16), b.substr(20, 16)) << "one salt for the run";
    EXPECT_NE(a.substr(36, 32), b.substr(36, 32)) << "a nonce of its own for each file";

    core.keys.SetPassword(Password);
    const PlainInMemory memory = core.transform.DecipherToMemory(dir / "a.QLP");
    ASSERT_TRUE(memory.result.ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.plain.Data()), memory.size), picture);
    EXPECT_TRUE(Exists(dir / "a.QLP"));
}

} // namespace

// Writes reach the file in pieces of at most 64 KiB that end on its multiples of 64 KiB, the pattern of the
// legacy format: the page cache takes its pages in each write's size, and pages of megabytes made the run
// time vary threefold. The pieces still make the file that decodes to the input, and a fault in a later
// batch is found in its turn.
TEST_F(StrongFormat, WritesEndOnTheFilesMultiplesOf64KiBAndReadsBackBatchByBatch)
{
    core.keys.SetPassword(Password);
    // Three batches and a part, handed over in the transform's pieces.
    const std::string content = PatternBytes(3 * 64 * strong::ChunkBytes + 12345, 7);
    format::FileFacts facts;
    facts.name = "Big.bin";
    facts.size = std::int64_t(content.size());
    test::MemoryStream out;
    {
        auto encoder = format::NewEncoder(format::Kind::Strong, core.keys, { LowCost, {} });
        encoder->Begin(facts, out);
        std::vector<std::uint8_t> piece(strong::ChunkBytes);
        for (std::size_t at = 0; at < content.size(); at += piece.size()) {
            const std::size_t n = std::min(piece.size(), content.size() - at);
            std::memcpy(piece.data(), content.data() + at, n);
            encoder->Write(piece.data(), n, out);
        }
        encoder->End(out);
    }
    ASSERT_GT(out.ends.size(), 2u);
    EXPECT_EQ(out.ends.front(), strong::HeaderBytes) << "the header alone, first";
    // Only the piece that ends a batch of chunks (4 MiB and their tags) may end off the grid: the rest of
    // the batch waits in the sink's last page for the next.
    std::size_t offGrid = 0;
    for (std::size_t i = 1; i < out.ends.size(); ++i) {
        EXPECT_LE(out.ends[i] - out.ends[i - 1], 65536u) << "write " << i;
        offGrid += out.ends[i] % 65536 != 0;
    }
    EXPECT_LE(offGrid, 4u) << "one for each of the three full batches and one for the end";

    // Read back whole, and with a chunk of the third batch changed, or the file cut inside that batch: the
    // decoder opens a batch ahead, yet hands out every byte before the fault and then names it.
    const std::size_t record = strong::RecordFixedBytes + facts.name.size();
    const std::size_t sealedChunk = strong::ChunkBytes + strong::TagBytes;
    const std::size_t faulty = 2 * 64 + 3;
    struct Case
    {
        const char* what;
        std::size_t changeAt; // 0: nothing changed
        std::size_t cutTo; // 0: not cut
        const char* reason;
    };
    const Case cases[] = {
        { "whole", 0, 0, nullptr },
        { "changed", strong::HeaderBytes + faulty * sealedChunk + 7, 0, "chunk 131 was changed, moved or cut" },
        { "cut", 0, strong::HeaderBytes + faulty * sealedChunk, "it is cut short" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MemoryStream in;
        in.bytes = out.bytes;
        if (c.changeAt)
            in.bytes[c.changeAt] ^= 1;
        if (c.cutTo)
            in.bytes.resize(c.cutTo);
        auto decoder = format::NewDecoder(format::Kind::Strong, core.keys);
        std::string reason;
        ASSERT_EQ(decoder->Begin(in, std::int64_t(out.bytes.size()), reason), format::HeaderStatus::Ok) << reason;
        std::string back, error;
        std::vector<std::uint8_t> piece(strong::ChunkBytes);
        try {
            while (const std::size_t n = decoder->Read(in, piece.data(), piece.size()))
                back.append(reinterpret_cast<const char*>(piece.data()), n);
        } catch (const format::Damaged& damaged) {
            error = damaged.what();
        }
        if (!c.reason) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(back == content);
            continue;
        }
        EXPECT_EQ(error, c.reason);
        // The first two batches, in the whole pieces that were handed out before the Read that met the fault.
        const std::size_t before = (2 * 64 * strong::ChunkBytes - record) / piece.size() * piece.size();
        ASSERT_EQ(back.size(), before);
        EXPECT_TRUE(back == content.substr(0, before));
    }
}

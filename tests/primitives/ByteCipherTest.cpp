/*
 * Checks the byte cipher against values worked out by hand, then against itself. A key gives a
 * seed K, the sum of its bytes modulo 255. K starts a counter that falls by one per byte while the
 * position in the key moves on by one and wraps at its end. An even counter is added and an odd
 * one subtracted, together with the key byte, modulo 256. Tests set a key, fill the work buffer,
 * encipher a count and compare. The later ones cover chunked runs, ciphers set from a key ring,
 * key storage and the bytes made from a password.
 */
#include "primitives/ByteCipher.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace quillock;

namespace {

// Takes ints so that values above 127 can be listed without a cast for each; the string's length
// is the number of values, zeros included.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// The worked key-stream sequences: for a zero buffer, byte i becomes key[p_i] + o_i.
struct StreamCase
{
    // The key's byte sum modulo 255, for example 86 + 86 + 86 = 258, which gives 3.
    int seed;
    std::string key;
    // The signed counter value added to each byte. With K = 3 the counter runs 2, 1, 3, 2, 1, 3
    // (it returns to K instead of reaching 0), so the offsets are +2, -1, -3 and again.
    std::vector<int> offsets;
    // Counted from 1, so the test subtracts 1 before it indexes the key.
    std::vector<int> positions;
};

class KeyStreamTable : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(KeyStreamTable, FirstEightBytesFollowTheWorkedSequence)
{
    const auto& c = GetParam();
    ByteCipher cipher;
    cipher.SetKey(c.key);
    // SetKey alone already leaves a usable seed, as the other tests rely on; computing it once
    // more must give the same value.
    cipher.ComputeKeySeed();
    ASSERT_EQ(cipher.KeySeed(), c.seed);
    // Over zero bytes the output is the key stream itself, so it can be compared with the table
    // directly.
    std::fill_n(cipher.WorkBuffer(), 8, 0);
    cipher.EncipherBuffer(8);
    for (int i = 0; i < 8; ++i) {
        // The cast to an unsigned byte keeps key bytes such as 128 from turning negative where
        // char is signed.
        const int d = std::uint8_t(c.key[std::size_t(c.positions[std::size_t(i)] - 1)]);
        EXPECT_EQ(cipher.WorkBuffer()[i], std::uint8_t((d + c.offsets[std::size_t(i)]) & 0xFF)) << "byte " << i;
    }
}

// The four seeds reach the different counter paths: K = 3 and K = 2 cycle, K = 1 stands at 1 for
// good, and K = 0 starts at -1 and falls without returning.
INSTANTIATE_TEST_SUITE_P(
    Worked, KeyStreamTable,
    ::testing::Values(
        // sum 258 -> K 3, L 3
        StreamCase { 3, Bytes({ 86, 86, 86 }), { 2, -1, -3, 2, -1, -3, 2, -1 }, { 1, 2, 3, 1, 2, 3, 1, 2 } },
        // sum 257 -> K 2, L 5
        StreamCase { 2, Bytes({ 51, 51, 51, 52, 52 }), { -1, 2, -1, 2, -1, 2, -1, 2 }, { 1, 2, 3, 4, 5, 1, 2, 3 } },
        // sum 256 -> K 1, L 2
        StreamCase { 1, Bytes({ 128, 128 }), { -1, -1, -1, -1, -1, -1, -1, -1 }, { 1, 2, 1, 2, 1, 2, 1, 2 } },
        // sum 510 -> K 0, L 4
        StreamCase { 0, Bytes({ 127, 127, 128, 128 }), { 1, -2, 3, -4, 5, -6, 7, -8 }, { 1, 2, 3, 4, 1, 2, 3, 4 } }));

TEST(ByteCipher, ByteArithmeticExamples)
{
    ByteCipher cipher;
    // K = 3: the first byte has offset +2.
    cipher.SetKey(Bytes({ 10, 124, 124 }));
    // 250 + 10 + 2 = 262, which wraps to 6; deciphering subtracts the same 12 and wraps back to
    // 250.
    cipher.WorkBuffer()[0] = 250;
    cipher.EncipherBuffer(1);
    EXPECT_EQ(cipher.WorkBuffer()[0], 6);
    cipher.DecipherBuffer(1);
    EXPECT_EQ(cipher.WorkBuffer()[0], 250);

    // K = 100: the first counter is 99, odd, so the offset is -99.
    cipher.SetKey(Bytes({ 65, 35 }));
    // 2 + 65 - 99 = -32, which wraps upward to 224.
    cipher.WorkBuffer()[0] = 2;
    cipher.EncipherBuffer(1);
    EXPECT_EQ(cipher.WorkBuffer()[0], 224);
}

// With K = 0 the counter goes -1, -2, -3 and never meets the 0 that would reset it. Subtracting an
// odd negative counter adds, so byte i gets +i when i is odd and -i when it is even: byte 2 is 200
// - 2 = 198, byte 3 is 110 + 3 = 113.
TEST(ByteCipher, SeedZeroCounterKeepsFallingForAWholeRun)
{
    ByteCipher cipher;
    const std::string key = Bytes({ 200, 200, 110 }); // sum 510
    cipher.SetKey(key);
    ASSERT_EQ(cipher.KeySeed(), 0);
    std::fill_n(cipher.WorkBuffer(), WorkBufferSize, 0);
    cipher.EncipherBuffer(WorkBufferSize);
    for (int i = 1; i <= WorkBufferSize; ++i) {
        const int d = std::uint8_t(key[std::size_t((i - 1) % 3)]);
        const int o = (i % 2) ? i : -i;
        ASSERT_EQ(cipher.WorkBuffer()[i - 1], std::uint8_t((d + o) & 0xFF)) << "byte " << i;
    }
}

TEST(ByteCipher, RoundTripsForAnyKeySeedAndCount)
{
    // A fixed seed and plain remainders instead of a library distribution give the same trials on
    // every platform, so a failing trial number can be run again.
    std::mt19937 rng(7);
    ByteCipher cipher;
    std::vector<std::uint8_t> plain(WorkBufferSize);
    for (int trial = 0; trial < 600; ++trial) {
        const int len = 1 + int(rng() % 255);
        std::string key(std::size_t(len), '\0');
        for (auto& c : key)
            c = char(rng());
        // Force every seed value to appear, 0 included.
        const int wantSeed = trial % 255;
        unsigned sum = 0;
        for (std::size_t i = 1; i < key.size(); ++i)
            sum += std::uint8_t(key[i]);
        // Chooses the first byte so that the whole key sums to wantSeed modulo 255. With wantSeed
        // 3 and a rest of 300: 300 % 255 = 45, (3 + 1020 - 45) % 255 = 213, and 213 + 300 = 513
        // leaves 3. The added multiple of 255 keeps the unsigned difference from wrapping at 2^32,
        // which would shift the result. A one-byte key stays random, except that wantSeed 0 makes
        // it a zero byte.
        if (len > 1 || wantSeed == 0)
            key[0] = char((wantSeed + 255 * 4 - sum % 255) % 255);
        cipher.SetKey(key);
        if (len > 1)
            ASSERT_EQ(cipher.KeySeed(), wantSeed);
        const int count = 1 + int(rng() % WorkBufferSize);
        for (auto& b : plain)
            b = std::uint8_t(rng());
        std::copy(plain.begin(), plain.end(), cipher.WorkBuffer());
        cipher.EncipherBuffer(count);
        cipher.DecipherBuffer(count);
        // Compares the whole buffer, not just count bytes, so a write past the count fails here
        // too.
        ASSERT_TRUE(std::equal(plain.begin(), plain.end(), cipher.WorkBuffer())) << "trial " << trial;
    }
}

// A count split over two calls does not give the stream of one long call. For "abc" K is 39: the
// first 'x' becomes 120 + 97 + 38 = 255, while the fifth byte of one call becomes 120 + 98 + 34 =
// 252. Code that cuts data into calls must therefore cut at the same places when deciphering.
TEST(ByteCipher, EveryCallRestartsTheKeyStream)
{
    ByteCipher one, two;
    one.SetKey("abc");
    two.SetKey("abc");
    std::fill_n(one.WorkBuffer(), 8, 'x');
    std::fill_n(two.WorkBuffer(), 8, 'x');
    one.EncipherBuffer(8);
    two.EncipherBuffer(4);
    std::copy_n(two.WorkBuffer() + 4, 4, two.WorkBuffer()); // encipher the second half as a call of its own
    two.EncipherBuffer(4);
    EXPECT_FALSE(std::equal(one.WorkBuffer() + 4, one.WorkBuffer() + 8, two.WorkBuffer()));
    EXPECT_TRUE(std::equal(one.WorkBuffer(), one.WorkBuffer() + 4, two.WorkBuffer()));
}

TEST(ByteCipher, CountsLimitWhatIsTouched)
{
    ByteCipher cipher;
    cipher.SetKey("secret");
    std::fill_n(cipher.WorkBuffer(), WorkBufferSize, 0x5A);
    // Zero and negative counts are accepted and change nothing.
    cipher.EncipherBuffer(0);
    cipher.EncipherBuffer(-3);
    EXPECT_TRUE(
        std::all_of(cipher.WorkBuffer(), cipher.WorkBuffer() + WorkBufferSize, [](auto b) { return b == 0x5A; }));
    cipher.EncipherBuffer(255);
    EXPECT_TRUE(
        std::all_of(cipher.WorkBuffer() + 255, cipher.WorkBuffer() + WorkBufferSize, [](auto b) { return b == 0x5A; }));
    EXPECT_FALSE(std::all_of(cipher.WorkBuffer(), cipher.WorkBuffer() + 255, [](auto b) { return b == 0x5A; }));
}

TEST(ByteCipher, ShorterKeyAfterLongOneUsesOnlyItsOwnBytes)
{
    ByteCipher reused, fresh;
    // The long key comes first so that a leftover length or key byte would show. Over 64 bytes the
    // five-byte key wraps twelve times, which would expose a wrap at the old length of 30.
    reused.SetKey(std::string(30, 'L'));
    reused.EmptyKey();
    EXPECT_FALSE(reused.HasKey());
    reused.SetKey("short");
    fresh.SetKey("short");
    std::fill_n(reused.WorkBuffer(), 64, 0);
    std::fill_n(fresh.WorkBuffer(), 64, 0);
    reused.EncipherBuffer(64);
    fresh.EncipherBuffer(64);
    EXPECT_TRUE(std::equal(fresh.WorkBuffer(), fresh.WorkBuffer() + 64, reused.WorkBuffer()));
}

TEST(ByteCipher, OneByteKeyUsesThatByteEverywhere)
{
    ByteCipher cipher;
    cipher.SetKey("A"); // K = 65: offsets cycle; the key byte never changes
    std::fill_n(cipher.WorkBuffer(), 200, 0);
    cipher.EncipherBuffer(200);
    for (int i = 0; i < 200; ++i) {
        // At i = 0 the counter is 64 and the byte 65 + 64 = 129; at i = 63 it is 1; at i = 64 the
        // difference is 0, so the counter is 65 and the byte 65 - 65 = 0.
        const int c = 64 - (i % 65) > 0 ? 64 - (i % 65) : 65; // counter runs 64..1, 65, 64..
        const int o = (c & 1) ? -c : c;
        ASSERT_EQ(cipher.WorkBuffer()[i], std::uint8_t((65 + o) & 0xFF)) << i;
    }
}

// EncipherRuns restarts the key stream at each multiple of WorkBufferSize. The 17 extra bytes make
// a short last chunk, so the loop takes four steps, the last with n = 17.
TEST(ByteCipher, ChunkedRunsEqualSeparateBufferCalls)
{
    ByteCipher cipher;
    cipher.SetKey("chunk key");
    std::string data(3 * WorkBufferSize + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 31);
    std::string chunked = data;
    cipher.EncipherRuns(reinterpret_cast<std::uint8_t*>(chunked.data()), chunked.size());
    for (std::size_t off = 0; off < data.size(); off += WorkBufferSize) {
        const int n = int(std::min<std::size_t>(WorkBufferSize, data.size() - off));
        std::copy_n(data.data() + off, n, cipher.WorkBuffer());
        cipher.EncipherBuffer(n);
        ASSERT_TRUE(std::equal(cipher.WorkBuffer(), cipher.WorkBuffer() + n,
                               reinterpret_cast<const std::uint8_t*>(chunked.data()) + off));
    }
    cipher.DecipherRuns(reinterpret_cast<std::uint8_t*>(chunked.data()), chunked.size());
    EXPECT_EQ(chunked, data);
}

// A cipher set from a key ring takes the stream the ring keeps for its key bytes: after any change of the
// ring's key it enciphers exactly as one built from the new bytes does, never with the old key's stream.
TEST(ByteCipher, ACipherSetFromAKeyRingFollowsEveryChangeOfItsKey)
{
    // Declared before the cases because one of them holds a reference to it.
    KeyRing other;
    other.SetPassword("another ring");
    struct Case
    {
        const char* how;
        // A std::function, since a plain function pointer could not hold the lambda that captures
        // the other ring.
        std::function<void(KeyRing&)> change;
    };
    const Case cases[] = {
        { "a password", [](KeyRing& r) { r.SetPassword("first words"); } },
        { "the same password again", [](KeyRing& r) { r.SetPassword("first words"); } },
        { "key bytes", [](KeyRing& r) { r.SetKey(Bytes({ 200, 1, 77 })); } },
        { "another ring's key", [&other](KeyRing& r) { r.CopyKeyOf(other); } },
        { "a longer password", [](KeyRing& r) { r.SetPassword("a much longer password than before"); } },
        { "emptied", [](KeyRing& r) { r.EmptyKey(); } },
        { "a password after emptying", [](KeyRing& r) { r.SetPassword("last words"); } },
    };
    // The ring and both ciphers live across the whole loop, and the cases run in their listed
    // order: each change meets the state left by the one before, which is how a stale stream would
    // be noticed.
    KeyRing ring;
    ByteCipher fromRing;
    ByteCipher fromBytes;
    std::string plain(WorkBufferSize, '\0');
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7 + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.change(ring);
        fromRing.SetKey(ring);
        // Going through the bare bytes gives this cipher no ring to take a stream from, so it
        // serves as the reference.
        fromBytes.SetKey(ring.KeyView());
        EXPECT_EQ(fromRing.KeyView(), ring.KeyView());
        EXPECT_EQ(fromRing.KeySeed(), fromBytes.KeySeed());
        std::string a = plain, b = plain;
        fromRing.EncipherRun(reinterpret_cast<std::uint8_t*>(a.data()), WorkBufferSize);
        fromBytes.EncipherRun(reinterpret_cast<std::uint8_t*>(b.data()), WorkBufferSize);
        EXPECT_EQ(a, b);
    }
}

TEST(ByteCipher, KeyStorage)
{
    ByteCipher cipher;
    EXPECT_FALSE(cipher.HasKey());
    // A key longer than 255 bytes is cut, not refused.
    cipher.SetKey(std::string(300, 'k'));
    EXPECT_EQ(cipher.KeyLength(), 255);
    cipher.SetKey("a|b\\c");
    EXPECT_EQ(cipher.KeyView(), "a|b\\c");
    cipher.EmptyKey();
    EXPECT_EQ(cipher.KeyLength(), 0);
    EXPECT_TRUE(std::all_of(cipher.KeyBytes(), cipher.KeyBytes() + KeyCapacity, [](auto b) { return b == 0; }));
}

TEST(ByteCipher, TextAndBufferCopyBytesUnchanged)
{
    ByteCipher cipher;
    std::fill_n(cipher.WorkBuffer(), 16, 'z');
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end.
    const std::string text("ab\0c", 4);
    cipher.TextToBuffer(text);
    // Reads two bytes more than were written: the 'z' bytes still there show that TextToBuffer
    // adds no terminator and clears nothing behind the text.
    EXPECT_EQ(cipher.BufferToText(6), std::string("ab\0czz", 6));
}

struct PasswordCase
{
    const char* utf8;
    std::string bytes;
};

TEST(KeyBytesFromPassword, Windows1252WhereItCanElseUtf8)
{
    // The euro case splits its literal because a hex escape would otherwise swallow the digit 5
    // that follows it.
    const PasswordCase cases[] = {
        { "plain ASCII|\\", "plain ASCII|\\" },
        { "caf\xC3\xA9", Bytes({ 'c', 'a', 'f', 0xE9 }) }, // é
        { "\xE2\x82\xAC"
          "5",
          Bytes({ 0x80, '5' }) }, // euro sign
        { "\xC5\x93\xC3\xBF", Bytes({ 0x9C, 0xFF }) }, // oe ligature, y diaeresis
        { "\xE2\x80\x9Cq\xE2\x80\x9D", Bytes({ 0x93, 'q', 0x94 }) }, // curly quotes
        { "\xCE\xA9mega", "\xCE\xA9mega" }, // Greek capital omega: not in the code page
        { "\xE6\x97\xA5", "\xE6\x97\xA5" }, // CJK
        { "\xC2\x81", "\xC2\x81" }, // an unassigned control stays UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyBytesFromPassword(c.utf8), c.bytes) << c.utf8;
}

} // namespace

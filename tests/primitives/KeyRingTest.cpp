/*
 * Checks the holder of a password and of what is made from it: the legacy key bytes, the derived
 * keys filed under a tag, and the run salt. A key goes in as a password or as bare bytes, derived
 * keys are added by tag, and whole rings are copied to and fro. The rule behind most tests is that
 * derived keys belong to one password: they are found, copied and merged only while it stays, and
 * changing or emptying the key drops them.
 */
#include "primitives/KeyRing.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillock;

namespace {

// A tag as the strong format makes it: the salt, then the cost (ops, memory).
std::vector<std::uint8_t> Tag(std::uint8_t salt, std::uint8_t ops, std::uint8_t memory)
{
    // Sixteen salt bytes and two four-byte numbers, lowest byte first, make 24 bytes. The cost is
    // part of the tag, so one salt at two costs gives two tags.
    std::vector<std::uint8_t> tag(16, salt);
    tag.insert(tag.end(), { ops, 0, 0, 0, memory, 0, 0, 0 });
    return tag;
}

bool Holds(const KeyRing& ring, const std::vector<std::uint8_t>& tag, const std::vector<std::uint8_t>& key)
{
    // The lookup returns a bare pointer without a length, or null when the tag is unknown; the
    // caller must pass a key no longer than the one that was kept.
    const std::uint8_t* found = ring.FindDerived(tag.data(), tag.size());
    return found && std::memcmp(found, key.data(), key.size()) == 0;
}

bool AllZero(const std::uint8_t* bytes, std::size_t count)
{
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

// Bytes set directly are cut at 255 and otherwise kept as they are, and emptying zeroes the full
// capacity, not just the bytes in use.
TEST(KeyRing, KeyStorage)
{
    KeyRing ring;
    EXPECT_FALSE(ring.HasKey());
    ring.SetKey(std::string(300, 'k'));
    EXPECT_EQ(ring.KeyLength(), 255);
    ring.SetKey("a|b\\c");
    EXPECT_EQ(ring.KeyView(), "a|b\\c");
    EXPECT_TRUE(ring.PasswordView().empty()) << "key bytes alone carry no password";
    ring.EmptyKey();
    EXPECT_EQ(ring.KeyLength(), 0);
    EXPECT_TRUE(AllZero(ring.KeyBytes(), KeyCapacity));
}

TEST(KeyRing, APasswordGivesTheLegacyKeyBytesAndKeepsItsOwnText)
{
    const std::string cases[] = {
        "plain ASCII|\\",
        "caf\xC3\xA9 \xE2\x82\xAC",        // Windows-1252 characters: one byte each
        "\xCE\xA9mega \xE6\x97\xA5",       // outside the code page: their UTF-8 bytes
        std::string(200, 'x') + "\xC3\xA9" + std::string(100, 'y'), // more key bytes than the legacy format holds
    };
    for (const std::string& password : cases) {
        KeyRing ring;
        ring.SetPassword(password);
        // The last sample gives 200 + 1 + 100 = 301 key bytes, of which the ring keeps 255: the
        // 200 'x', the one byte for é and 54 'y'. The password text itself is kept uncut.
        const std::string bytes = KeyBytesFromPassword(password);
        EXPECT_EQ(ring.KeyView(), bytes.substr(0, KeyCapacity)) << password;
        EXPECT_EQ(ring.PasswordView(), password) << "the strong format derives from the UTF-8 text";
    }
    // A shorter password after a longer one leaves none of the longer one's bytes behind.
    KeyRing ring;
    ring.SetPassword(std::string(40, 'L'));
    ring.SetPassword("ab");
    EXPECT_EQ(ring.KeyView(), "ab");
    EXPECT_TRUE(AllZero(ring.KeyBytes() + 2, KeyCapacity - 2));
}

TEST(KeyRing, DerivedKeysAreKeptPerSaltAndCostAndTheOldestGoFirst)
{
    KeyRing ring;
    ring.SetPassword("pässword");
    const auto cheap = Tag(1, 1, 8), dear = Tag(1, 3, 8), otherSalt = Tag(2, 1, 8);
    const std::vector<std::uint8_t> keyCheap(32, 0xC1), keyDear(32, 0xD2), keyOther(32, 0xE3);
    ring.KeepDerived(cheap.data(), cheap.size(), keyCheap.data(), keyCheap.size());
    // Asked before the dearer key is kept, so a lookup that compared only the 16 salt bytes would
    // wrongly return the cheap one.
    EXPECT_EQ(ring.FindDerived(dear.data(), dear.size()), nullptr) << "the same salt at another cost is another key";
    ring.KeepDerived(dear.data(), dear.size(), keyDear.data(), keyDear.size());
    ring.KeepDerived(otherSalt.data(), otherSalt.size(), keyOther.data(), keyOther.size());
    EXPECT_TRUE(Holds(ring, cheap, keyCheap));
    EXPECT_TRUE(Holds(ring, dear, keyDear));
    EXPECT_TRUE(Holds(ring, otherSalt, keyOther));
    // A tag is found only whole: its salt alone names nothing.
    EXPECT_EQ(ring.FindDerived(cheap.data(), 16), nullptr);

    // A run over files of many salts keeps the latest sixteen.
    for (std::uint8_t salt = 10; salt < 24; ++salt) {
        const auto tag = Tag(salt, 1, 8);
        ring.KeepDerived(tag.data(), tag.size(), keyOther.data(), keyOther.size());
    }
    EXPECT_EQ(ring.FindDerived(cheap.data(), cheap.size()), nullptr) << "the oldest went";
    EXPECT_TRUE(Holds(ring, dear, keyDear));
    const auto newest = Tag(23, 1, 8);
    EXPECT_TRUE(Holds(ring, newest, keyOther));
}

// Follows the round trip of a working copy: take the key with its derived keys, derive more, hand
// the new ones back. The match on the password is what keeps keys of one password out of a ring
// that holds another.
TEST(KeyRing, ACopyCarriesThePasswordAndDerivedKeysAndGivesBackOnlyThoseOfTheSamePassword)
{
    const std::uint8_t tagA[4] = { 1, 2, 3, 4 }, keyA[3] = { 7, 8, 9 };
    const std::uint8_t tagB[4] = { 5, 6, 7, 8 }, keyB[3] = { 10, 11, 12 };
    KeyRing held;
    held.SetPassword("pässword");
    held.KeepDerived(tagA, sizeof tagA, keyA, sizeof keyA);

    KeyRing copy;
    copy.CopyKeyOf(held);
    EXPECT_EQ(copy.PasswordView(), held.PasswordView());
    EXPECT_EQ(copy.KeyView(), held.KeyView());
    // Asserted before the comparison, which would otherwise read through a null pointer.
    ASSERT_NE(copy.FindDerived(tagA, sizeof tagA), nullptr);
    EXPECT_EQ(std::memcmp(copy.FindDerived(tagA, sizeof tagA), keyA, sizeof keyA), 0);
    EXPECT_NE(copy.PasswordView().data(), held.PasswordView().data()) << "a copy of its own, for another thread";

    // What the copy derives comes back; into a holder of another password, nothing does.
    copy.KeepDerived(tagB, sizeof tagB, keyB, sizeof keyB);
    // The copy holds both tags by now and the held ring already has the first, so the merge also
    // meets a tag that is there already.
    held.KeepDerivedOf(copy);
    ASSERT_NE(held.FindDerived(tagB, sizeof tagB), nullptr);
    EXPECT_EQ(std::memcmp(held.FindDerived(tagB, sizeof tagB), keyB, sizeof keyB), 0);
    KeyRing other;
    other.SetPassword("another");
    // Neither tag may arrive, not even the one the copy itself had been given by the held ring.
    other.KeepDerivedOf(copy);
    EXPECT_EQ(other.FindDerived(tagA, sizeof tagA), nullptr);
    EXPECT_EQ(other.FindDerived(tagB, sizeof tagB), nullptr);

    // Forgetting the copy leaves the held key as it was.
    copy.EmptyKey();
    EXPECT_EQ(held.PasswordView(), "pässword");
    EXPECT_NE(held.FindDerived(tagA, sizeof tagA), nullptr);

    // A key without a password (set as bytes) copies as such.
    KeyRing bytesOnly;
    bytesOnly.SetKey("abc");
    // The copy was emptied above, so it is filled again first; only then does copying a ring
    // without a password show that the old password and derived keys are dropped.
    copy.CopyKeyOf(held);
    copy.CopyKeyOf(bytesOnly);
    EXPECT_EQ(copy.KeyView(), "abc");
    EXPECT_TRUE(copy.PasswordView().empty());
    EXPECT_EQ(copy.FindDerived(tagA, sizeof tagA), nullptr);
}

TEST(KeyRing, ForgettingTheKeyForgetsEverythingMadeFromIt)
{
    const auto tag = Tag(1, 1, 8);
    const std::vector<std::uint8_t> derived(32, 0x77);
    struct Case
    {
        const char* how;
        // None of the lambdas captures anything, so a plain function pointer is enough.
        void (*forget)(KeyRing&);
    };
    const Case cases[] = {
        { "emptied", [](KeyRing& r) { r.EmptyKey(); } },
        { "another password", [](KeyRing& r) { r.SetPassword("other"); } },
        { "key bytes alone", [](KeyRing& r) { r.SetKey("other"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        KeyRing ring;
        ring.SetPassword("secret words");
        ring.KeepDerived(tag.data(), tag.size(), derived.data(), derived.size());
        // Copied out because the ring's own salt changes with the key and the old one is needed
        // for the comparison at the end.
        std::vector<std::uint8_t> salt(ring.RunSalt(), ring.RunSalt() + KeyRing::RunSaltSize);
        EXPECT_TRUE(std::equal(salt.begin(), salt.end(), ring.RunSalt())) << "one salt for as long as the password";
        c.forget(ring);
        EXPECT_EQ(ring.FindDerived(tag.data(), tag.size()), nullptr);
        // Compared with the old text instead of with an empty one, since the second case leaves a
        // new password in place.
        EXPECT_NE(ring.PasswordView(), "secret words");
        // The old key has 12 bytes and "other" has 5, so without clearing, 7 old bytes would
        // remain behind the new key.
        EXPECT_TRUE(AllZero(ring.KeyBytes() + ring.KeyLength(), std::size_t(KeyCapacity - ring.KeyLength())));
        EXPECT_FALSE(std::equal(salt.begin(), salt.end(), ring.RunSalt())) << "a new password draws a new salt";
    }
}

} // namespace

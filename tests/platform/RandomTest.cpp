#include "platform/Random.h"

#include <array>
#include <csignal>
#include <set>
#include <sodium.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Histogram = std::array<std::uint64_t, 256>;

// Whether every value from low to high was drawn about equally often. Each count of n uniform draws over
// `span` values is binomial with mean mu = n / span; the Chernoff bounds
//   P(X >= (1 + d) mu) <= exp(-d^2 mu / (2 + d)),   P(X <= (1 - d) mu) <= exp(-d^2 mu / 2)
// give each tail of each count a share of 1e-10, so a correct generator fails this check with a
// probability below 1e-10 whatever the sample. A byte taken modulo 253 draws 1, 2 and 3 (after the +1)
// twice as often as the rest, far outside these bounds at the sample sizes used here.
testing::AssertionResult EvenlySpread(const Histogram& counts, unsigned low, unsigned high)
{
    const unsigned span = high - low + 1;
    std::uint64_t n = 0;
    for (unsigned v = low; v <= high; ++v)
        n += counts[v];
    const double mu = double(n) / span;
    const double logBudget = std::log(2.0 * span / 1e-10);
    const double above = (logBudget + std::sqrt(logBudget * logBudget + 8 * mu * logBudget)) / (2 * mu);
    const double below = std::sqrt(2 * logBudget / mu);
    for (unsigned v = low; v <= high; ++v) {
        if (double(counts[v]) >= (1 + above) * mu || double(counts[v]) <= (1 - below) * mu)
            return testing::AssertionFailure()
                << "value " << v << " drawn " << counts[v] << " times; expected " << mu << " (between "
                << (1 - below) * mu << " and " << (1 + above) * mu << ")";
    }
    return testing::AssertionSuccess();
}

// Draws span * 10000 bytes in blocks of 4096 and of 200 by turns (short and long buffers are drawn
// differently) and counts every value.
Histogram DrawMany(std::uint8_t low, std::uint8_t high)
{
    const std::size_t total = (std::size_t(high) - low + 1) * 10000;
    Histogram counts {};
    std::vector<std::uint8_t> block(4096);
    for (std::size_t done = 0, turn = 0; done < total; ++turn) {
        const std::size_t n = std::min<std::size_t>(turn % 2 ? 200 : block.size(), total - done);
        platform::FillRandomRange(block.data(), n, low, high);
        for (std::size_t i = 0; i < n; ++i)
            ++counts[block[i]];
        done += n;
    }
    return counts;
}

TEST(FillRandomRange, StaysInTheRangeAndSpreadsEvenly)
{
    const std::pair<std::uint8_t, std::uint8_t> ranges[] = {
        { 1, 253 }, // the wipe pattern: 253 does not divide 256
        { 0, 255 }, // the whole byte: nothing to reject
        { 128, 255 }, // a power of two: nothing to reject
        { 127, 129 }, // 3 values: one byte in 256 rejected
        { 0, 128 }, // 129 values: nearly half the bytes rejected
        { 0, 1 }, // the lowest values
        { 7, 7 }, // a single value
        { 255, 255 }, // the highest value alone
    };
    for (const auto& [low, high] : ranges) {
        SCOPED_TRACE(std::to_string(low) + ".." + std::to_string(high));
        const Histogram counts = DrawMany(low, high);
        for (unsigned v = 0; v < 256; ++v)
            if (v < low || v > high)
                EXPECT_EQ(counts[v], 0u) << "value " << v << " is outside the range";
        EXPECT_TRUE(EvenlySpread(counts, low, high));
    }
}

TEST(FillRandomRange, TheSpreadCheckRejectsAModuloBias)
{
    // The same number of draws as the wipe range above, taken the naive way.
    Histogram counts {};
    std::vector<std::uint8_t> block(4096);
    for (std::size_t done = 0; done < 253 * 10000;) {
        const std::size_t n = std::min<std::size_t>(block.size(), 253 * 10000 - done);
        platform::FillRandomRange(block.data(), n, 0, 255);
        for (std::size_t i = 0; i < n; ++i)
            ++counts[1 + block[i] % 253];
        done += n;
    }
    EXPECT_FALSE(EvenlySpread(counts, 1, 253));
}

TEST(FillRandomRange, FillsExactlyTheCountGiven)
{
    constexpr std::size_t Guard = 64;
    constexpr std::uint8_t Untouched = 0xFF; // outside 1..253
    for (std::size_t count : { 0, 1, 4096, 5000 }) {
        SCOPED_TRACE(count);
        std::vector<std::uint8_t> buffer(count + 2 * Guard, Untouched);
        platform::FillRandomRange(buffer.data() + Guard, count, 1, 253);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= Guard && i < Guard + count;
            if (inside)
                ASSERT_TRUE(buffer[i] >= 1 && buffer[i] <= 253) << "byte " << i - Guard << ": " << int(buffer[i]);
            else
                ASSERT_EQ(buffer[i], Untouched) << "written outside the buffer at " << i;
        }
    }
    platform::FillRandomRange(nullptr, 0, 1, 253); // nothing to fill, nothing touched
}

TEST(FillRandomRange, EveryFillIsNew)
{
    // Two independent fills agree in about count / 253 places: 4096 bytes in 16 (200 or more: probability
    // below 1e-60), 200 bytes in 0.8 (20 or more: below 1e-20). A repeated stream agrees nearly everywhere.
    for (std::size_t count : { 200, 4096 }) {
        SCOPED_TRACE(count);
        std::vector<std::uint8_t> first(count), second(count);
        platform::FillRandomRange(first.data(), count, 1, 253);
        platform::FillRandomRange(second.data(), count, 1, 253);
        std::size_t same = 0;
        for (std::size_t i = 0; i < count; ++i)
            same += first[i] == second[i];
        EXPECT_LT(same, count == 200 ? 20u : 200u);
    }
}

TEST(RandomLetters, CapitalsOnlyOfTheLengthAsked)
{
    for (std::size_t count : { 0, 1, 26, 5000 }) {
        SCOPED_TRACE(count);
        const std::string letters = platform::RandomLetters(count);
        ASSERT_EQ(letters.size(), count);
        for (char c : letters)
            ASSERT_TRUE(c >= 'A' && c <= 'Z') << int(static_cast<unsigned char>(c));
    }
    EXPECT_NE(platform::RandomLetters(32), platform::RandomLetters(32));
}

TEST(RandomLetters, EveryLetterAboutEquallyOften)
{
    Histogram counts {};
    for (int i = 0; i < 100; ++i)
        for (char c : platform::RandomLetters(2600))
            ++counts[static_cast<unsigned char>(c)];
    for (unsigned v = 0; v < 256; ++v)
        if (v < 'A' || v > 'Z')
            ASSERT_EQ(counts[v], 0u) << "character " << v;
    // The lower bound also makes every letter appear.
    EXPECT_TRUE(EvenlySpread(counts, 'A', 'Z'));
}

// No two draws, of any length, on one thread or several, in a process or in its child after a fork, repeat each
// other. Two fair draws of 16 bytes agree with probability 2^-128; a state copied into a child, keys shared by
// threads or bytes handed out twice repeat every time.
std::string Draw(std::size_t count)
{
    std::string bytes(count, '\0');
    platform::FillRandom(bytes.data(), count);
    return bytes;
}

TEST(FillRandom, NoDrawRepeatsAnotherAcrossThreadsAndForks)
{
    std::set<std::string> seen;
    const auto add = [&seen](const std::string& draw) {
        for (std::size_t at = 0; at + 16 <= draw.size(); at += 16)
            EXPECT_TRUE(seen.insert(draw.substr(at, 16)).second) << "a piece came twice";
    };
    Draw(100); // the pool in use before the fork
    for (std::size_t count : { 16, 48, 4096, 16, 5000 })
        add(Draw(count));

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string drawn = Draw(64) + Draw(4096);
        _exit(write(pipeEnds[1], drawn.data(), drawn.size()) == ssize_t(drawn.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string fromChild;
    char buffer[8192];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        fromChild.append(buffer, std::size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(fromChild.size(), 64u + 4096u);
    add(Draw(64) + Draw(4096)); // the parent's next draws, which a copied pool would give the child too
    add(fromChild);

    std::string fromThreads[3];
    std::thread threads[3];
    for (int t = 0; t < 3; ++t)
        threads[t] = std::thread([&fromThreads, t] { fromThreads[t] = Draw(64) + Draw(4096); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& drawn : fromThreads)
        add(drawn);
}

// What a child drew, read from its end of a pipe until it ends; empty when it failed.
std::string FromChild(pid_t child, int readEnd)
{
    std::string drawn;
    char buffer[8192];
    for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) > 0;)
        drawn.append(buffer, std::size_t(n));
    close(readEnd);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return drawn;
}

TEST(FillRandom, AChildMadeByRawCloneDrawsBytesOfItsOwn)
{
    // clone(2) without CLONE_VM copies the process as fork does, but runs no fork handler: nothing in the
    // copy tells it that it is a child. Its draws, short and long, must still be its own.
    Draw(100); // the parent's bytes in use before the clone
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const long child = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0);
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string drawn = Draw(64) + Draw(4096);
        _exit(write(pipeEnds[1], drawn.data(), drawn.size()) == ssize_t(drawn.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    const std::string fromChild = FromChild(pid_t(child), pipeEnds[0]);
    ASSERT_EQ(fromChild.size(), 64u + 4096u);
    const std::string fromParent = Draw(64) + Draw(4096); // what a copied state would give the child too
    std::set<std::string> seen;
    std::size_t repeated = 0;
    for (const std::string* drawn : { &fromParent, &fromChild })
        for (std::size_t at = 0; at + 16 <= drawn->size(); at += 16)
            repeated += !seen.insert(drawn->substr(at, 16)).second;
    EXPECT_EQ(repeated, 0u) << "pieces of 16 bytes the child drew as the parent did";
}

// Whether block begins as the expansion (randombytes_buf_deterministic) of a seed whose first zeros bytes
// are zero: with zeros of 30 or 31 the rest of the seed is found by trying each value.
bool ExpandsAZeroLedSeed(const std::string& block, std::size_t zeros)
{
    unsigned char seed[randombytes_SEEDBYTES] = {};
    unsigned char expanded[64];
    const std::size_t unknown = sizeof seed - zeros;
    for (std::uint32_t guess = 0; guess < (1u << (8 * unknown)); ++guess) {
        for (std::size_t i = 0; i < unknown; ++i)
            seed[zeros + i] = std::uint8_t(guess >> (8 * i));
        randombytes_buf_deterministic(expanded, sizeof expanded, seed);
        if (std::memcmp(expanded, block.data(), sizeof expanded) == 0)
            return true;
    }
    return false;
}

TEST(FillRandom, ALongDrawIsNotExpandedFromAPartlyKnownSeed)
{
    // A draw of 512 bytes or more (a wipe pattern) is a stream under a seed of its own. A thread's first short
    // draws of 4096 - left bytes leave left bytes in a 4 KiB pool; the seed of the long draw that comes next
    // must not lose those bytes to the refill: a seed of 31 or 30 known zeros is found in 2^8 or 2^16 tries.
    for (std::size_t left : { 31, 30 }) {
        SCOPED_TRACE(left);
        std::string pattern;
        std::thread([&pattern, left] {
            for (std::size_t drawn = 0; drawn < 4096 - left;)
                drawn += Draw(std::min<std::size_t>(256, 4096 - left - drawn)).size();
            pattern = Draw(4096);
        }).join();
        ASSERT_EQ(pattern.size(), 4096u);
        EXPECT_FALSE(ExpandsAZeroLedSeed(pattern, left)) << "the pattern was rebuilt from a guessed seed";
    }
}

TEST(RandomBelow, StaysBelowTheBoundAndSpreadsEvenly)
{
    for (std::uint32_t bound : { 1u, 3u, 253u }) {
        SCOPED_TRACE(bound);
        Histogram counts {};
        for (std::uint32_t i = 0; i < bound * 10000; ++i) {
            const std::uint32_t v = platform::RandomBelow(bound);
            ASSERT_LT(v, bound);
            ++counts[v];
        }
        EXPECT_TRUE(EvenlySpread(counts, 0, bound - 1));
    }
}

} // namespace

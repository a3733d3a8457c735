// Starting our own programs: a child has exactly the descriptors it is given, how it ended (exit, signal,
// killed on a timeout) is told and it is reaped; and where this program lies.
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// All a child writes to the stream until it ends (the stream's end or the child's), or a minute has passed.
std::string ReadAll(ChildProcess& child, StreamEnd& output)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (child.Await(&output, 100ms)) {
            char bytes[256];
            const Result<std::size_t> n = output.Read(bytes, sizeof bytes);
            if (!n || *n == 0)
                break;
            text.append(bytes, *n);
        }
    }
    return text;
}

std::vector<int> Numbers(const std::string& listing)
{
    std::istringstream words(listing.substr(0, listing.find('|')));
    std::vector<int> numbers;
    for (int n; words >> n;)
        numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The child's end as the platform tells it, once it has ended by itself (or a minute has passed).
ChildEnd EndOf(ChildProcess& child)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (child.Running() && std::chrono::steady_clock::now() < deadline)
        (void)child.Await(nullptr, 100ms);
    EXPECT_TRUE(child.End().has_value());
    return child.End().value_or(ChildEnd {});
}

} // namespace

// Given a stream at 3 and a memory at 7, the child has 0, 1, 2, 3 and 7: not the gap between, not a
// descriptor of ours that any child could inherit, and at 7 the very memory (its bytes read there).
TEST(ChildProcess, AChildHasExactlyTheDescriptorsGivenAtTheirNumbers)
{
    SharedMemory memory = SharedMemory::Create("child-test");
    const std::string bytes = "the bytes in the memory";
    memory.Resize(bytes.size());
    {
        MemoryMap map = memory.MapReadWrite();
        std::memcpy(map.Data(), bytes.data(), bytes.size());
    }
    auto [readEnd, writeEnd] = StreamEnd::Pipe();
    // A descriptor without close-on-exec at a low number, as a careless library might leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const int leakedHigh = ::fcntl(leaked, F_DUPFD, 40);
    ASSERT_GE(leakedHigh, 0);

    ChildProcess child = ChildProcess::Start(QUILLOCK_CHILD_HELPER, { "7" }, {}, { { 3, writeEnd }, { 7, memory } });
    writeEnd.Close();
    const std::string listing = ReadAll(child, readEnd);
    ::close(leaked);
    ::close(leakedHigh);
    EXPECT_EQ(Numbers(listing), (std::vector<int> { 0, 1, 2, 3, 7 })) << listing;
    EXPECT_NE(listing.find("| " + bytes), std::string::npos) << listing;
    const ChildEnd end = EndOf(child);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exitCode, 0);
}

// A stream given at 2 is the child's standard error, in place of ours.
TEST(ChildProcess, AStreamGivenAtTwoIsTheChildsStandardError)
{
    auto [readEnd, writeEnd] = StreamEnd::Pipe();
    ChildProcess child = ChildProcess::Start("/bin/sh", { "-c", "echo said >&2" }, {}, { { 2, writeEnd } });
    writeEnd.Close();
    EXPECT_EQ(ReadAll(child, readEnd), "said\n");
    const ChildEnd end = EndOf(child);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exitCode, 0);
}

TEST(ChildProcess, AProgramThatCannotBeStartedSaysWhy)
{
    auto [readEnd, writeEnd] = StreamEnd::Pipe();
    const struct
    {
        const char* name;
        std::string program;
        std::vector<ChildDescriptor> descriptors;
        int error;
    } cases[] = {
        { "not an absolute path", "true", {}, EINVAL },
        { "no such program", "/nonexistent/quillock-child", {}, ENOENT },
        { "a number the child's standard input or output holds", "/bin/true", { { 1, writeEnd } }, EBADF },
        { "one number twice", "/bin/true", { { 3, writeEnd }, { 3, readEnd } }, EBADF },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)ChildProcess::Start(c.program, {}, {}, c.descriptors);
            ADD_FAILURE() << "started";
        } catch (const FileError& e) {
            EXPECT_EQ(e.Error(), c.error) << e.what();
        }
    }
}

// The environment is exactly the one given; an exit status and a signal are told apart.
TEST(ChildProcess, HowAChildEndedIsTold)
{
    const struct
    {
        const char* script;
        bool exited;
        int codeOrSignal;
    } cases[] = {
        { "[ \"$QLK_ONLY\" = yes ] && [ -z \"$HOME\" ] && exit 7; exit 1", true, 7 },
        { "kill -SEGV $$", false, SIGSEGV },
        { "kill -TERM $$", false, SIGTERM },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child = ChildProcess::Start("/bin/sh", { "-c", c.script }, { "QLK_ONLY=yes" }, {});
        const ChildEnd end = EndOf(child);
        EXPECT_EQ(end.exited, c.exited);
        EXPECT_EQ(c.exited ? end.exitCode : end.signal, c.codeOrSignal);
    }
}

// A child that does not finish: the wait comes back at its timeout, and a kill ends and reaps it (no zombie
// is left, and nobody else can reap it any more).
TEST(ChildProcess, ATimeoutEndsInAKillThatReaps)
{
    auto [readEnd, writeEnd] = StreamEnd::Pipe();
    ChildProcess child = ChildProcess::Start("/bin/sleep", { "30" }, {}, { { 3, writeEnd } });
    writeEnd.Close();
    const auto start = std::chrono::steady_clock::now();
    bool readable = false;
    while (!readable && std::chrono::steady_clock::now() - start < 300ms)
        readable = child.Await(&readEnd, 300ms);
    EXPECT_FALSE(readable);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_TRUE(child.Running());
    const long pid = child.Id();
    child.Kill();
    ASSERT_TRUE(child.End().has_value());
    EXPECT_FALSE(child.End()->exited);
    EXPECT_EQ(child.End()->signal, SIGKILL);
    EXPECT_FALSE(child.Running());
    int status = 0;
    EXPECT_EQ(::waitpid(pid_t(pid), &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Nor does a dropped handle leave its running child behind.
    long dropped = 0;
    {
        ChildProcess other = ChildProcess::Start("/bin/sleep", { "30" }, {}, {});
        dropped = other.Id();
    }
    EXPECT_EQ(::waitpid(pid_t(dropped), &status, WNOHANG), -1);
    EXPECT_EQ(::kill(pid_t(dropped), 0), -1);
}

// What a child writes wakes the wait at once; the stream's end and the child's end follow.
TEST(ChildProcess, OutputWakesTheWait)
{
    auto [readEnd, writeEnd] = StreamEnd::Pipe();
    ChildProcess child = ChildProcess::Start("/bin/sh", { "-c", "printf 'abc' >&3; exec sleep 30" }, {}, { { 3, writeEnd } });
    writeEnd.Close();
    const auto start = std::chrono::steady_clock::now();
    bool readable = false;
    while (!readable && std::chrono::steady_clock::now() - start < 60s)
        readable = child.Await(&readEnd, 5s);
    ASSERT_TRUE(readable);
    char bytes[8];
    const Result<std::size_t> n = readEnd.Read(bytes, sizeof bytes);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(bytes, *n), "abc");
    EXPECT_TRUE(child.Running());
}

// A write one way to a reader that has gone is an error, not a signal that would end this process.
TEST(StreamEnd, AWriteToAGoneReaderIsAnError)
{
    auto [writer, reader] = StreamEnd::OneWay();
    const char request[] = "go";
    EXPECT_TRUE(writer.WriteAll(request, 2).Done());
    char got[2];
    const Result<std::size_t> n = reader.Read(got, sizeof got);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 2u);
    reader.Close();
    const Status status = writer.WriteAll(request, 2);
    EXPECT_FALSE(status.Done());
    EXPECT_EQ(status.Error(), EPIPE);
}

TEST(OwnProgram, ItsFolderAndWhatIsExecutable)
{
    EXPECT_EQ(OwnProgramFolder(), QUILLOCK_TESTS_FOLDER);
    const std::string plain = std::string(QUILLOCK_TESTS_FOLDER) + "/quillock-not-executable-test";
    const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const struct
    {
        std::string path;
        bool executable;
    } cases[] = {
        { QUILLOCK_CHILD_HELPER, true },
        { plain, false },
        { QUILLOCK_TESTS_FOLDER, false }, // a folder is searchable, not a program
        { std::string(QUILLOCK_TESTS_FOLDER) + "/no-such-program", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsExecutableFile(c.path), c.executable) << c.path;
    ::unlink(plain.c_str());
}

/*
 * Tests how the default program of a file is found and started and how files go to the trash, with
 * the calls under test made in child processes. The initializer of kIsChild runs before main: in a
 * child it runs the named case, writes the results and ends the process, while in the test runner
 * it returns and the tests go on. A test fills a GioSandbox with files and programs first, then
 * calls Run, which starts the same binary again and hands back the case's results as strings. What
 * a started program did is read from files it leaves in the sandbox, since it runs apart from both
 * processes.
 */
#include "platform/desktop/DesktopServices.h"

#include "desktop/GioSandbox.h"
#include "platform/SecureMemory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

using quillock::test::GioResults;
using quillock::test::GioSandbox;

namespace {

// What the children do: each case is one fresh process with the sandbox's environment.
const bool kIsChild = quillock::test::RunGioChildIfAsked({
    { "find",
      [](const std::vector<std::string>& args, GioResults& out) {
          auto program = platform::DefaultProgramFor(args.at(0));
          out["found"] = program ? "1" : "0";
          if (program) {
              out["exe"] = program->executableName;
              out["name"] = program->displayName;
          }
      } },
    { "launch",
      [](const std::vector<std::string>& args, GioResults& out) {
          auto program = platform::DefaultProgramFor(args.at(0));
          // Written before the early return, so the parent can tell "no program found" from a case
          // that broke off; "started" and "error" are then left out of the results.
          out["found"] = program ? "1" : "0";
          if (!program)
              return;
          // args[1], when given: the program's file vanishes between finding and starting it.
          if (args.size() > 1)
              std::filesystem::remove(args[1]);
          const platform::DesktopOutcome started = platform::LaunchProgram(*program, args[0]);
          out["started"] = started ? "1" : "0";
          out["error"] = started.error;
      } },
    { "launch protected",
      [](const std::vector<std::string>& args, GioResults& out) {
          // Started with a core limit of its own, then protected as the program protects itself.
          struct rlimit core
          {
          };
          getrlimit(RLIMIT_CORE, &core);
          // A soft limit that is neither zero nor unlimited can be told apart from both the
          // protected state and a common default. It is lowered to the hard limit where that is
          // smaller, because setrlimit refuses a soft limit above the hard one. The value really
          // used is reported as "given", so the parent compares with that and not with a fixed
          // number.
          core.rlim_cur = 2097152;
          if (core.rlim_max != RLIM_INFINITY && core.rlim_max < core.rlim_cur)
              core.rlim_cur = core.rlim_max;
          setrlimit(RLIMIT_CORE, &core);
          out["given"] = std::to_string(core.rlim_cur);
          platform::ProtectProcessSecrets();
          // Read again after the protection and before the launch, so "own" shows the limit this
          // process has at the moment it starts the other program.
          getrlimit(RLIMIT_CORE, &core);
          out["own"] = std::to_string(core.rlim_cur);
          auto program = platform::DefaultProgramFor(args.at(0));
          const platform::DesktopOutcome started
              = program ? platform::LaunchProgram(*program, args[0]) : platform::DesktopOutcome {};
          out["started"] = started ? "1" : "0";
          out["error"] = started.error;
      } },
    { "trash",
      [](const std::vector<std::string>& args, GioResults& out) {
          const platform::DesktopOutcome trashed = platform::MoveToTrash(args.at(0));
          out["trashed"] = trashed ? "1" : "0";
          out["error"] = trashed.error;
      } },
});

class DesktopServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests of this fixture can rely
        // on types being found by name and content.
        if (!box.HasTypeDatabase())
            GTEST_SKIP() << "no shared-mime-info database in /usr/share/mime";
    }
    void Make(const std::string& path, const std::string& contents = "some text\n")
    {
        // The temporary stream is closed at the end of this statement, so the contents are on disk
        // before a child process looks at the file.
        std::ofstream(path, std::ios::binary) << contents;
    }
    // The fixture is built anew for each test, so no registered program, recorded arguments or
    // trash carries over; the folder is removed with it.
    GioSandbox box;
};

TEST(DefaultProgram, FindsTheDefaultProgramOfTheFileType)
{
    // The program's name is its file name, also when its Exec line quotes a path with blanks.
    for (const char* scriptName : { "quillock-recorder.sh", "my opener.sh" }) {
        // One sandbox per script name, because InstallRecorder appends to mimeapps.list and a
        // second call would add a second default for the same type.
        GioSandbox box;
        if (!box.HasTypeDatabase())
            GTEST_SKIP() << "no shared-mime-info database in /usr/share/mime";
        box.InstallRecorder("quillock-test-opener.desktop", "text/plain", scriptName);
        const std::string note = box.work() + "note.txt";
        std::ofstream(note) << "some text\n";
        GioResults r = box.Run("find", { note });
        // Run sets "_error" only when the case could not be run or gave no results. Indexing the
        // map creates an empty string for a key that is not there, so "" means the case completed.
        ASSERT_EQ(r["_error"], "");
        EXPECT_EQ(r["found"], "1") << scriptName;
        EXPECT_EQ(r["exe"], scriptName);
        EXPECT_EQ(r["name"], "Quillock test opener");
    }
}

TEST_F(DesktopServicesTest, NoProgramForATypeNobodyHandles)
{
    box.InstallRecorder("quillock-test-opener.desktop", "text/plain");
    struct Case
    {
        const char* name;
        // The blob is built with an explicit length, since a plain literal would end at its
        // leading NUL and leave the string empty. Empty contents mean that the file is not created
        // at all.
        std::string contents;
    } cases[] = {
        { "blob.quillock-none", std::string("\x00\x01\x02\xff\xfe binary", 13) }, // sniffed: octet-stream
        { "missing.quillock-none", "" }, // not there: the name alone decides
        { "picture.png", "not really a png" }, // a known type, but no program for it here
    };
    for (const Case& c : cases) {
        const std::string path = box.work() + c.name;
        if (!c.contents.empty())
            Make(path, c.contents);
        GioResults r = box.Run("find", { path });
        EXPECT_EQ(r["_error"], "") << c.name;
        EXPECT_EQ(r["found"], "0") << c.name << " found " << r["exe"];
    }
}

TEST_F(DesktopServicesTest, StartsTheProgramWithThePathAsOneUnchangedArgument)
{
    box.InstallRecorder("quillock-test-opener.desktop", "text/plain", "my opener.sh");
    // These names hold what a shell or an Exec line would act on: runs of blanks, quotes, command
    // substitutions, redirections and field codes such as %f. The last one has a byte that is not
    // valid UTF-8, so a conversion on the way would change or lose it.
    const std::string names[] = {
        "plain.txt",
        "two  spaces 'single' \"double\".txt",
        "semi; touch pwned; $(touch pwned2) `touch pwned3` & | > x.txt",
        "%f %u %% percent \\ back.txt",
        "caf\xe9 not utf-8.txt",
    };
    for (const std::string& name : names) {
        // The record of the round before must go first, or WaitForArguments would find it at once
        // and return the previous path.
        std::filesystem::remove(box.ArgumentsFile());
        const std::string path = box.work() + name;
        Make(path);
        GioResults r = box.Run("launch", { path });
        ASSERT_EQ(r["_error"], "") << name;
        ASSERT_EQ(r["found"], "1") << name;
        EXPECT_EQ(r["started"], "1") << name << ": " << r["error"];
        auto args = box.WaitForArguments();
        ASSERT_TRUE(args.has_value()) << name << ": the program did not run";
        // Comparing with a vector of one element checks both the bytes and the count: a path split
        // at its blanks would arrive as several arguments.
        EXPECT_EQ(*args, std::vector<std::string> { path }) << name;
    }
    // The recorder's desktop entry names the work folder as its working directory, so a touch
    // carried out from a file name would leave its file there.
    for (const char* injected : { "pwned", "pwned2", "pwned3" })
        EXPECT_FALSE(std::filesystem::exists(box.work() + injected)) << injected;
}

// The program keeps no core of its own, but a program it starts may write one as the user allows.
TEST_F(DesktopServicesTest, AStartedProgramGetsBackTheCoreLimitThatTheProgramWasStartedWith)
{
    const std::string limits = box.root() + "limits";
    const std::string script = box.root() + "quillock-limits.sh";
    // The script writes to a ".part" file and renames it at the end, so the wait below, which
    // looks only for the final name, cannot read a half-written line.
    std::ofstream(script, std::ios::binary) << "#!/bin/sh\ngrep 'Max core file size' /proc/self/limits >'" << limits
                                            << ".part'\nmv '" << limits << ".part' '" << limits << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(box.dataHome() + "applications/quillock-test-limits.desktop", std::ios::binary)
        << "[Desktop Entry]\nType=Application\nName=Quillock test limits\nExec=\"" << script
        << "\" %f\nMimeType=text/plain;\nNoDisplay=true\n";
    std::ofstream(box.configHome() + "mimeapps.list", std::ios::binary)
        << "[Default Applications]\ntext/plain=quillock-test-limits.desktop\n";
    const std::string note = box.work() + "note.txt";
    Make(note);

    GioResults r = box.Run("launch protected", { note });
    ASSERT_EQ(r["_error"], "");
    EXPECT_EQ(r["own"], "0");
    ASSERT_EQ(r["started"], "1") << r["error"];
    // Waits at most 500 times 20 ms, about 10 s, because the started program runs on its own and
    // may finish after Run has returned.
    for (int i = 0; i < 500 && !std::filesystem::exists(limits); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(limits);
    std::string line;
    std::getline(in, line);
    // The label itself contains blanks, so it is cut off by length before the line is split. What
    // follows is the soft limit and then the hard one, so the first field read is the soft limit.
    std::istringstream fields(line.substr(std::string("Max core file size").size()));
    std::string soft;
    fields >> soft;
    EXPECT_EQ(soft, r["given"]) << line;
}

TEST_F(DesktopServicesTest, AProgramThatCannotStartIsReported)
{
    const std::string script = box.InstallRecorder("quillock-test-opener.desktop", "text/plain");
    const std::string note = box.work() + "note.txt";
    Make(note);
    // The script's path as second argument makes the child delete the program after finding it, so
    // the lookup succeeds and only the start can fail.
    GioResults r = box.Run("launch", { note, script });
    ASSERT_EQ(r["found"], "1");
    EXPECT_EQ(r["started"], "0");
    EXPECT_NE(r["error"], "");
    // This wait runs to its limit whenever the test passes, so it is kept at 300 ms instead of the
    // default 10 s.
    EXPECT_FALSE(box.WaitForArguments(std::chrono::milliseconds(300)).has_value());
}

TEST_F(DesktopServicesTest, TrashKeepsTheFileAndWhereItCameFrom)
{
    const std::string path = box.work() + "Sea.QLP";
    Make(path, "ciphertext");
    GioResults r = box.Run("trash", { path });
    ASSERT_EQ(r["_error"], "");
    EXPECT_EQ(r["trashed"], "1") << r["error"];
    EXPECT_FALSE(std::filesystem::exists(path));
    std::ifstream trashed(box.trash() + "files/Sea.QLP", std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(trashed)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "ciphertext");
    std::ifstream info(box.trash() + "info/Sea.QLP.trashinfo");
    std::string line, origin;
    // A search with rfind from position 0 matches only at the start of the line, and substr(5)
    // drops "Path=". The trash format percent-encodes special characters, so the plain comparison
    // with the path needs a name without them, such as this one.
    while (std::getline(info, line))
        if (line.rfind("Path=", 0) == 0)
            origin = line.substr(5);
    EXPECT_EQ(origin, path);
    // Nothing was filed anywhere else, such as the file's own folder.
    EXPECT_TRUE(std::filesystem::is_empty(box.work()));
}

TEST_F(DesktopServicesTest, TrashOfAMissingFileFailsWithAMessage)
{
    const std::string path = box.work() + "gone.QLP";
    GioResults r = box.Run("trash", { path });
    ASSERT_EQ(r["_error"], "");
    EXPECT_EQ(r["trashed"], "0");
    // Only the file's name is looked for, as the rest of the message may differ with the system's
    // language.
    EXPECT_NE(r["error"].find("gone.QLP"), std::string::npos) << r["error"];
    EXPECT_FALSE(std::filesystem::exists(box.trash() + "files/gone.QLP"));
}

} // namespace

// The command line of quillock-cli: what each line means, and the usage error of each wrong one.
#include "cli/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillock::cli {
namespace {

// Runs the parser on a line written without the program's name. The list is taken by value because
// it is changed here, and because argv points into its strings, which have to live until
// ParseOptions returns.
ParseResult Parse(std::vector<std::string> args)
{
    // The name goes in before any pointer is taken, as inserting moves the strings. An empty list
    // thus becomes a count of 1, the line with no command.
    args.insert(args.begin(), "quillock-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return ParseOptions(int(argv.size()), argv.data());
}

// Labels a table row in failure messages. The brackets show where each argument ends, so
// "[--format] [strong]" can be told from "[--format=strong]".
std::string Describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += "[" + arg + "] ";
    return text;
}

struct Accepted
{
    std::vector<std::string> args;
    Command command;
    bool keep, recursive, passwordStdin, replace, yes;
    format::Kind format;
    // Rows that do not set these expect 3 and 256, whatever the command, so a new default means
    // changing nearly the whole table.
    unsigned kdfOps, kdfMemMiB;
    // What remains once the command and the options are taken out, in the order typed.
    std::vector<std::string> paths;
};

TEST(OptionsTest, AcceptedLinesSetWhatTheySay)
{
    constexpr auto L = format::Kind::Legacy;
    constexpr auto S = format::Kind::Strong;
    const Accepted cases[] = {
        { { "encrypt", "a" }, Command::Encrypt, false, false, false, false, false, L, 3, 256, { "a" } },
        { { "encrypt", "-kr", "a", "b" }, Command::Encrypt, true, true, false, false, false, L, 3, 256, { "a", "b" } },
        { { "encrypt", "-krs", "a" }, Command::Encrypt, true, true, true, false, false, L, 3, 256, { "a" } },
        { { "encrypt", "--keep", "--recursive", "--password-stdin", "a" }, Command::Encrypt, true, true, true, false,
          false, L, 3, 256, { "a" } },
        { { "encrypt", "--keep", "--keep", "a" }, Command::Encrypt, true, false, false, false, false, L, 3, 256, { "a" } },
        { { "decrypt", "a", "-k" }, Command::Decrypt, true, false, false, false, false, L, 3, 256, { "a" } },
        { { "decrypt", "-f", "-s", "a" }, Command::Decrypt, false, false, true, true, false, L, 3, 256, { "a" } },
        { { "decrypt", "--replace", "a" }, Command::Decrypt, false, false, false, true, false, L, 3, 256, { "a" } },
        { { "wipe", "-yr", "a" }, Command::Wipe, false, true, false, false, true, L, 3, 256, { "a" } },
        { { "wipe", "--yes", "a" }, Command::Wipe, false, false, false, false, true, L, 3, 256, { "a" } },
        { { "check", "-s", "a", "b" }, Command::Check, false, false, true, false, false, L, 3, 256, { "a", "b" } },
        { { "check", "--verbose", "--password-stdin", "a" }, Command::Check, false, false, true, false, false, L, 3,
          256, { "a" } },
        // "--" ends the options; "-" alone is a name; a command's name after the command is a PATH.
        { { "decrypt", "-k", "--", "-f", "--help", "b" }, Command::Decrypt, true, false, false, false, false, L, 3, 256,
          { "-f", "--help", "b" } },
        { { "encrypt", "-", "b" }, Command::Encrypt, false, false, false, false, false, L, 3, 256, { "-", "b" } },
        { { "encrypt", "-s", "decrypt", "wipe" }, Command::Encrypt, false, false, true, false, false, L, 3, 256,
          { "decrypt", "wipe" } },
        { { "encrypt", "--format=strong", "a" }, Command::Encrypt, false, false, false, false, false, S, 3, 256, { "a" } },
        { { "encrypt", "--format", "strong", "a" }, Command::Encrypt, false, false, false, false, false, S, 3, 256,
          { "a" } },
        { { "encrypt", "--format=strong", "--format=legacy", "a" }, Command::Encrypt, false, false, false, false, false,
          L, 3, 256, { "a" } },
        { { "encrypt", "--kdf-ops=1", "--kdf-mem=8", "a" }, Command::Encrypt, false, false, false, false, false, L, 1, 8,
          { "a" } },
        { { "encrypt", "--kdf-ops", "16", "--kdf-mem", "1024", "a" }, Command::Encrypt, false, false, false, false,
          false, L, 16, 1024, { "a" } },
        // Decimal, whatever strtoul would make of a leading zero.
        { { "encrypt", "--kdf-ops=010", "--kdf-mem=0512", "a" }, Command::Encrypt, false, false, false, false, false, L,
          10, 512, { "a" } },
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const ParseResult result = Parse(c.args);
        ASSERT_EQ(result.error, "");
        const Options& o = result.options;
        EXPECT_EQ(o.command, c.command);
        EXPECT_EQ(o.keep, c.keep);
        EXPECT_EQ(o.recursive, c.recursive);
        EXPECT_EQ(o.passwordStdin, c.passwordStdin);
        EXPECT_EQ(o.replace, c.replace);
        EXPECT_EQ(o.yes, c.yes);
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(o.kdfOps, c.kdfOps);
        EXPECT_EQ(o.kdfMemMiB, c.kdfMemMiB);
        EXPECT_EQ(o.paths, c.paths);
    }
}

// A request for help or the version outranks mistakes elsewhere on the line, and of the two the
// one typed first wins.
TEST(OptionsTest, HelpAndVersionWinWhereverTheyStandBeforeTheEndOfOptions)
{
    // Several rows hold mistakes on purpose: an unknown command, an unknown option, 99 where 16 is
    // the highest value, and an option that wipe does not take. In the last row "--" turns
    // "--help" into a PATH, so the command stays encrypt.
    const std::pair<std::vector<std::string>, Command> cases[] = {
        { { "--help" }, Command::Help },
        { { "-h" }, Command::Help },
        { { "help" }, Command::Help },
        { { "help", "encrypt" }, Command::Help },
        { { "decrypt", "--help" }, Command::Help },
        { { "wipe", "-h", "a" }, Command::Help },
        { { "frobnicate", "--help" }, Command::Help },
        { { "encrypt", "--frob", "--kdf-ops=99", "--help" }, Command::Help },
        { { "wipe", "--keep", "--help" }, Command::Help },
        { { "--version" }, Command::Version },
        { { "decrypt", "a", "--version" }, Command::Version },
        { { "--version", "--help" }, Command::Version },
        { { "--help", "--version" }, Command::Help },
        { { "encrypt", "--", "--help" }, Command::Encrypt },
    };
    for (const auto& [args, command] : cases) {
        SCOPED_TRACE(Describe(args));
        const ParseResult result = Parse(args);
        // Checked along with the command, since the parser could recognise the request and still
        // report the mistake beside it.
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.options.command, command);
    }
}

// Each wrong line must be refused with a message that names the fault in the user's own spelling.
TEST(OptionsTest, WrongLinesAreUsageErrorsThatSayWhy)
{
    // The option is quoted as typed but without its value, and a flag inside a cluster is named
    // alone: "-kr" and "-rk" both blame "-k", as wipe does take "-r". A known option before the
    // command gets a different message from an unknown one. Numbers must be plain digits, so "-1"
    // and "0x3" fail on their form, while 0 and 17 fail on the range just outside its ends. Where
    // a value is missing, empty or too long for 64 bits, only the option's name is required.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { {}, "no command given" },
        { { "frobnicate", "a" }, "unknown command 'frobnicate'" },
        { { "encrypt" }, "no PATH given" },
        { { "wipe", "-y" }, "no PATH given" },
        { { "check", "-s" }, "no PATH given" },
        { { "check", "--keep", "a" }, "option '--keep' does not apply to check" },
        { { "check", "-r", "a" }, "option '-r' does not apply to check" },
        { { "check", "--format=strong", "a" }, "option '--format' does not apply to check" },
        { { "encrypt", "--frob", "a" }, "unknown option '--frob'" },
        { { "encrypt", "-x", "a" }, "unknown option '-x'" },
        { { "--frob", "encrypt", "a" }, "unknown option '--frob'" },
        { { "--keep", "encrypt", "a" }, "option '--keep' must follow the command" },
        { { "encrypt", "--replace", "a" }, "option '--replace' does not apply to encrypt" },
        { { "encrypt", "-y", "a" }, "option '-y' does not apply to encrypt" },
        { { "decrypt", "--yes", "a" }, "option '--yes' does not apply to decrypt" },
        { { "wipe", "--password-stdin", "a" }, "option '--password-stdin' does not apply to wipe" },
        { { "wipe", "-kr", "a" }, "option '-k' does not apply to wipe" },
        { { "wipe", "-rk", "a" }, "option '-k' does not apply to wipe" },
        { { "decrypt", "--format=strong", "a" }, "option '--format' does not apply to decrypt" },
        { { "decrypt", "--kdf-ops=3", "a" }, "option '--kdf-ops' does not apply to decrypt" },
        { { "wipe", "--kdf-mem", "64", "a" }, "option '--kdf-mem' does not apply to wipe" },
        { { "encrypt", "--password=abcdef", "a" }, "never taken from the command line; use --password-stdin" },
        { { "encrypt", "--format=fast", "a" }, "'fast' is neither strong nor legacy" },
        { { "encrypt", "--format=Strong", "a" }, "'Strong' is neither strong nor legacy" },
        { { "encrypt", "--format" }, "--format" },
        { { "encrypt", "--kdf-ops=0", "a" }, "--kdf-ops: Value 0 not in range 1 to 16" },
        { { "encrypt", "--kdf-ops=17", "a" }, "--kdf-ops: Value 17 not in range 1 to 16" },
        { { "encrypt", "--kdf-ops=-1", "a" }, "'-1' is not a whole number" },
        { { "encrypt", "--kdf-ops=0x3", "a" }, "'0x3' is not a whole number" },
        { { "encrypt", "--kdf-ops=3x", "a" }, "'3x' is not a whole number" },
        { { "encrypt", "--kdf-ops=", "a" }, "--kdf-ops" },
        { { "encrypt", "--kdf-mem=7", "a" }, "--kdf-mem: Value 7 not in range 8 to 1024" },
        { { "encrypt", "--kdf-mem=1025", "a" }, "--kdf-mem: Value 1025 not in range 8 to 1024" },
        { { "encrypt", "--kdf-mem=99999999999999999999", "a" }, "--kdf-mem" },
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(Describe(args));
        const ParseResult result = Parse(args);
        // A search, not an equality, so the wording around the expected part may change freely. A
        // line wrongly accepted fails here too, because an empty error contains none of these
        // texts.
        EXPECT_NE(result.error.find(message), std::string::npos) << "error: [" << result.error << "]";
    }
}

// Compares the help with the parser's own option names, so an option added without a help row
// fails. It works in that direction only: a row for an option no longer taken goes unnoticed.
TEST(OptionsTest, HelpListsEveryOptionThatTheParserTakes)
{
    const std::string help = HelpText();
    for (Command command : { Command::Encrypt, Command::Decrypt, Command::Wipe, Command::Check, Command::Help }) {
        const std::vector<std::string> options = OptionNames(command);
        // Also keeps the loop below from passing with nothing to check, should a command return an
        // empty list.
        EXPECT_GE(options.size(), 2u); // --help and --version at least
        for (const std::string& names : options) {
            // A row of the option table: its names, then its value or two spaces and the description.
            const bool listed = help.find("\n  " + names + "  ") != std::string::npos
                || help.find("\n  " + names + "=") != std::string::npos;
            EXPECT_TRUE(listed) << "the help has no row for " << names;
        }
    }
}

} // namespace
} // namespace quillock::cli

/*
 * Turns the words of the command line into an Options record with CLI11, and lists the option
 * names and the help text. ParseOptions builds a CommandLine bound to the Options inside its
 * result, lets the parser write the fields, and turns what the parser throws into a command or an
 * error text. The subcommand that was parsed then decides the command. OptionNames builds the same
 * parser around a throwaway Options and only reads its tables. HelpText is typed by hand and not
 * derived from the parser, so a changed option, range or default has to be changed in both places.
 */
#include "cli/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

namespace quillock::cli {

namespace {

// The parser's view of the command line; binds straight into an Options.
class CommandLine
{
public:
    // Keeps references to the fields of options, so options must outlive this object.
    explicit CommandLine(Options& options);

    CLI::App app { "", "quillock-cli" };
    // The subcommands belong to app; these pointers are valid only as long as it is.
    CLI::App* encrypt = nullptr;
    CLI::App* decrypt = nullptr;
    CLI::App* wipe = nullptr;
    CLI::App* check = nullptr;
    CLI::App* help = nullptr;

    CLI::App* SubcommandOf(Command command) const;
    // The message of a word that no command took: an unknown command or option, or one of another command.
    std::string ExtrasMessage() const;

private:
    void AddCommonFlags(CLI::App& target);
};

// --help and --version win wherever they appear before "--", so that "quillock-cli decrypt --help" helps
// even when the rest of the line is wrong: they act as soon as they are read.
void AddStopFlags(CLI::App& target)
{
    // Called without a name, this removes CLI11's built-in help flag; adding "-h,--help" again
    // below would otherwise clash with it.
    target.set_help_flag();
    // The throw leaves parse() at once and is caught in ParseOptions. Without trigger_on_parse the
    // callback would wait until the whole line had been read, and an error further on could come
    // first.
    target.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); })->trigger_on_parse();
    target.add_flag_callback("--version", [] { throw CLI::CallForVersion(); })->trigger_on_parse();
}

// Counts are typed in decimal: strtoull's octal and hex ("010", "0x10") would surprise.
const CLI::Validator DecimalNumber(
    [](std::string& text) -> std::string {
        // all_of is true for an empty text, so that case is tested apart; the erase below also
        // relies on at least one character. Signs fail here as well: "-3" and "+3" are not whole
        // numbers.
        if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
            return "'" + text + "' is not a whole number";
        // Drops leading zeros but keeps the last digit: "010" loses one character and becomes
        // "10"; for "000" nothing is found, so size - 1 = 2 characters go and "0" stays.
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return {};
    },
    "N");

// The words of a --format that no format has: "neither strong nor legacy", the formats' table's names, the
// newest first.
std::string NoneOfTheFormats()
{
    const std::vector<format::Kind> kinds = format::Kinds();
    std::string words;
    // Only the first word finds words empty and gets "neither"; the later ones get "nor".
    for (auto kind = kinds.rbegin(); kind != kinds.rend(); ++kind)
        words += (words.empty() ? "neither " : " nor ") + std::string(format::NameOf(*kind));
    return words;
}

} // namespace

CommandLine::CommandLine(Options& options)
{
    AddStopFlags(app);
    // One command, and its name is taken only as the first word: "encrypt decrypt" enciphers a file named
    // decrypt.
    app.require_subcommand(0, 1);

    encrypt = app.add_subcommand("encrypt");
    decrypt = app.add_subcommand("decrypt");
    wipe = app.add_subcommand("wipe");
    check = app.add_subcommand("check");
    // Words after help are accepted and ignored, so "help encrypt" shows the help instead of
    // failing.
    help = app.add_subcommand("help")->allow_extras();
    // An option after the command word is looked up in that command, not in the top level, so each
    // one needs its own stop flags.
    for (CLI::App* command : { encrypt, decrypt, wipe, check, help })
        AddStopFlags(*command);

    // Several commands may bind the same field, because at most one command is parsed in a run.
    for (CLI::App* command : { encrypt, decrypt }) {
        command->add_flag("-k,--keep", options.keep);
        command->add_flag("-s,--password-stdin", options.passwordStdin);
    }
    check->add_flag("-s,--password-stdin", options.passwordStdin);
    // An option is left off a command on purpose to have it refused: "check -r" ends up in
    // ExtrasMessage, which finds -r among the other commands.
    for (CLI::App* command : { encrypt, decrypt, wipe })
        command->add_flag("-r,--recursive", options.recursive);
    for (CLI::App* command : { encrypt, decrypt, wipe, check })
        command->add_flag("--verbose", options.verbose);
    decrypt->add_flag("-f,--replace", options.replace);
    wipe->add_flag("-y,--yes", options.yes);

    encrypt
        ->add_option_function<std::string>(
            "--format",
            [&options](const std::string& name) {
                options.format = *format::KindNamed(name); // the check below lets only the table's names through
                // Tells a format named by the user from the value that Options starts with, even
                // when both are the same.
                options.formatChosen = true;
            })
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                if (format::KindNamed(name))
                    return {};
                // A validator accepts by returning an empty text; anything else becomes the error
                // message.
                return "'" + name + "' is " + NoneOfTheFormats();
            },
            "FORMAT"))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // transform puts its validator ahead of the checks, so Range sees the cleaned digits: "010" is
    // tested as 10, not as octal 8. When the option is repeated, the last value counts instead of
    // being an error.
    encrypt->add_option("--kdf-ops", options.kdfOps)
        ->transform(DecimalNumber)
        ->check(CLI::Range(MinKdfOps, MaxKdfOps))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    encrypt->add_option("--kdf-mem", options.kdfMemMiB)
        ->transform(DecimalNumber)
        ->check(CLI::Range(MinKdfMemMiB, MaxKdfMemMiB))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // Bound to a vector, so it takes any number of words. It is not marked as required:
    // ParseOptions reports an empty list in its own words.
    for (CLI::App* command : { encrypt, decrypt, wipe, check })
        command->add_option("PATH", options.paths);
}

// Returns null for Help, although a help subcommand exists, and for Version; OptionNames then
// falls back to the top level.
CLI::App* CommandLine::SubcommandOf(Command command) const
{
    switch (command) {
    case Command::Encrypt:
        return encrypt;
    case Command::Decrypt:
        return decrypt;
    case Command::Wipe:
        return wipe;
    case Command::Check:
        return check;
    default:
        return nullptr;
    }
}

// Works only after parse() has thrown ExtrasError, on the same object, since it reads the leftover
// words that app has kept. Only the first leftover word is reported.
std::string CommandLine::ExtrasMessage() const
{
    // Words before the command are the top level's; the command's own come after it.
    const std::vector<std::string> before = app.remaining(false);
    // An empty word counts as an unknown command too, since it cannot be an option.
    if (!before.empty() && (before.front().empty() || before.front()[0] != '-'))
        return "unknown command '" + before.front() + "'";
    const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    // Leftovers before the command win over the command's own. If before is empty and extras is
    // not, the words came from command, so command is not null where its name is used below.
    const std::vector<std::string> extras = !before.empty() || !command ? before : command->remaining(false);
    if (extras.empty())
        return "unexpected arguments";
    const std::string& word = extras.front();
    // The option's own name: "--name" of "--name=value", "-k" of a group "-kr".
    std::string name = word.rfind("--", 0) == 0 ? word.substr(0, word.find('=')) : word.substr(0, 2);
    bool known = false;
    // The search covers every command that has options of its own, to tell a misplaced option from
    // one that does not exist.
    for (const CLI::App* other : { encrypt, decrypt, wipe, check })
        known = known || other->get_option_no_throw(name) != nullptr;
    // For "check --keep a" the leftover is "--keep", which encrypt knows: "option '--keep' does
    // not apply to check".
    if (known && before.empty())
        return "option '" + name + "' does not apply to " + command->get_name();
    // Here the option stood before the command, as in "--keep encrypt a", or no command was given.
    if (known)
        return "option '" + name + "' must follow the command";
    std::string message = "unknown option '" + word + "'";
    // Matches any name that begins this way, such as "--password-file". The real --password-stdin
    // is known and has already returned above.
    if (name.rfind("--password", 0) == 0)
        message += " (the password is never taken from the command line; use --password-stdin)";
    return message;
}

// Usage errors come back as text in result.error. The options may be partly filled by then, so
// error has to be looked at first.
ParseResult ParseOptions(int argc, const char* const* argv)
{
    ParseResult result;
    Options& options = result.options;
    // argv[0] is the program's name, so fewer than two words means that nothing was typed.
    if (argc < 2) {
        result.error = "no command given";
        return result;
    }
    CommandLine line(options);
    try {
        // CallForHelp, CallForVersion and ExtrasError all derive from ParseError, so their
        // handlers must stand before the general one.
        line.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Starts from a fresh record, so that the caller gets the command and nothing else from
        // the line.
        options = Options {};
        options.command = Command::Help;
        return result;
    } catch (const CLI::CallForVersion&) {
        options = Options {};
        options.command = Command::Version;
        return result;
    } catch (const CLI::ExtrasError&) {
        result.error = line.ExtrasMessage();
        return result;
    } catch (const CLI::ParseError& error) {
        // Carries the validators' texts too, such as "'x' is not a whole number".
        result.error = error.what();
        return result;
    }

    // Returns before the PATH test below, as help needs no path.
    if (line.help->parsed()) {
        options.command = Command::Help;
        return result;
    }
    if (line.encrypt->parsed())
        options.command = Command::Encrypt;
    else if (line.decrypt->parsed())
        options.command = Command::Decrypt;
    else if (line.wipe->parsed())
        options.command = Command::Wipe;
    else if (line.check->parsed())
        options.command = Command::Check;
    else {
        // The parser itself allows a line without a command, so it is turned down here.
        result.error = "no command given";
        return result;
    }
    // The command and its flags stay set beside this error.
    if (options.paths.empty())
        result.error = "no PATH given";
    return result;
}

// Gives names as they are shown, such as "-k, --keep", without parsing anything. The stop flags
// are included, as they are ordinary options to CLI11.
std::vector<std::string> OptionNames(Command command)
{
    // Declared before line, which refers to it, so that it is destroyed after it.
    Options scratch;
    CommandLine line(scratch);
    const CLI::App* target = line.SubcommandOf(command);
    if (!target)
        target = &line.app;
    std::vector<std::string> names;
    for (const CLI::Option* option : target->get_options()) {
        // Leaves out PATH, which is not typed by name.
        if (option->get_positional())
            continue;
        std::string name;
        for (const std::string& shortName : option->get_snames())
            name += "-" + shortName + ", ";
        for (const std::string& longName : option->get_lnames())
            name += "--" + longName + ", ";
        // Cuts the last ", ": "-k, --keep, " goes from 12 characters to 10. An option that is not
        // positional has at least one name, so the size is never below 2.
        name.resize(name.size() - 2);
        names.push_back(name);
    }
    return names;
}

std::string HelpText()
{
    // A raw string: spaces and line breaks are printed as they stand here, and a closing bracket
    // directly followed by a double quote would end the text early.
    return R"(Usage:
  quillock-cli encrypt [--keep] [--recursive] [--password-stdin] [--verbose]
                       [--format=FORMAT] [--kdf-ops=N] [--kdf-mem=MIB] PATH...
  quillock-cli decrypt [--keep] [--recursive] [--password-stdin] [--replace]
                       [--verbose] PATH...
  quillock-cli wipe [--yes] [--recursive] [--verbose] PATH...
  quillock-cli check [--password-stdin] [--verbose] PATH...
  quillock-cli --help | --version

Enciphers files under a password, deciphers them again, wipes them, or checks
enciphered files.

Commands:
  encrypt   Encipher every file: a picture (.BMP .JPG .GIF .PNG .PCX .TIF .WMF)
            becomes a .QLP file, any other file a .QLD file, in the same folder
            (Name~1.QLP and so on when the name is taken). The original is then
            wiped, unless --keep is given. The run stops at the first file that
            fails; the files after it are left untouched.
  decrypt   Decipher .QLP and .QLD files back to their original names, in the
            folder of the enciphered file, with the original modification time.
            The enciphered file is then deleted, unless --keep is given.
            Files with another password are skipped and counted.
  wipe      Overwrite every file with random bytes, give it a random name and
            delete it. Asks "DELETE THE FILES ?" first.
  check     Tell whether each .QLP and .QLD file opens under the password and
            is whole, writing nothing anywhere. One line a file on standard
            output: "PATH: ok", "PATH: wrong key", "PATH: damaged: REASON" or
            "PATH: not checked: REASON" (not an enciphered file, a folder, a
            file that cannot be read). A strong file is ok when every chunk and
            its end are authenticated; a legacy file when its header opens and
            carries a plain file name and the file is no shorter than a header
            (the legacy format has no length or checksum of its body, so a
            body changed, cut short or extended cannot be seen). Folders are
            not walked.

PATH:
  A file is taken as it is named. A folder is walked (except by check): every
  file in it, hidden ones included (encrypt takes all but .QLP and .QLD files,
  decrypt only .QLP and .QLD files, wipe all files). Sub-folders are walked
  only with --recursive, and never those whose name begins with "." nor
  symbolic links. A path named twice is processed once.

Options:
  -k, --keep            encrypt: keep the original files.
                        decrypt: keep the enciphered files.
  -r, --recursive       Walk the sub-folders of folders given as PATH (not
                        check).
  -s, --password-stdin  Read the password from the first line of standard input
                        (a trailing newline or CR-LF is removed) instead of the
                        terminal. The password is never taken from the command
                        line.
  -f, --replace         decrypt: when a file of the restored name exists,
                        replace it without asking ("... exists. Replace?"
                        answered yes).
  -y, --yes             wipe: answer "DELETE THE FILES ?" with yes without
                        asking.
  --format=FORMAT       encrypt: the file format written. legacy (the default):
                        the format older versions read; it hides files from a
                        casual look only: it falls to anyone who knows a part
                        of a file's content, keeps the password in every file
                        and lets a change to a file pass unseen. strong: keeps
                        the contents and the name from anyone without the
                        password and refuses a file that was changed; only
                        this version reads it.
  --kdf-ops=N           encrypt: passes of the key derivation of the strong
                        format, 1 to 16 (default 3).
  --kdf-mem=MIB         encrypt: memory of the key derivation of the strong
                        format in MiB, 8 to 1024 (default 256).
  --verbose             Say on standard error when memory holding the password,
                        keys or file contents could not be locked into RAM (the
                        locked-memory limit, ulimit -l, was reached), so that
                        it may have been swapped out. It is kept out of core
                        dumps either way. check: also the counts, after the
                        lines ("N files checked: ...").
  -h, --help            Show this help.
  --version             Show the version.

  Short options can be grouped (-kr is -k -r). A value follows its option
  after "=" or as the next word (--format=strong, --format strong). After
  "--" every word is a PATH, even one that begins with "-".

Password:
  5 to 30 characters. Without --password-stdin it is read from the terminal
  without echo: encrypt asks for it twice ("Password (5 to 30 characters
  long):", "Repeat It for verification:") and both must be equal; decrypt and
  check ask once. End of input (Ctrl-D) at the prompt cancels: nothing is
  done.

Questions:
  "... exists. Replace?" (decrypt) and "DELETE THE FILES ?" (wipe) are asked on
  the terminal; answer y (yes), n (no) or c (cancel). With no terminal, the
  replace question is answered no unless --replace is given, and the wipe
  question is answered cancel unless --yes is given (nothing is wiped). Each
  file that is not replaced is named on standard error ("... exists, kept").

Output:
  Reports ("N files decrypted.", "N files wiped.", ...) go to standard output,
  errors ("Error during encryption of PATH", ...) to standard error. Progress
  is shown on standard error when it is a terminal; for a file of 64 MiB or
  more with the bytes done, the rate and the time left.

Exit status:
  0  every file succeeded (check: every file is ok)
  1  a file failed, had a wrong key or was not processed (check: a file is not
     ok); the password prompt or the question was cancelled; or a file error
     ended the run
  2  usage error: bad command line, or a password that is not 5 to 30
     characters long, differs from its repetition or cannot be read
  130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM: the file in hand was given
     up (a wipe that had begun was finished), the counts were printed, and
     the program ended by the signal
)";
}

} // namespace quillock::cli

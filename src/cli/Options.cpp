#include "cli/Options.h"

#include <string_view>

namespace quillock::cli {

namespace {

struct Flag
{
    std::string_view name;
    bool Options::*member;
    bool encrypt, decrypt, wipe; // the commands that accept it
};

constexpr Flag Flags[] = {
    { "--keep", &Options::keep, true, true, false },
    { "--recursive", &Options::recursive, true, true, true },
    { "--password-stdin", &Options::passwordStdin, true, true, false },
    { "--replace", &Options::replace, false, true, false },
    { "--yes", &Options::yes, false, false, true },
};

bool Accepts(const Flag& flag, Command command)
{
    switch (command) {
    case Command::Encrypt:
        return flag.encrypt;
    case Command::Decrypt:
        return flag.decrypt;
    case Command::Wipe:
        return flag.wipe;
    default:
        return false;
    }
}

} // namespace

ParseResult ParseOptions(int argc, const char* const* argv)
{
    ParseResult result;
    Options& options = result.options;
    if (argc < 2) {
        result.error = "no command given";
        return result;
    }

    // --help and --version win wherever they appear, so that "quillock-cli decrypt --help" helps.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            options.command = Command::Help;
            return result;
        }
        if (arg == "--version") {
            options.command = Command::Version;
            return result;
        }
    }

    std::string_view command = argv[1];
    if (command == "encrypt")
        options.command = Command::Encrypt;
    else if (command == "decrypt")
        options.command = Command::Decrypt;
    else if (command == "wipe")
        options.command = Command::Wipe;
    else if (command == "help") {
        options.command = Command::Help;
        return result;
    } else {
        result.error = "unknown command '" + std::string(command) + "'";
        return result;
    }

    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.emplace_back(arg);
            continue;
        }
        const Flag* found = nullptr;
        for (const Flag& flag : Flags)
            if (flag.name == arg)
                found = &flag;
        if (!found) {
            result.error = "unknown option '" + std::string(arg) + "'";
            if (arg.rfind("--password", 0) == 0)
                result.error += " (the password is never taken from the command line; use --password-stdin)";
            return result;
        }
        if (!Accepts(*found, options.command)) {
            result.error = "option '" + std::string(arg) + "' does not apply to " + std::string(command);
            return result;
        }
        options.*(found->member) = true;
    }

    if (options.paths.empty())
        result.error = "no PATH given";
    return result;
}

std::string HelpText()
{
    return R"(Usage:
  quillock-cli encrypt [--keep] [--recursive] [--password-stdin] PATH...
  quillock-cli decrypt [--keep] [--recursive] [--password-stdin] [--replace] PATH...
  quillock-cli wipe [--yes] [--recursive] PATH...
  quillock-cli --help | --version

Enciphers files under a password, deciphers them again, or wipes them.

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

PATH:
  A file is taken as it is named. A folder is walked: every file in it, hidden
  ones included (encrypt takes all but .QLP and .QLD files, decrypt only .QLP
  and .QLD files, wipe all files). Sub-folders are walked only with
  --recursive, and never those whose name begins with "." nor symbolic links.
  A path named twice is processed once.

Options:
  --keep            encrypt: keep the original files.
                    decrypt: keep the enciphered files.
  --recursive       Walk the sub-folders of folders given as PATH.
  --password-stdin  Read the password from the first line of standard input
                    (a trailing newline or CR-LF is removed) instead of the
                    terminal. The password is never taken from the command line.
  --replace         decrypt: when a file of the restored name exists, replace it
                    without asking ("... exists. Replace?" answered yes).
  --yes             wipe: answer "DELETE THE FILES ?" with yes without asking.
  -h, --help        Show this help.
  --version         Show the version.

Password:
  5 to 30 characters. Without --password-stdin it is read from the terminal
  without echo: encrypt asks for it twice ("Password (5 to 30 characters
  long):", "Repeat It for verification:") and both must be equal; decrypt asks
  once. End of input (Ctrl-D) at the prompt cancels: nothing is done.

Questions:
  "... exists. Replace?" (decrypt) and "DELETE THE FILES ?" (wipe) are asked on
  the terminal; answer y (yes), n (no) or c (cancel). With no terminal, the
  replace question is answered no unless --replace is given, and the wipe
  question is answered cancel unless --yes is given (nothing is wiped).

Output:
  Reports ("N files decrypted.", "N files wiped.", ...) go to standard output,
  errors ("Error during encryption of PATH", ...) to standard error. Progress
  is shown on standard error when it is a terminal.

Exit status:
  0  every file succeeded
  1  a file failed, had a wrong key or was not processed; the password prompt
     or the question was cancelled; or a file error ended the run
  2  usage error: bad command line, or a password that is not 5 to 30
     characters long, differs from its repetition or cannot be read
)";
}

} // namespace quillock::cli

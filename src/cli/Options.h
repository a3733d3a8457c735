// The command line of quillock-cli: what to do, how, and on which paths.
#pragma once

#include "format/Format.h"

#include <string>
#include <vector>

namespace quillock::cli {

enum class Command { Encrypt, Decrypt, Wipe, Check, Help, Version };

// The bounds of the key derivation's work (encrypt, strong format).
constexpr unsigned MinKdfOps = 1, MaxKdfOps = 16, DefaultKdfOps = 3;
constexpr unsigned MinKdfMemMiB = 8, MaxKdfMemMiB = 1024, DefaultKdfMemMiB = 256;

struct Options
{
    Command command = Command::Help;
    bool keep = false; // encrypt: keep the originals; decrypt: keep the enciphered files
    bool recursive = false; // walk sub-folders of folders given as PATH
    bool passwordStdin = false; // the password is the first line of standard input
    bool replace = false; // decrypt: replace an existing file of the restored name without asking
    bool yes = false; // wipe: confirm without asking
    bool verbose = false; // say on standard error what could not be kept as safe as it should; check: the counts
    format::Kind format = format::Kind::Legacy; // encrypt: the format written, by its name in the formats' table
    bool formatChosen = false; // encrypt: --format was given (the default is then not noted)
    unsigned kdfOps = DefaultKdfOps; // encrypt: passes of the key derivation
    unsigned kdfMemMiB = DefaultKdfMemMiB; // encrypt: memory of the key derivation, in MiB
    std::vector<std::string> paths;
};

struct ParseResult
{
    Options options;
    std::string error; // not empty: a usage error, to be reported with exit status 2
};

ParseResult ParseOptions(int argc, const char* const* argv);

std::string HelpText();

// The options that the parser accepts for a command (or, for Help, before any), each with all its names as the
// help lists them: "-k, --keep", "--format". For the help's own check.
std::vector<std::string> OptionNames(Command command);

} // namespace quillock::cli

// The command line of quillock-cli: what to do, how, and on which paths.
#pragma once

#include <string>
#include <vector>

namespace quillock::cli {

enum class Command { Encrypt, Decrypt, Wipe, Help, Version };

struct Options
{
    Command command = Command::Help;
    bool keep = false; // encrypt: keep the originals; decrypt: keep the enciphered files
    bool recursive = false; // walk sub-folders of folders given as PATH
    bool passwordStdin = false; // the password is the first line of standard input
    bool replace = false; // decrypt: replace an existing file of the restored name without asking
    bool yes = false; // wipe: confirm without asking
    std::vector<std::string> paths;
};

struct ParseResult
{
    Options options;
    std::string error; // not empty: a usage error, to be reported with exit status 2
};

ParseResult ParseOptions(int argc, const char* const* argv);

std::string HelpText();

} // namespace quillock::cli

// How a program's C runtime splits its command line into argv, and the command
// line's own text operations that must not change that split.
//
// The rules every Microsoft C runtime shares: arguments are separated by blanks
// and tabs outside double quotes; 2n backslashes before a double quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 backslashes
// before one give n backslashes and a literal quote; other backslashes are
// literal. They differ in two places:
// - a pair of double quotes inside a quoted part gives one literal quote; the
//   quoted part then ends (msvcrt.dll, which mingw programs such as the
//   launcher use on Windows) or goes on (the runtimes from 2008 on, and Wine's
//   msvcrt);
// - the program name (argv[0]) is taken from the opening quote to the next
//   quote, or up to the first blank, with no backslash rules (Microsoft's
//   runtimes), or read by the general rules like every other argument (Wine).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class ArgvRules {
    kMsvcrt, // msvcrt.dll: program name verbatim; a pair inside quotes ends them
    kUcrt,   // 2008 and later: program name verbatim; a pair inside quotes keeps them open
    kWine,   // Wine's msvcrt: every argument by the general rules; a pair keeps them open
};

// The argv a program with these rules sees for this command line (argv[0]
// included). An empty line gives one empty program name.
std::vector<std::string> SplitCommandLine(std::string_view line, ArgvRules rules = ArgvRules::kMsvcrt);

// True when reading the argument text `args` (what follows the program name and
// its blank) with these rules ends inside a quoted part.
bool EndsInsideQuotes(std::string_view args, ArgvRules rules);

// Argument text with its forward slashes turned into backslashes without
// changing how any C runtime reads it: a run of slashes and backslashes that
// stands before a double quote is written so that the quote keeps its meaning
// (the backslashes it stands for are doubled). Every argument comes out as
// ToBackslashes of the argument it was.
std::string ArgumentsToBackslashes(std::string_view args);

// Argument text that ends outside any quoted part under every rule set: `args`
// itself when it does, else `args` with its trailing backslashes doubled and
// the fewest double quotes added that close it for all of them.
std::string CloseOpenQuotes(std::string_view args);

} // namespace core

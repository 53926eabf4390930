// The launcher's command line for any passed-on text: under every C runtime's
// rules the launcher's path comes first and the Bootstrap's own options come
// last, exactly; and the passed-on arguments are those of the text as written,
// with backslashes for slashes, whenever the text closes its own quotes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/CommandLine.h"
#include "core/LaunchCmd.h"
#include "core/PathText.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// Takes the text up to the next 0xFF byte (or the end) off the front.
std::string Field(std::string_view& input)
{
    const auto end = input.find('\xff');
    std::string field(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return field;
}

// A folder never holds a quote (nor a NUL: a command line cannot).
std::string AsFolder(std::string text)
{
    for (char& c : text)
        if (c == '"' || c == '\0')
            c = '_';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned flags = data[0];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    core::LaunchCmdParts parts;
    parts.console = (flags & 1) != 0;
    parts.cleanup = (flags & 2) != 0;
    parts.setupLoc = (flags & 4) ? AsFolder(Field(input)) : "C:\\Temp Dir\\_setup41";
    parts.startupLocation = (flags & 8) ? AsFolder(Field(input)) : ((flags & 16) ? "D:" : "C:\\My Depot");
    parts.launchValue = (flags & 32) ? AsFolder(Field(input)) : "launcher/launch.exe";
    parts.remaining = std::string(input);
    for (char& c : parts.remaining)
        if (c == '\0')
            c = ' ';

    const std::string cmd = core::ComposeLaunchCmd(parts);

    std::vector<std::string> own;
    if (!parts.console)
        own.push_back("-noconsole");
    if (parts.cleanup) {
        own.push_back("-cleandir");
        own.push_back(core::LaunchFolderArgument(parts.setupLoc));
    } else {
        own.push_back("-nocleanup");
    }
    own.push_back("-templocation");
    own.push_back(core::LaunchFolderArgument(parts.setupLoc));
    own.push_back("-startuplocation");
    own.push_back(core::LaunchFolderArgument(parts.startupLocation));

    const std::string launcher = core::ToBackslashes(parts.setupLoc + "\\" + parts.launchValue);
    // Wine reads the program name by the general rules, where a backslash right
    // before its closing quote escapes it (a launch key ending in a slash).
    const bool wineReadsThePath = launcher.back() != '\\';
    for (core::ArgvRules rules : {core::ArgvRules::kMsvcrt, core::ArgvRules::kUcrt, core::ArgvRules::kWine}) {
        if (rules == core::ArgvRules::kWine && !wineReadsThePath)
            continue;
        const std::vector<std::string> argv = core::SplitCommandLine(cmd, rules);
        Check(argv.size() >= 1 + own.size());
        Check(argv[0] == launcher);
        Check(std::equal(own.begin(), own.end(), argv.end() - static_cast<std::ptrdiff_t>(own.size())));

        // A passed-on text that closes its quotes (under both rules for a pair
        // inside quotes) reaches the launcher as the arguments it holds, slashes
        // turned.
        if (!core::EndsInsideQuotes(parts.remaining, core::ArgvRules::kMsvcrt) &&
            !core::EndsInsideQuotes(parts.remaining, core::ArgvRules::kUcrt)) {
            std::vector<std::string> expected = core::SplitCommandLine("p " + parts.remaining, rules);
            expected.erase(expected.begin());
            for (std::string& arg : expected)
                arg = core::ToBackslashes(arg);
            Check(argv.size() == 1 + expected.size() + own.size());
            Check(std::equal(expected.begin(), expected.end(), argv.begin() + 1));
        }
    }
    return 0;
}

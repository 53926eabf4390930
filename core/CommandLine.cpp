// Command-line splitting by the C runtime's rules, and the two rewrites of
// argument text that keep those rules' reading.
#include "core/CommandLine.h"

namespace core {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

// Reads arguments from `text` by the general rules; appends them to `args` when
// it is given. The first argument starts at the first character when
// `firstAtStart` is set (Wine's program name: leading blanks give an empty one),
// else at the first character that is not a blank. Returns whether the text
// ends inside a quoted part.
bool ScanArguments(std::string_view text, bool pairEndsQuotes, bool firstAtStart, std::vector<std::string>* args)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool inQuotes = false;
    bool first = firstAtStart;
    while (true) {
        if (!first) {
            while (i < n && IsBlank(text[i]))
                ++i;
            if (i == n)
                break;
        }
        first = false;
        std::string arg;
        while (i < n) {
            const char c = text[i];
            if (c == '\\' || c == '"') {
                std::size_t backslashes = 0;
                while (i < n && text[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    } else if (inQuotes && i + 1 < n && text[i + 1] == '"') {
                        // A pair inside a quoted part: one literal quote.
                        arg.push_back('"');
                        i += 2;
                        if (pairEndsQuotes)
                            inQuotes = false;
                    } else {
                        inQuotes = !inQuotes;
                        ++i;
                    }
                } else {
                    arg.append(backslashes, '\\');
                }
                continue;
            }
            if (!inQuotes && IsBlank(c))
                break;
            arg.push_back(c);
            ++i;
        }
        if (args != nullptr)
            args->push_back(std::move(arg));
        if (i == n)
            break;
    }
    return inQuotes;
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view line, ArgvRules rules)
{
    std::vector<std::string> argv;
    if (rules == ArgvRules::kWine) {
        ScanArguments(line, false, true, &argv);
        return argv;
    }

    // The program name: from an opening quote to the next quote (or the end),
    // else up to the first blank; backslashes are plain characters here.
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        const std::size_t end = close == std::string_view::npos ? line.size() : close;
        argv.emplace_back(line.substr(1, end - 1));
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        argv.emplace_back(line.substr(0, i));
    }
    ScanArguments(line.substr(i), rules == ArgvRules::kMsvcrt, false, &argv);
    return argv;
}

bool EndsInsideQuotes(std::string_view args, ArgvRules rules)
{
    return ScanArguments(args, rules == ArgvRules::kMsvcrt, false, nullptr);
}

std::string ArgumentsToBackslashes(std::string_view args)
{
    std::string out;
    out.reserve(args.size());
    std::size_t i = 0;
    while (i < args.size()) {
        if (!IsSlash(args[i])) {
            out.push_back(args[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < args.size() && IsSlash(args[end]))
            ++end;
        const std::string_view run = args.substr(i, end - i);
        if (end < args.size() && args[end] == '"') {
            // Before a quote only the backslashes right at it are escapes: t of
            // them give t / 2 backslashes and, when t is odd, make the quote a
            // literal one. The run stands for `literal` backslashes once its
            // slashes are turned; written doubled, the quote keeps its meaning.
            std::size_t trailing = 0;
            while (trailing < run.size() && run[run.size() - 1 - trailing] == '\\')
                ++trailing;
            const std::size_t literal = run.size() - trailing + trailing / 2;
            out.append(2 * literal + trailing % 2, '\\');
        } else {
            out.append(run.size(), '\\');
        }
        i = end;
    }
    return out;
}

std::string CloseOpenQuotes(std::string_view args)
{
    auto open = [](std::string_view text) {
        return EndsInsideQuotes(text, ArgvRules::kMsvcrt) || EndsInsideQuotes(text, ArgvRules::kUcrt);
    };
    std::string closed(args);
    if (!open(closed))
        return closed;

    // Backslashes at the end were literal; before the added quote they would
    // escape it, so they are doubled.
    std::size_t trailing = 0;
    while (trailing < args.size() && args[args.size() - 1 - trailing] == '\\')
        ++trailing;
    closed.append(trailing, '\\');

    // Quotes at the end pair up differently under the two rules for a pair
    // inside a quoted part; among any six counts of closing quotes at least one
    // leaves both outside, so at most five are added.
    for (int added = 1; added <= 6; ++added) {
        closed.push_back('"');
        if (!open(closed))
            break;
    }
    return closed;
}

} // namespace core

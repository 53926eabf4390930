#include "Glob.h"

#include <cstddef>

namespace runtimepack {

namespace {

// The end of the set at pattern[at] (on its '['), past its ']'; 0 when the
// set is not closed.
std::size_t SetEnd(std::string_view pattern, std::size_t at)
{
    std::size_t i = at + 1;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^'))
        ++i;
    const std::size_t first = i;
    for (; i < pattern.size(); ++i)
        if (pattern[i] == ']' && i != first)
            return i + 1;
    return 0;
}

bool InSet(std::string_view set, char c)
{
    // set is "[...]" whole.
    std::size_t i = 1;
    const bool negate = set[i] == '!' || set[i] == '^';
    if (negate)
        ++i;
    bool found = false;
    const std::size_t end = set.size() - 1;
    for (; i < end; ++i) {
        if (i + 2 < end && set[i + 1] == '-') {
            found = found || (c >= set[i] && c <= set[i + 2]);
            i += 2;
        } else {
            found = found || c == set[i];
        }
    }
    return found != negate;
}

// The next part of a '/'-separated text at `at`, advancing at past its '/'.
std::string_view NextPart(std::string_view text, std::size_t& at)
{
    const std::size_t slash = text.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
    const std::string_view part = text.substr(at, end - at);
    at = end + 1;
    return part;
}

} // namespace

// Two pointers and the last star: on a mismatch the last '*' takes one more
// character and the match resumes after it. Each character of the name is
// looked at no more than once per pattern position, so the time is linear
// in the name for a given pattern.
bool MatchesName(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            starP = p;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t next = p + 1;
            bool match = false;
            if (pattern[p] == '[' && (next = SetEnd(pattern, p)) != 0)
                match = InSet(pattern.substr(p, next - p), name[n]);
            else if ((next = p + 1), pattern[p] == '?')
                match = true;
            else
                match = pattern[p] == name[n];
            if (match) {
                p = next;
                ++n;
                continue;
            }
        }
        if (starP == std::string_view::npos)
            return false;
        p = starP;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The same over names: a whole part "**" is the star, every other part
// matches one name.
bool MatchesExclude(std::string_view pattern, std::string_view path, bool folder)
{
    while (pattern.substr(0, 2) == "./")
        pattern.remove_prefix(2);
    bool foldersOnly = false;
    while (pattern.size() > 1 && pattern.back() == '/') {
        pattern.remove_suffix(1);
        foldersOnly = true;
    }
    if (foldersOnly && !folder)
        return false;
    if (pattern.find('/') == std::string_view::npos) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string_view::npos)
            path.remove_prefix(slash + 1);
        return MatchesName(pattern, path);
    }

    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    const std::size_t patternEnd = pattern.size() + 1, pathEnd = path.size() + 1;
    while (n < pathEnd) {
        if (p < patternEnd) {
            std::size_t afterPart = p;
            const std::string_view part = NextPart(pattern, afterPart);
            if (part == "**") {
                p = afterPart;
                starP = p;
                starN = n;
                continue;
            }
            std::size_t afterName = n;
            if (MatchesName(part, NextPart(path, afterName))) {
                p = afterPart;
                n = afterName;
                continue;
            }
        }
        if (starP == std::string_view::npos || starN >= pathEnd)
            return false;
        p = starP;
        NextPart(path, starN); // the "**" takes one more name
        n = starN;
    }
    // What is left of the pattern must be stars only.
    while (p < patternEnd) {
        if (NextPart(pattern, p) != "**")
            return false;
    }
    return true;
}

} // namespace runtimepack

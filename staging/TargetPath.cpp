#include "staging/TargetPath.h"

#include <algorithm>
#include <vector>

namespace staging {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Splits at separators, dropping empty components.
std::vector<std::string> Components(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (IsSeparator(c)) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

bool OnlyDotsAndBlanks(const std::string& name)
{
    return name.find_first_not_of(". ") == std::string::npos;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::string::size_type i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

} // namespace

std::optional<std::string> ResolveFullPath(const std::string& path)
{
    std::string root;
    std::vector<std::string> rest;
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) {
        root = path.substr(0, 2) + "\\";
        rest = Components(path.substr(3));
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share is the root of a UNC path: ".." never climbs above it.
        rest = Components(path.substr(2));
        if (rest.size() < 2 || rest[0] == "." || rest[0] == ".." || rest[1] == "." || rest[1] == "..")
            return std::nullopt;
        root = "\\\\" + rest[0] + "\\" + rest[1] + "\\";
        rest.erase(rest.begin(), rest.begin() + 2);
    } else {
        // Relative, rooted on the current drive, or relative to a drive's own
        // current folder: none of them says by itself where it lands.
        return std::nullopt;
    }

    std::vector<std::string> resolved;
    for (const std::string& name : rest) {
        if (name == ".")
            continue;
        if (name == "..") {
            if (resolved.empty())
                return std::nullopt;
            resolved.pop_back();
            continue;
        }
        if (name.find(':') != std::string::npos)
            return std::nullopt;
        if (OnlyDotsAndBlanks(name)) {
            // Windows trims trailing dots and blanks: one dot at most stays
            // where it is, more could climb.
            if (std::count(name.begin(), name.end(), '.') > 1)
                return std::nullopt;
            continue;
        }
        resolved.push_back(name);
    }

    std::string result = root;
    for (std::vector<std::string>::size_type i = 0; i < resolved.size(); ++i) {
        if (i > 0)
            result += '\\';
        result += resolved[i];
    }
    return result;
}

bool StaysInside(const std::string& folder, const std::string& path)
{
    const auto base = ResolveFullPath(folder);
    const auto candidate = ResolveFullPath(path);
    if (!base || !candidate)
        return false;
    // A root keeps its trailing backslash; any other folder gets one, so that
    // the prefix ends on a component boundary.
    const std::string prefix = base->back() == '\\' ? *base : *base + "\\";
    if (EqualIgnoringAsciiCase(*candidate + "\\", prefix) || EqualIgnoringAsciiCase(*candidate, *base))
        return true;
    return candidate->size() > prefix.size() && EqualIgnoringAsciiCase(candidate->substr(0, prefix.size()), prefix);
}

} // namespace staging

/*
 * Resolves paths as text and compares them by root and names. Resolve() does the work for both
 * public functions: it picks the root, splits the rest with Components() and applies "." and ".."
 * on a stack of names. ResolvePath() joins the result again, while StaysInside() resolves both
 * paths and looks for the folder's names at the front of the other's. A path that fails to resolve
 * gives no text and is inside nothing.
 */
#include "core/TargetPath.h"

#include <algorithm>
#include <vector>

namespace core {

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
    // Bytes outside A to Z pass unchanged, so non-ASCII letters must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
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

// A path taken apart: where it starts, and the names below that.
struct Resolved {
    std::string root; // "X:\", "\\server\share\", "\", "X:" or empty (relative)
    std::vector<std::string> names;
};

std::optional<Resolved> Resolve(const std::string& path)
{
    Resolved result;
    std::vector<std::string> rest;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share is the root of a UNC path: ".." never climbs above it.
        rest = Components(path.substr(2));
        if (rest.size() < 2 || rest[0] == "." || rest[0] == ".." || rest[1] == "." || rest[1] == "..")
            return std::nullopt;
        result.root = "\\\\" + rest[0] + "\\" + rest[1] + "\\";
        rest.erase(rest.begin(), rest.begin() + 2);
    } else if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
        // "C:\x" gets the root "C:\", but "C:x" gets "C:", so the two never compare as the same
        // start.
        const bool full = path.size() >= 3 && IsSeparator(path[2]);
        result.root = path.substr(0, 2) + (full ? "\\" : "");
        rest = Components(path.substr(2));
    } else {
        result.root = !path.empty() && IsSeparator(path[0]) ? "\\" : "";
        rest = Components(path);
    }

    for (const std::string& name : rest) {
        if (name == ".")
            continue;
        if (name == "..") {
            // Names are popped as they come, so "a\..\..\b" fails at the second ".." even though a
            // name follows.
            if (result.names.empty())
                return std::nullopt;
            result.names.pop_back();
            continue;
        }
        if (name.find(':') != std::string::npos)
            return std::nullopt;
        if (name.find_first_not_of(". ") == std::string::npos) {
            // Windows trims trailing dots and blanks: one dot at most stays
            // where it is, more could climb.
            if (std::count(name.begin(), name.end(), '.') > 1)
                return std::nullopt;
            continue;
        }
        result.names.push_back(name);
    }
    return result;
}

} // namespace

std::optional<std::string> ResolvePath(const std::string& path)
{
    const auto resolved = Resolve(path);
    if (!resolved)
        return std::nullopt;
    std::string text = resolved->root;
    for (std::vector<std::string>::size_type i = 0; i < resolved->names.size(); ++i) {
        // The root brings its own separator where it has one; adding another before the first name
        // would turn "C:x" into "C:\x".
        if (i > 0)
            text += '\\';
        text += resolved->names[i];
    }
    return text;
}

bool StaysInside(const std::string& folder, const std::string& path)
{
    const auto base = Resolve(folder);
    const auto candidate = Resolve(path);
    // The size check also keeps std::equal below from reading past the candidate's names.
    if (!base || !candidate || !EqualIgnoringAsciiCase(base->root, candidate->root) ||
        candidate->names.size() < base->names.size())
        return false;
    return std::equal(base->names.begin(), base->names.end(), candidate->names.begin(), EqualIgnoringAsciiCase);
}

} // namespace core

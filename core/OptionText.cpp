#include "core/OptionText.h"

#include "core/LowerCase.h"

namespace core {

namespace {

using size_type = std::string::size_type;

void Trim(std::string& text, const char* chars)
{
    const auto first = text.find_first_not_of(chars);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(chars) + 1);
    text.erase(0, first);
}

bool IsNameEdge(char c)
{
    return c == ' ' || c == '\t';
}

// The first occurrence of option in the lower-cased text that stands as a whole
// name outside double quotes, or npos. A quote opens and the next one closes, as
// a quoted value is read; one left open runs to the end of the text.
size_type FindWholeName(const std::string& lower, const std::string& option)
{
    bool quoted = false;
    size_type counted = 0; // quotes before this position are counted
    for (auto pos = lower.find(option); pos != std::string::npos; pos = lower.find(option, pos + 1)) {
        for (; counted < pos; ++counted)
            if (lower[counted] == '"')
                quoted = !quoted;
        if (quoted)
            continue;
        const auto end = pos + option.size();
        const bool starts = pos == 0 || IsNameEdge(lower[pos - 1]);
        const bool ends = end == lower.size() || IsNameEdge(lower[end]);
        if (starts && ends)
            return pos;
    }
    return std::string::npos;
}

// The value rules of GetOptionValue, for an option of `length` characters found
// at `start`.
std::string TakeValue(std::string& cmdLine, size_type start, size_type length, bool consume)
{
    auto begin = start + length;
    while (begin < cmdLine.size() && cmdLine[begin] == ' ')
        ++begin;

    // A quoted value runs to its closing quote, any other to the next blank;
    // both include that closing character. Without one the value runs to the end.
    auto end = begin;
    if (begin < cmdLine.size()) {
        const char closing = cmdLine[begin] == '"' ? '"' : ' ';
        const auto close = cmdLine.find(closing, begin + 1);
        end = close == std::string::npos ? cmdLine.size() : close + 1;
    }

    std::string value = cmdLine.substr(begin, end - begin);
    if (consume) {
        cmdLine.erase(start, end - start);
        TrimWhiteSpace(cmdLine);
    }
    Trim(value, "\" ");
    return value;
}

} // namespace

void TrimWhiteSpace(std::string& text)
{
    Trim(text, kWhiteSpace);
}

bool HasText(const std::string& cmdLine, const std::string& text)
{
    return cmdLine.find(text) != std::string::npos;
}

size_type FindOption(std::string& cmdLine, const std::string& option, bool consume)
{
    // Only the copy is lower-cased: names match in any case, values keep theirs.
    const auto pos = FindWholeName(LowerCopy(cmdLine), option);
    if (pos != std::string::npos && consume) {
        cmdLine.erase(pos, option.size());
        TrimWhiteSpace(cmdLine);
    }
    return pos;
}

std::string GetOptionValue(std::string& cmdLine, const std::string& option, bool consume)
{
    const auto start = FindOption(cmdLine, option, false);
    if (start == std::string::npos)
        return std::string();
    return TakeValue(cmdLine, start, option.size(), consume);
}

} // namespace core

#include "core/HelpRequest.h"

#include <cstring>

#include "core/OptionNames.h"
#include "core/OptionText.h"

namespace core {

namespace {

// The words that may stand beside a help word, each once.
const char* const kBeside[] = {Option::kQuiet, Option::kNoMessage, Option::kAppLogLoc};
constexpr unsigned kAppLogLocIndex = 2;

bool IsWhite(char c)
{
    return c != '\0' && std::strchr(kWhiteSpace, c) != nullptr;
}

// The word is the (lower-case, ASCII) name, in any case.
bool Is(std::string_view word, const char* name)
{
    std::size_t i = 0;
    for (; i < word.size(); ++i) {
        // A word longer than the name ends the match before the name's end
        // is passed (a zero byte in the word would otherwise match it).
        if (name[i] == '\0')
            return false;
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + ('a' - 'A')) : word[i];
        if (c != name[i])
            return false;
    }
    return name[i] == '\0';
}

} // namespace

bool IsHelpRequest(std::string_view text)
{
    bool asked = false;
    unsigned seen = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsWhite(text[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < text.size() && !IsWhite(text[at]))
            ++at;
        const std::string_view word = text.substr(start, at - start);
        if (Is(word, "/?") || Is(word, "-?") || Is(word, "-help")) {
            asked = true;
            continue;
        }
        unsigned which = 0;
        while (which < 3 && !Is(word, kBeside[which]))
            ++which;
        if (which == 3 || (seen & (1u << which)) != 0)
            return false;
        seen |= 1u << which;
        if (which == kAppLogLocIndex) {
            // Its value as the parse reads one: after blanks, a quoted text up
            // to its closing quote, else up to the next blank.
            while (at < text.size() && text[at] == ' ')
                ++at;
            if (at < text.size()) {
                const auto end = text.find(text[at] == '"' ? '"' : ' ', at + 1);
                at = end == std::string_view::npos ? text.size() : end + 1;
            }
        }
    }
    return asked;
}

} // namespace core

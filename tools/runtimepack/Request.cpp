#include "Request.h"

namespace runtimepack {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The line ends with the word, a blank before it.
bool EndsWithWord(std::string_view text, std::string_view word)
{
    return text.size() > word.size() && IsBlank(text[text.size() - word.size() - 1]) &&
           std::string_view(text.data() + text.size() - word.size(), word.size()) == word;
}

// The text after the program's name: after its closing quote when quoted,
// else after the first blank.
std::string_view AfterProgram(std::string_view text)
{
    if (!text.empty() && text.front() == '"') {
        const std::size_t close = text.find('"', 1);
        if (close == std::string_view::npos)
            return {};
        text.remove_prefix(close + 1);
        return text;
    }
    std::size_t i = 0;
    while (i < text.size() && !IsBlank(text[i]))
        ++i;
    text.remove_prefix(i);
    return text;
}

} // namespace

Request ParseRequest(std::string_view commandLine)
{
    Request request;
    const std::string_view line = TrimRight(commandLine);
    // The size query's path is not quoted and may hold blanks: only the end counts.
    const struct {
        std::string_view word;
        RequestKind kind;
    } endings[] = {{"-z", RequestKind::Size},
                   {"-t", RequestKind::Verify},
                   {"--version", RequestKind::Version},
                   {"--help", RequestKind::Help},
                   {"/?", RequestKind::Help}};
    for (const auto& ending : endings)
        if (EndsWithWord(line, ending.word)) {
            request.kind = ending.kind;
            return request;
        }
    std::string_view rest = AfterProgram(line);
    if (rest.empty() || !IsBlank(rest.front()))
        return request;
    rest = TrimLeft(rest);
    if (rest.size() < 3 || rest[0] != '-' || rest[1] != 'd' || !IsBlank(rest[2]))
        return request;
    rest.remove_prefix(3);
    rest = TrimLeft(rest);
    if (!rest.empty() && rest.front() == '"') {
        // A quoted folder: nothing may follow its closing quote.
        if (rest.size() < 2 || rest.back() != '"' || rest.find('"', 1) != rest.size() - 1)
            return request;
        rest.remove_prefix(1);
        rest.remove_suffix(1);
    }
    if (rest.empty())
        return request;
    request.kind = RequestKind::Unpack;
    request.folder = rest;
    return request;
}

} // namespace runtimepack

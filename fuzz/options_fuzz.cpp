// Options in arbitrary command-line text: the parse, and finding, reading and
// cutting one option. No crash, no undefined behaviour, and these hold:
// lower-casing keeps the length; a look-up that does not consume leaves the text
// alone; consuming never grows the text and removes at least what it reports;
// a value carries no quote or blank at its ends; an option is found exactly
// where a word of the text (split at blanks and tabs outside double quotes) is
// its name, and a flag of the parse is set exactly when its name is such a word;
// a help request holds a help word and turns into a run with one word more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/HelpRequest.h"
#include "core/LowerCase.h"
#include "core/OptionText.h"
#include "core/ParseOptions.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

const char* const kOptions[] = {
    "-wait",    "-console",     "-noconsole",    "-quiet",     "-nomessage", "-applogloc",
    "-jrehome", "-javaoptions", "-templocation", "-nocleanup", "-cleandir",  "-datalocation",
    "-autorun", "-jre",         "-jretarget",    "-copy1",     "-copy10",    "-",
    ""};
constexpr std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// The words of the text, split at blanks and tabs that stand outside double
// quotes (a quote opens, the next one closes, wherever they stand), with their
// positions and their quotes kept: the plain reading of "a whole name" that the
// look-ups must agree with.
struct Word {
    std::size_t pos;
    std::string text;
};

std::vector<Word> Words(const std::string& text)
{
    std::vector<Word> words;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"')
            quoted = !quoted;
        if (i == text.size() || (!quoted && (text[i] == ' ' || text[i] == '\t'))) {
            words.push_back({start, text.substr(start, i - start)});
            start = i + 1;
        }
    }
    return words;
}

// Whether the position lies between a double quote and the next one (or the
// end of the text, when none follows).
bool InsideQuotes(const std::string& text, std::size_t pos)
{
    bool quoted = false;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == '"')
            quoted = !quoted;
    return quoted;
}

// Where the first word equal to name starts, or npos.
std::size_t FirstWord(const std::string& lower, const std::string& name)
{
    for (const Word& word : Words(lower))
        if (word.text == name)
            return word.pos;
    return std::string::npos;
}

bool ValueIsTrimmed(const std::string& value)
{
    return value.empty() ||
           (value.front() != '"' && value.front() != ' ' && value.back() != '"' && value.back() != ' ');
}

void CheckParse(const std::string& text)
{
    const std::string lower = core::LowerCopy(text);
    Check(lower.size() == text.size());
    Check(core::LowerCopy(lower) == lower);

    const core::ParsedOptions p = core::ParseOptions(text);
    Check(p.remaining.size() <= text.size());
    Check(p.remaining == text || p.remaining.find_first_of(core::kWhiteSpace) != 0);
    // "-wait" is looked for first, in the text as given; the flags after it
    // only after cuts of whole names, which leave the words around them as they
    // were. Only the white space stripped from the ends after a cut may bring a
    // word to the edge of the text ("\n-quiet" becomes "-quiet").
    const bool plainSpace = text.find_first_of("\r\n\v\f") == std::string::npos;
    Check(p.wait == (FirstWord(lower, "-wait") != std::string::npos));
    const struct {
        bool set;
        const char* name;
    } flags[] = {{!p.console, "-noconsole"}, {p.quiet, "-quiet"}, {p.noMessage, "-nomessage"}};
    for (const auto& flag : flags) {
        const bool word = FirstWord(lower, flag.name) != std::string::npos;
        Check(!word || flag.set);
        Check(!plainSpace || flag.set == word);
    }
    for (const std::string* value :
         {&p.appLogLoc, &p.jreHome, &p.javaOptions, &p.tempLocation, &p.cleanDir, &p.dataLocation}) {
        Check(value->size() <= text.size());
        Check(ValueIsTrimmed(*value));
    }
}

void CheckOption(const std::string& text, const std::string& option)
{
    std::string line = text;
    const auto pos = core::FindOption(line, option, false);
    Check(line == text);
    Check(pos == std::string::npos || pos + option.size() <= text.size());
    // An option of one word is found where the first such word of the text
    // starts; one that holds blanks, tabs or quotes (no real name does) at
    // least stands between edges, outside quotes, where it is found.
    const std::string lower = core::LowerCopy(text);
    if (option.find_first_of(" \t\"") == std::string::npos) {
        Check(pos == FirstWord(lower, option));
    } else if (pos != std::string::npos) {
        const std::size_t end = pos + option.size();
        Check(!InsideQuotes(lower, pos));
        Check(lower.compare(pos, option.size(), option) == 0);
        Check(pos == 0 || lower[pos - 1] == ' ' || lower[pos - 1] == '\t');
        Check(end == lower.size() || lower[end] == ' ' || lower[end] == '\t');
    }
    core::FindOption(line, option, true);
    Check(pos == std::string::npos ? line == text : line.size() + option.size() <= text.size());

    line = text;
    const std::string value = core::GetOptionValue(line, option, false);
    Check(line == text);
    Check(ValueIsTrimmed(value));
    Check(core::GetOptionValue(line, option, true) == value);
    Check(pos == std::string::npos ? line == text : line.size() + option.size() + value.size() <= text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the option: one of the known ones, or the input's
    // own text up to its first line feed.
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string option;
    std::string text = input;
    if (data[0] < kOptionCount) {
        option = kOptions[data[0]];
    } else if (const auto cut = input.find('\n'); cut != std::string::npos) {
        option = core::LowerCopy(input.substr(0, cut));
        text = input.substr(cut + 1);
    }
    CheckParse(text);
    CheckOption(text, option);
    // A help request holds a help word, and any further word makes it a run.
    // (Without double quotes, which only the log file's value may hold here.)
    if (text.find('"') == std::string::npos && core::IsHelpRequest(text)) {
        std::string lower = core::LowerCopy(text);
        for (char& c : lower)
            if (c != '\0' && std::string_view(core::kWhiteSpace).find(c) != std::string_view::npos)
                c = ' ';
        Check(FirstWord(lower, "/?") != std::string::npos || FirstWord(lower, "-?") != std::string::npos ||
              FirstWord(lower, "-help") != std::string::npos);
        // (Without a log file named, whose value the word could join.)
        if (lower.find("-applogloc") == std::string::npos)
            Check(!core::IsHelpRequest(text + " x"));
    }
    return 0;
}

// Options in arbitrary command-line text: the parse, and finding, reading and
// cutting one option. No crash, no undefined behaviour, and these hold:
// lower-casing keeps the length; a look-up that does not consume leaves the text
// alone; consuming never grows the text and removes at least what it reports;
// a value carries no quote or blank at its ends; a whole-name match is also a
// substring match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    // "-wait" is looked for first, in the text as given. A later flag may stand
    // only in the text that earlier cuts left ("-nomes-noconsolesage" holds
    // "-nomessage" once "-noconsole" is cut), as substring matching has it.
    Check(p.wait == (lower.find("-wait") != std::string::npos));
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
    core::FindOption(line, option, true);
    Check(pos == std::string::npos ? line == text : line.size() + option.size() <= text.size());

    line = text;
    const std::string value = core::GetOptionValue(line, option, false);
    Check(line == text);
    Check(ValueIsTrimmed(value));
    Check(core::GetOptionValue(line, option, true) == value);
    Check(pos == std::string::npos ? line == text : line.size() + option.size() + value.size() <= text.size());

    line = text;
    const std::string override = core::GetOverrideValue(line, option, false);
    Check(line == text);
    Check(ValueIsTrimmed(override));
    Check(core::GetOverrideValue(line, option, true) == override);
    Check(line.size() <= text.size());
    Check(line == text || pos != std::string::npos); // a whole name is a substring too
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
    return 0;
}

#include "core/HelpRequest.h"

#include "core/LowerCase.h"
#include "core/OptionNames.h"
#include "core/OptionText.h"

namespace core {

bool IsHelpRequest(std::string text)
{
    // The options that may stand beside a help word, cut as the parse reads them.
    FindOption(text, Option::kNoMessage, true);
    FindOption(text, Option::kQuiet, true);
    const std::string appLogLoc = std::string("-") + Option::kAppLogLocKey;
    if (FindOption(text, appLogLoc, false) != std::string::npos)
        GetOptionValue(text, appLogLoc, true);

    bool asked = false;
    const std::string lower = LowerCopy(text);
    std::string::size_type pos = 0;
    while (pos < lower.size()) {
        const auto start = lower.find_first_not_of(kWhiteSpace, pos);
        if (start == std::string::npos)
            break;
        auto end = lower.find_first_of(kWhiteSpace, start);
        if (end == std::string::npos)
            end = lower.size();
        const std::string word = lower.substr(start, end - start);
        if (word != "/?" && word != "-?" && word != "-help")
            return false;
        asked = true;
        pos = end;
    }
    return asked;
}

} // namespace core

/*
 * Turns a command line into a ParsedOptions by running FindOption and GetOptionValue over one
 * string that shrinks as options are cut from it. The parse works on its own copy, and whatever
 * the last step leaves becomes the remaining text.
 */
#include "core/ParseOptions.h"

#include "core/OptionNames.h"
#include "core/OptionText.h"

namespace core {

namespace {

bool Cut(std::string& text, const char* option)
{
    return FindOption(text, option, true) != std::string::npos;
}

bool Seen(std::string& text, const char* option)
{
    return FindOption(text, option, false) != std::string::npos;
}

} // namespace

ParsedOptions ParseOptions(std::string text)
{
    // Each step reads the text as the earlier ones left it.
    ParsedOptions parsed;

    parsed.wait = Cut(text, Option::kWait);
    // The result is dropped because the next step alone decides console; this call just keeps the
    // name out of the remaining text.
    Cut(text, Option::kConsole);
    parsed.console = !Cut(text, Option::kNoConsole);
    parsed.quiet = Seen(text, Option::kQuiet);
    parsed.noMessage = Cut(text, Option::kNoMessage);
    parsed.appLogLoc = GetOptionValue(text, std::string("-") + Option::kAppLogLocKey, false);
    parsed.jreHome = GetOptionValue(text, Option::kJreHome, true);
    parsed.javaOptions = GetOptionValue(text, Option::kJavaOptions, false);
    parsed.tempLocation = GetOptionValue(text, Option::kTempLocation, true);
    parsed.cleanup = !Cut(text, Option::kNoCleanup);
    parsed.cleanDir = GetOptionValue(text, Option::kCleanDir, true);
    parsed.dataLocation = GetOptionValue(text, Option::kDataLocation, false);
    parsed.autorun = Cut(text, Option::kAutorun);

    parsed.remaining = std::move(text);
    return parsed;
}

} // namespace core

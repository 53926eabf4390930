// Which command lines ask for the options box rather than for a run.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/HelpRequest.h"

namespace {

TEST(HelpRequest, OnlyHelpWordsWithTheOptionsThatMayStandBeside)
{
    const struct {
        const char* text;
        bool help;
    } cases[] = {
        {"/?", true},
        {"-?", true},
        {"-help", true},
        {"-HELP", true},
        {"  /?\t", true},
        {"/? -?", true},
        {"-nomessage /?", true},
        {"/? -quiet -nomessage", true},
        {"-applogloc C:\\logs\\run.log /?", true},
        {"/? -applogloc \"C:\\log dir\\run.log\" -quiet", true},
        {"", false},
        {"-quiet -nomessage", false},
        {"/?x", false},
        {"-helpme", false},
        {"help", false},
        {"/? -wait", false},
        {"/? setup.ini", false},
        {"/? -quiet -quiet", false},
        {"-applogloc /?", false},
        {"-applogloc \"/? \" x", false},
        {"/? -templocation C:\\t", false},
        {"/? -Dkey=-help", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::IsHelpRequest(c.text), c.help) << "'" << c.text << "'";

    // A word that runs on past a name with zero bytes is no help word (the
    // match once read past the name's end).
    EXPECT_FALSE(core::IsHelpRequest(std::string_view("-?\0\0\0\0", 6)));
    EXPECT_FALSE(core::IsHelpRequest(std::string_view("/? -quiet\0\0\0", 12)));
}

} // namespace

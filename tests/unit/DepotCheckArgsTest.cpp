// The depot check's pure parts: its command line and what counts as a
// placeholder left after expansion.
#include <gtest/gtest.h>

#include "CheckArgs.h"
#include "Report.h"

using depotcheck::LeftPlaceholders;
using depotcheck::ParseCheckArgs;

// Gives each option once, in both forms: value in the next word, or joined by an equals sign as
// with --signatures. The second parse has only a depot, which is enough, and pins the defaults.
TEST(DepotCheckArgs, OptionsAndDepot)
{
    const auto parsed = ParseCheckArgs({"--run-package", "--exe-name", "install", "--staging", "D:\\stage\\",
                                        "--signatures=Z:\\tmp\\verdicts", "--list-signed", "Z:\\depot"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.args.signatures, "Z:\\tmp\\verdicts");
    EXPECT_TRUE(parsed.args.listSigned);
    EXPECT_EQ(parsed.args.depot, "Z:\\depot");
    // The extension is added when missing, and AppNameOf takes it off again.
    EXPECT_EQ(parsed.args.exeName, "install.exe");
    EXPECT_EQ(depotcheck::AppNameOf(parsed.args.exeName), "install");
    // The trailing backslash of "D:\\stage\\" is dropped.
    EXPECT_EQ(parsed.args.staging, "D:\\stage");
    EXPECT_TRUE(parsed.args.runPackage);

    const auto plain = ParseCheckArgs({"Z:\\depot"});
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.args.exeName, "setup.exe");
    EXPECT_EQ(plain.args.staging.size(), 60u);
    EXPECT_FALSE(plain.args.runPackage);
    EXPECT_TRUE(plain.args.signatures.empty());
    EXPECT_FALSE(plain.args.listSigned);
}

TEST(DepotCheckArgs, BadUsage)
{
    // In order: no depot, an option without its value (twice), a relative staging folder, a path
    // as the exe name, an unknown option, and two depots.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--staging"},
        {"Z:\\depot", "--signatures"},
        {"--staging", "stage", "Z:\\depot"},
        {"--exe-name", "a\\setup.exe", "Z:\\depot"},
        {"-x", "Z:\\depot"},
        {"Z:\\a", "Z:\\b"},
    };
    for (const auto& words : cases)
        EXPECT_FALSE(ParseCheckArgs(words).ok) << testing::PrintToString(words);
}

TEST(DepotCheckPlaceholders, WhatIsLeft)
{
    // A placeholder needs a name between its brackets, so "<>" is none. In "<<A>" the match starts
    // at the later bracket, giving "<A>".
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"plain\\path.txt", {}},
        {"a-<VER>\\b-<X>", {"<VER>", "<X>"}},
        {"<>", {}},
        {"<<A>", {"<A>"}},
        {"a<b", {}},
        {"a>b<", {}},
    };
    for (const auto& [text, left] : cases)
        EXPECT_EQ(LeftPlaceholders(text), left) << text;
}

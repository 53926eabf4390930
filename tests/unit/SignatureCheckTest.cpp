// The depot check's reading of signature verdicts: the outside verifier's
// file, what each verdict weighs, and one verification per program.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "SignatureCheck.h"

using depotcheck::Level;
using depotcheck::ListedVerifier;
using depotcheck::SignatureCheck;
using depotcheck::SignatureState;
using depotcheck::SignatureVerdict;

namespace {

// The wrapper's lines, as osslsigncode's verdicts reach the check.
TEST(SignatureVerdicts, EachStateWeighs)
{
    struct Case {
        std::string state;
        Level level;
    };
    const Case cases[] = {
        {"valid", Level::kInfo},
        {"bad-digest", Level::kError},
        {"untrusted", Level::kWarning},
        {"expired", Level::kWarning},
        {"unsigned", Level::kWarning},
        {"failed", Level::kWarning},
        {"not-checked", Level::kNotChecked},
    };
    for (const Case& c : cases) {
        const std::string path = "Z:\\depot\\a\tb\\setup.exe"; // the path is last: a tab in it is its own
        ListedVerifier verifier(c.state + "\tthe verifier's words\t" + path + "\r\n");
        const SignatureVerdict verdict = verifier.Verify(path);
        EXPECT_EQ(verdict.detail, "the verifier's words") << c.state;
        const depotcheck::Finding finding = depotcheck::SignatureFinding(verdict, path);
        EXPECT_EQ(finding.level, c.level) << c.state;
        EXPECT_NE(finding.text.find(path), std::string::npos) << finding.text;
        EXPECT_NE(finding.text.find("the verifier's words"), std::string::npos) << finding.text;
    }
}

// Lines the check cannot read leave their file unchecked, never passed.
TEST(SignatureVerdicts, UnreadableOrMissingIsNotChecked)
{
    ListedVerifier verifier("valid\tok\tZ:\\d\\listed.exe\n"
                            "sound\tok\tZ:\\d\\unknown-state.exe\n"
                            "valid Z:\\d\\no-tabs.exe\n"
                            "\n");
    EXPECT_EQ(verifier.Verify("Z:\\d\\listed.exe").state, SignatureState::kValid);
    for (const char* path : {"Z:\\d\\unknown-state.exe", "Z:\\d\\no-tabs.exe", "Z:\\d\\LISTED.exe", "Z:\\d\\other.exe"})
        EXPECT_EQ(verifier.Verify(path).state, SignatureState::kNotChecked) << path;
}

// A package that both platforms name is verified once; its finding joins
// both sections.
TEST(SignatureCheck, OnceAFile)
{
    class Counting : public depotcheck::SignatureVerifier {
    public:
        SignatureVerdict Verify(const std::string& path) override
        {
            ++asked[path];
            return {SignatureState::kBadDigest, std::string()};
        }
        std::map<std::string, int> asked;
    } verifier;
    depotcheck::Report report;
    SignatureCheck check(verifier, report);
    check.Check("Z:\\d\\setup.exe", "setup.exe", "", "");
    check.Check("Z:\\d\\jre.exe", "Product.ini", "[win]", "jre");
    check.Check("Z:\\d\\jre.exe", "Product.ini", "[wx6]", "jre");
    EXPECT_EQ(verifier.asked["Z:\\d\\jre.exe"], 1);
    EXPECT_EQ(report.Errors(), 2);
    ASSERT_EQ(report.Findings().size(), 2u);
    EXPECT_EQ(report.Findings()[0].file, "setup.exe");
    EXPECT_EQ(report.Findings()[1].section, "[win] [wx6]");
    EXPECT_EQ(report.ExitCode(), 1);
}

} // namespace

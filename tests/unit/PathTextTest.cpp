// Path quoting, slash conversion and the program's folders.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sys/EnvCalls.h"

namespace {

TEST(PathText, QuotePath)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"D:", "D:\\"}, {"D:\\", "\"D:\\\""}, {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
        {"", "\"\""},   {"ab", "\"ab\""},     {"\\\\server\\share", "\"\\\\server\\share\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnvCalls::QuotePath(c.in), c.out) << c.in;
}

TEST(PathText, ToBackslashes)
{
    // Slashes are replaced one for one: doubled ones stay doubled, and even a URL's are turned.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/b//c", "a\\b\\\\c"},   {"", ""}, {"no slash", "no slash"}, {"http://x/y z", "http:\\\\x\\y z"},
        {"mixed\\/", "mixed\\\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnvCalls::ToBackslashes(c.in), c.out) << c.in;
}

TEST(PathText, ModuleDirIsTheTestProgramsFolder)
{
    EXPECT_EQ(EnvCalls::GetModuleDir(), testing_support::BinDir() + "\\tests");
    EXPECT_EQ(EnvCalls::GetCurrentDir(), testing_support::CurrentDir());
}

} // namespace

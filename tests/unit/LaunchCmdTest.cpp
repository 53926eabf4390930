// The launcher's command line.
#include <gtest/gtest.h>

#include "run/LaunchCmd.h"

namespace {

TEST(LaunchCmd, PiecesInOrder)
{
    const struct {
        LaunchCmdParts parts;
        const char* expected;
    } cases[] = {
        // Neither option: two blanks before -cleandir when nothing is passed on.
        {{"C:\\T\\_setup7", "C:\\depot", "bin/launch.exe", "", true, true},
         "\"C:\\T\\_setup7\\bin\\launch.exe\"  -cleandir \"C:\\T\\_setup7\" -templocation \"C:\\T\\_setup7\" "
         "-startuplocation \"C:\\depot\""},
        {{"C:\\T\\_setup7", "C:\\depot", "l.exe", "-quiet a/b", false, false},
         "\"C:\\T\\_setup7\\l.exe\" -quiet a\\b -noconsole -nocleanup -templocation \"C:\\T\\_setup7\" "
         "-startuplocation \"C:\\depot\""},
        // Only the launcher and the passed-on arguments get backslashes.
        {{"C:/odd/_setup1", "D:", "l.exe", "http://x/y", true, false},
         "\"C:\\odd\\_setup1\\l.exe\" http:\\\\x\\y -nocleanup -templocation \"C:/odd/_setup1\" "
         "-startuplocation D:\\"},
        // An empty launch value still gives a command.
        {{"C:\\T\\_setup2", "C:\\My Depot", "", "x", true, true},
         "\"C:\\T\\_setup2\\\" x -cleandir \"C:\\T\\_setup2\" -templocation \"C:\\T\\_setup2\" "
         "-startuplocation \"C:\\My Depot\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeLaunchCmd(c.parts), c.expected);
}

} // namespace

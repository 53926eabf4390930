// Command lines and the argv each C runtime makes of them. Shared by the native
// tests of the splitting and by the test that runs the real C runtime under
// Wine: there every line is the stand-in launcher's quoted path followed by
// `args`, and the launcher's argv must be Wine's column.
#pragma once

#include <string>
#include <vector>

namespace command_line_cases {

using Argv = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string args; // what follows the program name and its blank
    Argv msvcrt;      // the arguments after argv[0]
    Argv ucrt;
    Argv wine;
};

inline const std::vector<SplitCase>& Cases()
{
    static const std::vector<SplitCase> cases = {
        {"blanks_and_tabs", "a  b\tc", {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"quoted_blank", "\"a b\" c", {"a b", "c"}, {"a b", "c"}, {"a b", "c"}},
        {"quotes_inside_a_word", "a\"b c\"d e", {"ab cd", "e"}, {"ab cd", "e"}, {"ab cd", "e"}},
        {"backslashes_are_literal", "a\\\\b c\\", {"a\\\\b", "c\\"}, {"a\\\\b", "c\\"}, {"a\\\\b", "c\\"}},
        {"escaped_quote", "a\\\"b", {"a\"b"}, {"a\"b"}, {"a\"b"}},
        {"even_backslashes_then_quote", "a\\\\\"b c\"", {"a\\b c"}, {"a\\b c"}, {"a\\b c"}},
        {"odd_backslashes_then_quote", "a\\\\\\\"b", {"a\\\"b"}, {"a\\\"b"}, {"a\\\"b"}},
        {"slash_before_closing_quote", "\"C:\\X\\\" -next", {"C:\\X\" -next"}, {"C:\\X\" -next"}, {"C:\\X\" -next"}},
        {"empty_arguments", "\"\" x \"\"", {"", "x", ""}, {"", "x", ""}, {"", "x", ""}},
        {"lone_quote", "a \"", {"a", ""}, {"a", ""}, {"a", ""}},
        {"unclosed_quote", "\"a b", {"a b"}, {"a b"}, {"a b"}},
        // A pair of quotes inside a quoted part: msvcrt.dll ends the part.
        {"pair_inside_quotes", "\"a\"\"b c\"", {"a\"b", "c"}, {"a\"b c"}, {"a\"b c"}},
        {"three_quotes", "\"\"\" x", {"\"", "x"}, {"\" x"}, {"\" x"}},
        {"pair_then_reopen", "\"a\"\"\"b c", {"a\"b c"}, {"a\"b", "c"}, {"a\"b", "c"}},
        {"pair_outside_quotes", "a\"\"b", {"ab"}, {"ab"}, {"ab"}},
        {"trailing_blanks", "a   ", {"a"}, {"a"}, {"a"}},
        {"nothing", "", {}, {}, {}},
        {"other_white_space_is_text", "a\rb\vc", {"a\rb\vc"}, {"a\rb\vc"}, {"a\rb\vc"}},
    };
    return cases;
}

} // namespace command_line_cases

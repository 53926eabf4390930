// The one place where text changes form on its way into and out of Windows.
// Inside the program every text is UTF-8 in a std::string; Windows is called
// through its wide (UTF-16) functions with what ToWide makes of it, and what it
// answers comes back through ToUtf8. Nothing passes through the ANSI code page,
// so no name is ever replaced by a look-alike or a question mark.
#pragma once

#include <string>
#include <string_view>

namespace win {

// The UTF-16 form of UTF-8 text. Text that is not valid UTF-8 gives an empty
// result: a path that names nothing, so the call it is handed to fails.
std::wstring ToWide(std::string_view text);

// The UTF-8 form of UTF-16 text. A lone surrogate (which only a file name made
// outside Windows' own checks can hold) becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

// What the system answers, read whole whatever its length; empty when the call fails.
// The running program's full path (GetModuleFileNameW, with a growing buffer).
std::string ModulePath();
// An environment variable's value; empty when it is unset or empty.
std::string EnvironmentValue(const char* name);
// The full path of a path as the system reads it (GetFullPathNameW).
std::string FullPathName(const std::string& path);
// The current directory.
std::string CurrentDirectory();

} // namespace win

// What the package is asked, read from its own command line as the Bootstrap
// composes it:
//   <package path> -z                   the path not quoted, it may hold blanks
//   "<package path>" -d "<folder>"
// "-t" (verify every file without writing) is the packer's own check;
// "--version" and "--help" (or "/?") answer people.
#pragma once

#include <string_view>

namespace runtimepack {

enum class RequestKind { Invalid, Size, Unpack, Verify, Version, Help };

struct Request {
    RequestKind kind = RequestKind::Invalid;
    std::string_view folder; // Unpack only: the folder without its quotes
};

Request ParseRequest(std::string_view commandLine);

} // namespace runtimepack

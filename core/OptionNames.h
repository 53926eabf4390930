// The option texts the Bootstrap reads from its command line and writes into the
// launcher's. All lower case: the parse matches them against a lower-cased copy.
#pragma once

namespace core::Option {
inline constexpr char kWait[] = "-wait";
inline constexpr char kConsole[] = "-console";
inline constexpr char kNoConsole[] = "-noconsole";
inline constexpr char kQuiet[] = "-quiet";
inline constexpr char kNoMessage[] = "-nomessage";
inline constexpr char kAppLogLocKey[] = "applogloc";
inline constexpr char kAppLogLoc[] = "-applogloc"; // the option whole, for the help request
inline constexpr char kJreHome[] = "-jrehome";
inline constexpr char kJavaOptions[] = "-javaoptions";
inline constexpr char kTempLocation[] = "-templocation";
inline constexpr char kNoCleanup[] = "-nocleanup";
inline constexpr char kCleanDir[] = "-cleandir";
inline constexpr char kDataLocation[] = "-datalocation";
inline constexpr char kAutorun[] = "-autorun";
inline constexpr char kStartupLocation[] = "-startuplocation";
} // namespace core::Option

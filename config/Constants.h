// Texts that more than one subsystem speaks: the options the Bootstrap reads and
// writes into the launcher's command line, and the platform codes.
#pragma once

namespace Option {
inline constexpr char kWait[] = "-wait";
inline constexpr char kConsole[] = "-console";
inline constexpr char kNoConsole[] = "-noconsole";
inline constexpr char kQuiet[] = "-quiet";
inline constexpr char kNoMessage[] = "-nomessage";
inline constexpr char kAppLogLocKey[] = "applogloc";
inline constexpr char kJreHome[] = "-jrehome";
inline constexpr char kJavaOptions[] = "-javaoptions";
inline constexpr char kTempLocation[] = "-templocation";
inline constexpr char kNoCleanup[] = "-nocleanup";
inline constexpr char kCleanDir[] = "-cleandir";
inline constexpr char kDataLocation[] = "-datalocation";
inline constexpr char kAutorun[] = "-autorun";
inline constexpr char kStartupLocation[] = "-startuplocation";
} // namespace Option

namespace Platform {
inline constexpr char kWin[] = "win";  // 32-bit Windows
inline constexpr char kW64[] = "w64";  // known, never produced
inline constexpr char kWx6[] = "wx6";  // 32-bit process on 64-bit Windows
inline constexpr char kDefaultSection[] = "default";
} // namespace Platform

// The platform codes: what EnvCalls::GetOs answers, and the configuration
// sections named after them.
#pragma once

namespace Platform {
inline constexpr char kWin[] = "win"; // 32-bit Windows
inline constexpr char kW64[] = "w64"; // known, never produced
inline constexpr char kWx6[] = "wx6"; // 32-bit process on 64-bit Windows
inline constexpr char kDefaultSection[] = "default";
} // namespace Platform

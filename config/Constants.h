// Texts that more than one subsystem speaks: the options the Bootstrap reads and
// writes into the launcher's command line, and the platform codes.
#pragma once

#include "core/OptionNames.h"

namespace Option = core::Option;

namespace Platform {
inline constexpr char kWin[] = "win"; // 32-bit Windows
inline constexpr char kW64[] = "w64"; // known, never produced
inline constexpr char kWx6[] = "wx6"; // 32-bit process on 64-bit Windows
inline constexpr char kDefaultSection[] = "default";
} // namespace Platform

// The names a run looks up in the setup data file and the launch
// configuration: the look-ups take their names from here, and the depot
// check knows every key and section a run reads from the same table, so the
// two cannot drift apart.
#pragma once

namespace ConfigKey {

// The setup data file, in the platform's section or [default].
inline constexpr char kIniFile[] = "inifile";

// The launch configuration, in the platform's section or [default].
inline constexpr char kJre[] = "jre";
inline constexpr char kJreTarget[] = "jretarget";
inline constexpr char kLaunch[] = "launch";
// Numbered from 1 ("copy1", "copytarget1"); the list ends at the first number
// without a copy value.
inline constexpr char kCopy[] = "copy";
inline constexpr char kCopyTarget[] = "copytarget";

// [properties] takes any name; this one names a master properties file.
inline constexpr char kPropertiesSection[] = "properties";
inline constexpr char kMasterProp[] = "MASTERPROP";

// The keys of a platform section, and those that take a number.
inline constexpr const char* kLaunchKeys[] = {kJre, kJreTarget, kLaunch};
inline constexpr const char* kNumberedLaunchKeys[] = {kCopy, kCopyTarget};
inline constexpr const char* kSetupDataKeys[] = {kIniFile};

} // namespace ConfigKey

// Keys and sections that no part of a run reads, found by name: the known
// names come from the run's own table (config/ConfigKeys.h), and each unknown
// one is told the nearest known name. Portable: the names are read by the
// caller, the rules tested natively.
#pragma once

#include <string>
#include <vector>

namespace depotcheck {

// One section of an INI file as it stands: its name and its keys' names.
struct IniSection {
    std::string name;
    std::vector<std::string> keys;
};

// What is wrong with a name: the section ("[defualt]") and the key, when the
// finding is about one, and the text.
struct NameFinding {
    std::string section;
    std::string key;
    std::string text;
};

// The nearest of `known` to `word` (case ignored) by edit distance, or ""
// when none is close (more than a third of the word's letters, at least 2).
std::string Nearest(const std::string& word, const std::vector<std::string>& known);

// The launch configuration's names: sections other than the platforms',
// [default] and [properties]; keys of a platform section or [default] that a
// run does not read (any case matches: the reader ignores case); a copyN or
// copytargetN past a gap in the numbers, where the run's list has ended.
std::vector<NameFinding> CheckLaunchNames(const std::vector<IniSection>& sections);

// The setup data file's names: sections and keys a run does not read.
std::vector<NameFinding> CheckSetupDataNames(const std::vector<IniSection>& sections);

} // namespace depotcheck

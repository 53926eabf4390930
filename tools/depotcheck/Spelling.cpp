/*
 * Finds section and key names that the run's own table does not know, and suggests the closest
 * known one. CheckLaunchNames and CheckSetupDataNames walk the sections in the order given and
 * share the platform section test and Nearest, which ranks candidates by edit distance. The launch
 * check also works out where the numbered copy list stops, which takes [default] and the platform
 * section together. Only names are looked at, never values, and nothing is kept between calls.
 */
#include "Spelling.h"

#include <algorithm>
#include <map>
#include <set>

#include "config/ConfigKeys.h"

namespace depotcheck {

namespace {

// The sections a run reads a platform's values from: the platform codes
// ("w64" is known, though never produced) and the fallback.
const std::vector<std::string> kPlatformSections = {"win", "wx6", "w64", "default"};

// Only ASCII letters change, whatever the locale; the bytes of other UTF-8 characters pass through
// as they are.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Edit distance by insertions, deletions and replacements, with one row of the table kept instead
// of all. Two swapped letters cost 2, so "defualt" is 2 away from "default".
std::size_t Distance(const std::string& a, const std::string& b)
{
    // The first row is the distance from an empty text: j insertions for the first j letters of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The cell is about to be overwritten, but the next column still needs its old value
            // as its diagonal neighbour.
            const std::size_t above = row[j];
            // The three choices are dropping a letter of a, inserting one of b, and replacing one,
            // which is free when the letters are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool IsPlatformSection(const std::string& name)
{
    return std::find(kPlatformSections.begin(), kPlatformSections.end(), Lower(name)) != kPlatformSections.end();
}

// The number of a numbered key ("copy12" of "copy" is 12), or 0 when the key
// is not stem and a number from 1 without leading zeros.
int NumberOf(const std::string& key, const char* stem)
{
    const std::string lower = Lower(key);
    const std::string prefix = stem;
    // At most four digits are accepted, which also keeps the sum below far from overflow. "copy",
    // "copy0", "copy05" and "copy12345" all give 0. The stem has to be in lower case, as only the
    // key is lowered.
    if (lower.size() <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0 || lower[prefix.size()] == '0' ||
        lower.size() - prefix.size() > 4)
        return 0;
    int number = 0;
    for (std::size_t i = prefix.size(); i < lower.size(); ++i) {
        // This also keeps stems apart that begin alike: "copytarget3" is no number of "copy",
        // because "t" is not a digit.
        if (lower[i] < '0' || lower[i] > '9')
            return 0;
        number = number * 10 + (lower[i] - '0');
    }
    return number;
}

bool IsLaunchKey(const std::string& key)
{
    // The table's names are compared as they stand, so they have to be in lower case to match a
    // lowered key.
    for (const char* known : ConfigKey::kLaunchKeys)
        if (Lower(key) == known)
            return true;
    for (const char* stem : ConfigKey::kNumberedLaunchKeys)
        if (NumberOf(key, stem) > 0)
            return true;
    return false;
}

// The known launch keys, the numbered ones with the digits the word ends in
// (or 1).
std::vector<std::string> LaunchCandidates(const std::string& word)
{
    std::size_t digits = word.size();
    while (digits > 0 && word[digits - 1] >= '0' && word[digits - 1] <= '9')
        --digits;
    std::string number = word.substr(digits);
    number.erase(0, number.find_first_not_of('0')); // the run reads "copy5", never "copy05"
    // Empty when the word ends in no digit or only in zeros. So "copi05" is offered "copy5", while
    // "copi" and "copi0" are offered "copy1".
    if (number.empty())
        number = "1";
    std::vector<std::string> candidates(std::begin(ConfigKey::kLaunchKeys), std::end(ConfigKey::kLaunchKeys));
    for (const char* stem : ConfigKey::kNumberedLaunchKeys)
        candidates.push_back(stem + number);
    return candidates;
}

std::string DidYouMean(const std::string& nearest, bool section)
{
    if (nearest.empty())
        return "";
    return section ? "; did you mean [" + nearest + "]?" : "; did you mean " + nearest + "?";
}

} // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& known)
{
    const std::string lower = Lower(word);
    // Short words still get a reach of 2; a word of 12 letters gets 4. The best distance starts
    // one above the reach, so a candidate exactly at the reach is accepted.
    const std::size_t reach = std::max<std::size_t>(2, lower.size() / 3);
    std::string best;
    std::size_t bestDistance = reach + 1;
    for (const std::string& candidate : known) {
        const std::size_t distance = Distance(lower, Lower(candidate));
        // On a tie the earlier candidate stays, so the order of `known` decides the suggestion.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<NameFinding> CheckLaunchNames(const std::vector<IniSection>& sections)
{
    std::vector<NameFinding> findings;
    std::vector<std::string> knownSections = kPlatformSections;
    knownSections.push_back(ConfigKey::kPropertiesSection);

    // The copy numbers of [default], which every platform section falls back on.
    std::set<int> defaults;
    for (const IniSection& section : sections)
        if (Lower(section.name) == "default")
            for (const std::string& key : section.keys)
                if (const int n = NumberOf(key, ConfigKey::kCopy))
                    defaults.insert(n);

    for (const IniSection& section : sections) {
        const std::string shown = "[" + section.name + "]";
        if (Lower(section.name) == ConfigKey::kPropertiesSection)
            continue; // any name is a property
        if (!IsPlatformSection(section.name)) {
            findings.push_back({shown, "",
                                "not a section of the launch configuration; no run reads it" +
                                    DidYouMean(Nearest(section.name, knownSections), true)});
            continue;
        }
        // With copy2 only in [default], a [win] that holds copy1 and copy3 has no gap, and its
        // list stops at 4.
        std::set<int> numbers = defaults;
        for (const std::string& key : section.keys)
            if (const int n = NumberOf(key, ConfigKey::kCopy))
                numbers.insert(n);
        // With copy1 and copy3 and no copy2 in either section, this ends at 2, and copy3 is
        // reported below.
        int end = 1; // the first number the run's list stops at
        while (numbers.count(end))
            ++end;
        for (const std::string& key : section.keys) {
            // A misspelt key gets this finding alone. It also adds no number to the list above, so
            // "copi2" between copy1 and copy3 gets copy3 reported as well.
            if (!IsLaunchKey(key)) {
                findings.push_back({shown, key,
                                    "not a key of the launch configuration; no run reads it" +
                                        DidYouMean(Nearest(key, LaunchCandidates(key)), false)});
                continue;
            }
            for (const char* stem : ConfigKey::kNumberedLaunchKeys) {
                const int n = NumberOf(key, stem);
                if (n > end)
                    findings.push_back({shown, key,
                                        "the run never reads it: its copy list ends at the missing " +
                                            std::string(ConfigKey::kCopy) + std::to_string(end)});
            }
        }
    }
    return findings;
}

std::vector<NameFinding> CheckSetupDataNames(const std::vector<IniSection>& sections)
{
    std::vector<NameFinding> findings;
    // This file has no numbered keys, so a plain lookup in the list is enough and the same list
    // serves for the suggestions.
    const std::vector<std::string> keys(std::begin(ConfigKey::kSetupDataKeys), std::end(ConfigKey::kSetupDataKeys));
    for (const IniSection& section : sections) {
        const std::string shown = "[" + section.name + "]";
        if (!IsPlatformSection(section.name)) {
            findings.push_back({shown, "",
                                "not a section of the setup data file; no run reads it" +
                                    DidYouMean(Nearest(section.name, kPlatformSections), true)});
            // The keys of an unknown section are not judged, as the section's own finding covers
            // them.
            continue;
        }
        for (const std::string& key : section.keys)
            if (std::find(keys.begin(), keys.end(), Lower(key)) == keys.end())
                findings.push_back(
                    {shown, key,
                     "not a key of the setup data file; no run reads it" + DidYouMean(Nearest(key, keys), false)});
    }
    return findings;
}

} // namespace depotcheck

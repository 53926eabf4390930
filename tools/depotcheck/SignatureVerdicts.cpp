/*
 * Reads tab-separated verdict lines in one pass into a map by path, skipping a line with fewer
 * than two tabs or an unknown state word.
 */
#include "SignatureVerdicts.h"

#include <utility>

namespace depotcheck {

namespace {

// Letter case counts, and `state` is left untouched when no name matches.
bool StateNamed(std::string_view name, SignatureState& state)
{
    static const std::pair<const char*, SignatureState> kNames[] = {
        {"valid", SignatureState::kValid},
        {"bad-digest", SignatureState::kBadDigest},
        {"untrusted", SignatureState::kUntrusted},
        {"expired", SignatureState::kExpired},
        {"unsigned", SignatureState::kUnsigned},
        {"failed", SignatureState::kFailed},
        {"not-checked", SignatureState::kNotChecked},
    };
    for (const auto& [text, value] : kNames) {
        if (name == text) {
            state = value;
            return true;
        }
    }
    return false;
}

} // namespace

std::map<std::string, SignatureVerdict> ParseSignatureVerdicts(std::string_view text)
{
    std::map<std::string, SignatureVerdict> verdicts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A last line without a line break is read too: its end is the text's size, and start then
        // lies past it, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only the first two tabs divide the line: "expired\told\ta\tb.exe" gives the detail "old"
        // and the path "a\tb.exe".
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
        SignatureVerdict verdict;
        if (second == std::string_view::npos || !StateNamed(line.substr(0, first), verdict.state))
            continue;
        verdict.detail = std::string(line.substr(first + 1, second - first - 1));
        // When a path occurs twice, the later line replaces the earlier one.
        verdicts[std::string(line.substr(second + 1))] = verdict;
    }
    return verdicts;
}

} // namespace depotcheck

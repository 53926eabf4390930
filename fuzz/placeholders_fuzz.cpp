// Placeholder expansion over any list and text: no crash; the measured length
// is the built length, and an expansion is built only within the bound; on
// lists whose "<" and ">" pair up as placeholders, the one-pass result equals
// replacing record after record in place, whenever that stays small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/Placeholders.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The input: text, then name=value records, separated by line feeds.
std::vector<std::string> Lines(std::string_view input)
{
    std::vector<std::string> lines;
    while (true) {
        const auto end = input.find('\n');
        lines.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos)
            return lines;
        input.remove_prefix(end + 1);
    }
}

// "<" and ">" alternate, opening first and closing last.
bool Paired(const std::string& text)
{
    bool open = false;
    for (char c : text) {
        if (c == '<') {
            if (open)
                return false;
            open = true;
        } else if (c == '>') {
            if (!open)
                return false;
            open = false;
        }
    }
    return !open;
}

// Record after record in place; false once the text grows past `cap`.
bool ReplaceInOrder(std::string& text, const std::vector<core::Property>& list, std::size_t cap)
{
    for (const auto& p : list) {
        if (p.name.empty())
            continue;
        const std::string from = "<" + p.name + ">";
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + p.value.size())) {
            text.replace(at, from.size(), p.value);
            if (text.size() > cap)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string& text = lines[0];
    std::vector<core::Property> list;
    bool paired = Paired(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto eq = lines[i].find('=');
        core::Property p{lines[i].substr(0, eq), eq == std::string::npos ? std::string() : lines[i].substr(eq + 1)};
        paired = paired && p.name.find_first_of("<>") == std::string::npos && Paired(p.value);
        list.push_back(std::move(p));
    }

    const core::Placeholders expansion(list);
    const std::size_t length = expansion.ExpandedLength(text);
    if (length > core::kMaxExpandedLength)
        return 0;
    const std::string out = expansion.Expand(text);
    Check(out.size() == length);

    if (paired) {
        std::string reference = text;
        if (ReplaceInOrder(reference, list, 1 << 16))
            Check(reference == out);
    }
    return 0;
}

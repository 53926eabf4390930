// One-pass placeholder expansion. A placeholder is "<", a name without ">", and
// ">"; it resolves to the first record of that name that still acts on the text
// it stands in (the original text: every record; a value inserted for record p:
// the records after p), so the result is that of replacing record after record.
#include "core/Placeholders.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The placeholder whose "<" stands at `at`: the name's end (the ">"), or npos.
std::size_t PlaceholderEnd(std::string_view text, std::size_t at)
{
    return text.find('>', at + 1);
}

std::size_t AddCapped(std::size_t a, std::size_t b, std::size_t cap)
{
    return (a > cap || b > cap - a) ? cap + 1 : a + b;
}

} // namespace

Placeholders::Placeholders(std::vector<Property> properties) : m_properties(std::move(properties))
{
    for (std::size_t i = 0; i < m_properties.size(); ++i) {
        if (!m_properties[i].name.empty())
            m_byName.push_back(i);
    }
    // By name, and each name's records in list order: a sorted index rather than
    // a hash table, whose code would be a good part of setup.exe's own.
    std::sort(m_byName.begin(), m_byName.end(), [&](std::size_t a, std::size_t b) {
        const int order = m_properties[a].name.compare(m_properties[b].name);
        return order < 0 || (order == 0 && a < b);
    });
    // From the last record back: a value only uses the records after it, whose
    // lengths are known by then. Each value is read once.
    m_valueLength.assign(m_properties.size(), 0);
    for (std::size_t i = m_properties.size(); i-- > 0;)
        m_valueLength[i] = LengthFrom(m_properties[i].value, i + 1, kMaxExpandedLength);
}

std::size_t Placeholders::Resolve(std::string_view name, std::size_t from) const
{
    if (name.empty())
        return kNone;
    // The first record of that name at `from` or after it: the index is sorted
    // by name and then by record.
    const auto first = std::partition_point(m_byName.begin(), m_byName.end(), [&](std::size_t record) {
        const std::string_view recordName = m_properties[record].name;
        return recordName < name || (recordName == name && record < from);
    });
    return first != m_byName.end() && m_properties[*first].name == name ? *first : kNone;
}

std::size_t Placeholders::LengthFrom(std::string_view text, std::size_t from, std::size_t limit) const
{
    std::size_t length = 0;
    std::size_t i = 0;
    while (i < text.size() && length <= limit) {
        const std::size_t open = text.find('<', i);
        if (open == std::string_view::npos) {
            length = AddCapped(length, text.size() - i, limit);
            break;
        }
        length = AddCapped(length, open - i, limit);
        const std::size_t close = PlaceholderEnd(text, open);
        const std::size_t record =
            close == std::string_view::npos ? kNone : Resolve(text.substr(open + 1, close - open - 1), from);
        if (record == kNone) {
            // Not a placeholder: the "<" stays, and the search goes on after it
            // (a placeholder may start inside what looked like a name).
            length = AddCapped(length, 1, limit);
            i = open + 1;
            continue;
        }
        length = AddCapped(length, m_valueLength[record], limit);
        i = close + 1;
    }
    return length;
}

std::size_t Placeholders::ExpandedLength(std::string_view text, std::size_t limit) const
{
    return LengthFrom(text, 0, limit);
}

std::string Placeholders::Expand(std::string_view text) const
{
    std::string out;
    // The texts being read, innermost last: the original, then each value being
    // inserted with the first record that acts on it. The depth is at most one
    // more than the number of records, since every step goes to a later record.
    struct Frame {
        std::string_view text;
        std::size_t pos;
        std::size_t from;
    };
    std::vector<Frame> stack{{text, 0, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.pos >= frame.text.size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t open = frame.text.find('<', frame.pos);
        if (open == std::string_view::npos) {
            out.append(frame.text.substr(frame.pos));
            stack.pop_back();
            continue;
        }
        out.append(frame.text.substr(frame.pos, open - frame.pos));
        const std::size_t close = PlaceholderEnd(frame.text, open);
        const std::size_t record = close == std::string_view::npos
                                       ? kNone
                                       : Resolve(frame.text.substr(open + 1, close - open - 1), frame.from);
        if (record == kNone) {
            out.push_back('<');
            frame.pos = open + 1;
            continue;
        }
        frame.pos = close + 1;
        stack.push_back({m_properties[record].value, 0, record + 1});
    }
    return out;
}

} // namespace core

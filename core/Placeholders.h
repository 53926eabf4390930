// Placeholder expansion over a list of properties: "<NAME>" in a text stands for
// the value of the property NAME (names match exactly; "<>" is no placeholder).
//
// The meaning is that of replacing, for each property in list order, every
// "<NAME>" in the text by the value: a property's value may hold placeholders
// of the properties after it in the list (they are replaced in turn), while
// placeholders of itself and of the properties before it stay as written. Where
// a name appears twice, the first record counts, and the second one then serves
// the values of the records between them.
//
// The expansion is built in one pass, linear in the text it produces, and its
// length is known beforehand without building it. It reads each placeholder
// where it is written, whole, in the text or in one value. Replacing record
// after record in place gives another result only where "<" and ">" do not
// pair up as placeholders: a placeholder that the replacing assembles across
// the edge of an inserted value (from a value with an unclosed "<" or a stray
// ">", or from a "<" and a ">" around a placeholder, as "<<B>>" with B=X and a
// later X) is left as written; and a name holding "<" or ">" is looked for as
// the text from a "<" to the next ">", not in list order. Neither is a way to
// write a placeholder on purpose.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct Property {
    std::string name;
    std::string value;
};

// The longest text the expansion may produce: the longest command line Windows
// accepts, 32,767 characters with the terminating zero.
inline constexpr std::size_t kMaxExpandedLength = 32766;

class Placeholders {
public:
    explicit Placeholders(std::vector<Property> properties);
    // The name index points into the records it holds.
    Placeholders(const Placeholders&) = delete;
    Placeholders& operator=(const Placeholders&) = delete;

    // The length of Expand(text), or any number above `limit` once it would
    // exceed it (the count stops there, so no length overflows).
    std::size_t ExpandedLength(std::string_view text, std::size_t limit = kMaxExpandedLength) const;

    // The length of "<NAME>" expanded for the property at `index`: its value with
    // the placeholders of the later properties replaced; above kMaxExpandedLength
    // once it exceeds that.
    std::size_t ValueLength(std::size_t index) const { return m_valueLength[index]; }
    std::size_t Size() const { return m_properties.size(); }
    const Property& At(std::size_t index) const { return m_properties[index]; }

    // The text with every placeholder replaced. Only for a text whose
    // ExpandedLength is within reach: the result is built whole.
    std::string Expand(std::string_view text) const;

private:
    // The property that a placeholder named `name` stands for in text that the
    // properties from `from` on still act on; Size() when none.
    std::size_t Resolve(std::string_view name, std::size_t from) const;
    // Sums the lengths of `text` as expanded by the properties from `from` on.
    std::size_t LengthFrom(std::string_view text, std::size_t from, std::size_t limit) const;

    std::vector<Property> m_properties;
    // The records that have a name, by name and then in list order.
    std::vector<std::size_t> m_byName;
    std::vector<std::size_t> m_valueLength;
};

} // namespace core

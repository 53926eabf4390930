/*
 * Gathers text, escaped names and numbers in one buffer and sends them with a single write. Both
 * other kinds of input end up in the text Add, so the limit is enforced in one place.
 */
#include "OutputLine.h"

#include "core/TextEscape.h"

namespace runtimestub {

Line& Line::Add(std::string_view text)
{
    for (const char c : text)
        if (m_length < sizeof m_text - 2)
            m_text[m_length++] = c;
    return *this;
}

Line& Line::AddName(std::string_view name)
{
    struct Into final : core::EscapeSink {
        Line& line;
        explicit Into(Line& to) : line(to) {}
        void Put(std::string_view piece) override { line.Add(piece); }
    } into(*this);
    core::EscapeText(name, core::EscapeStyle::kName, into);
    return *this;
}

Line& Line::Add(std::uint64_t number)
{
    char digits[24];
    std::size_t n = 0;
    // Digits come out last first, so 305 is stored as 5, 0, 3 and added backwards; the do loop
    // gives 0 its one digit.
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (n > 0) {
        const char c = digits[--n];
        Add(std::string_view(&c, 1));
    }
    return *this;
}

void Line::WriteTo(DWORD stream)
{
    // Uses the two bytes Add holds back, so a line is written once.
    m_text[m_length++] = '\r';
    m_text[m_length++] = '\n';
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(stream), m_text, static_cast<DWORD>(m_length), &written, nullptr);
}

Line Problem()
{
    Line line;
    line.Add("runtime package: ");
    return line;
}

} // namespace runtimestub

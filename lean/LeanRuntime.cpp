// Our own versions of a few C++ runtime functions that the standard library
// calls out of line. The library's own versions sit in objects that bring in
// far more than they do: the terminate handler brings the symbol demangler
// (about 46 KB), and the throw helpers bring a second, copy-on-write string
// type with all of its members, which the library's exception classes keep
// their texts in (about 80 KB). This file is linked into setup.exe as an
// object of its own, so the linker takes these definitions before it searches
// the library; a helper missing here pulls the library's object back in, and
// the link then fails on the duplicate, so nothing is lost silently.
//
// What the program sees is unchanged: every exception is caught in one place
// per thread, by catch (...) or as a std::exception whose what() goes into an
// ERROR record, and an exception that escapes still ends the process through
// std::abort.
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// The exceptions the library raises for a broken precondition (a length past
// max_size(), a position past the end, a string made from a null pointer).
// They carry the library's own text, formatted as the library formats it, so
// the record of one reads as before.
class LibraryFault final : public std::exception {
public:
    explicit LibraryFault(const char* text) noexcept { Append(text); }

    // The format's "%s" takes a text and "%zu" a size_t; "%%" is a percent sign.
    LibraryFault(const char* format, va_list values) noexcept
    {
        for (const char* p = format; *p != '\0'; ++p) {
            if (p[0] == '%' && p[1] == 's') {
                Append(va_arg(values, const char*));
                ++p;
            } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
                char digits[3 * sizeof(std::size_t)];
                std::size_t count = 0;
                std::size_t value = va_arg(values, std::size_t);
                do {
                    digits[count++] = static_cast<char>('0' + value % 10);
                    value /= 10;
                } while (value != 0);
                while (count > 0)
                    Put(digits[--count]);
                p += 2;
            } else if (p[0] == '%' && p[1] == '%') {
                Put('%');
                ++p;
            } else {
                Put(*p);
            }
        }
    }

    const char* what() const noexcept override { return m_text; }

private:
    void Put(char c) noexcept
    {
        // A text too long for the room is cut, never written past it.
        if (m_length + 1 < sizeof m_text) {
            m_text[m_length++] = c;
            m_text[m_length] = '\0';
        }
    }
    void Append(const char* text) noexcept
    {
        for (; *text != '\0'; ++text)
            Put(*text);
    }

    // Room for the library's longest message with two numbers in it.
    char m_text[512] = {};
    std::size_t m_length = 0;
};

} // namespace

namespace __gnu_cxx {

// std::terminate's handler: the library's prints the type of the exception in
// flight, demangled, to a standard error that a GUI program does not have.
void __verbose_terminate_handler()
{
    std::abort();
}

} // namespace __gnu_cxx

namespace std {

void __throw_bad_alloc()
{
    throw bad_alloc();
}

void __throw_bad_array_new_length()
{
    throw bad_array_new_length();
}

void __throw_length_error(const char* text)
{
    throw LibraryFault(text);
}

void __throw_logic_error(const char* text)
{
    throw LibraryFault(text);
}

void __throw_out_of_range_fmt(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    LibraryFault fault(format, values);
    va_end(values);
    throw fault;
}

} // namespace std

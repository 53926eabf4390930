// Broken preconditions that make the standard library throw, each caught as
// the program's catchers catch it (a std::exception and its what()). The same
// cases run in the unit tests, with the library's own throw helpers, and in
// leanprobe.exe, with setup.exe's (lean/LeanRuntime.cpp): their lines must match.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace library_faults {

// "<case>: <kind> <what>", kind naming the exact type where the program's own
// texts depend on it ("std::bad_alloc" is what the ERROR record says).
inline std::vector<std::string> Run(std::size_t size)
{
    std::vector<std::string> lines;
    const auto attempt = [&](const char* name, auto&& fault) {
        std::string kind = "none";
        try {
            fault();
        } catch (const std::bad_array_new_length& e) {
            kind = std::string("bad_array_new_length ") + e.what();
        } catch (const std::bad_alloc& e) {
            kind = std::string("bad_alloc ") + e.what();
        } catch (const std::exception& e) {
            kind = std::string("exception ") + e.what();
        } catch (...) {
            kind = "other";
        }
        lines.push_back(std::string(name) + ": " + kind);
    };
    // `size` is 3 at run time, so the compiler cannot see the faults coming.
    std::string text(size, 'x');
    std::vector<int> numbers(size);
    attempt("substr past the end", [&] { (void)text.substr(size + 2); });
    attempt("at past the end", [&] { (void)text.at(size + 7); });
    attempt("vector at past the end", [&] { (void)numbers.at(size); });
    attempt("erase past the end", [&] { text.erase(size + 1, 1); });
    attempt("insert past the end", [&] { text.insert(size + 4, "y"); });
    attempt("replace past the end", [&] { text.replace(size + 5, 1, "z"); });
    attempt("compare past the end", [&] { (void)text.compare(size + 1, 1, "x"); });
    attempt("string from null", [&] { std::string made(static_cast<const char*>(size > 99 ? "" : nullptr)); });
    attempt("string past max_size", [&] { text.reserve(text.max_size() + size); });
    attempt("append past max_size", [&] { text.append(text.max_size(), 'x'); });
    attempt("vector past max_size", [&] { numbers.reserve(numbers.max_size() + size); });
    attempt("array of negative length", [&] {
        const int count = static_cast<int>(size) - 10;
        delete[] new int[count];
    });
    attempt("memory that runs out", [&] { std::vector<char> huge(static_cast<std::size_t>(-1) / 2 - size); });
    return lines;
}

} // namespace library_faults

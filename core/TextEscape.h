// Text from outside (a name in a depot, a package entry) shown in output that
// a reader or a script takes line by line or as JSON: escaped so that it can
// never start a line of its own or end a string early. One escaper for every
// output of the kit; it allocates nothing of its own, so the runtime
// package's stub can use it.
#pragma once

#include <string>
#include <string_view>

namespace core {

enum class EscapeStyle {
    // A line of text: control characters as \n, \r, \t or \xhh; every other
    // byte as it is.
    kLine,
    // The inside of a JSON string: " and \ escaped, control characters as \n,
    // \r, \t or \u00hh, well-formed UTF-8 as it is, and each byte of anything
    // else as U+FFFD, so that the document is always valid UTF-8.
    kJson,
    // A name in a message: every control character and each byte of anything
    // that is not well-formed UTF-8 as \xHH, so that the bytes can be told.
    kName,
};

// Where escaped text goes, piece by piece.
class EscapeSink {
public:
    virtual void Put(std::string_view piece) = 0;

protected:
    ~EscapeSink() = default;
};

void EscapeText(std::string_view text, EscapeStyle style, EscapeSink& sink);

inline std::string EscapedText(std::string_view text, EscapeStyle style)
{
    struct Into final : EscapeSink {
        std::string out;
        void Put(std::string_view piece) override { out.append(piece); }
    } into;
    into.out.reserve(text.size());
    EscapeText(text, style, into);
    return into.out;
}

} // namespace core

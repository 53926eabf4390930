// The runtime package's answer to its size query: "size=" and the unpacked size
// in bytes as a decimal number, then a line feed, somewhere in what it prints.
// The first "size=" counts; the number is read by the C library's rules for a
// signed 64-bit decimal (leading blanks skipped, an optional sign, digits up to
// the first other character) from the text between "size=" and the line feed
// that follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

enum class SizeStatus {
    kNoSize,   // no "size=", no line feed after it, or no digits after it
    kSize,     // a count of bytes from 0 to 9223372036854775807
    kNotASize, // a negative number, or one beyond the signed 64-bit range
};

struct SizeReply {
    SizeStatus status = SizeStatus::kNoSize;
    // The number as the C library's conversion gives it, clamped to the signed
    // 64-bit range; 0 for kNoSize. Only a size when status is kSize.
    std::int64_t value = 0;
    // The number's text as it was read (sign and digits, blanks before it left
    // out); at most kMaxNumberText characters, then "...". Empty for kNoSize.
    std::string numberText;

    bool operator==(const SizeReply&) const = default;
};

// Room kept for the number's text; longer numbers are cut and end in "...".
inline constexpr std::size_t kMaxNumberText = 40;

// Reads a reply fed in pieces of any size, keeping only what the reading needs
// (a few counters and the number's text, however long the reply is): any split
// of a reply gives exactly the result of feeding it whole.
class SizeReplyParser {
public:
    void Feed(const char* data, std::size_t length);
    void Feed(std::string_view text) { Feed(text.data(), text.size()); }
    // What the reply said so far; final once Done() or once the reply has ended.
    SizeReply Result() const;
    // True once the line feed after the first "size=" has come: nothing fed
    // later can change the result.
    bool Done() const { return m_stage == Stage::kDone; }

private:
    enum class Stage { kSearching, kBlanks, kSign, kDigits, kToLineFeed, kDone };

    void Take(char c);
    void KeepText(char c);

    Stage m_stage = Stage::kSearching;
    std::size_t m_matched = 0; // characters of "size=" matched so far
    bool m_negative = false;
    bool m_anyDigit = false;
    bool m_overflow = false;
    std::uint64_t m_magnitude = 0; // the digits' value, while it fits
    std::string m_text;            // the number's text, at most kMaxNumberText + 3
    bool m_textCut = false;
};

// The whole reply at once; the same result as feeding it in pieces.
SizeReply ParseSizeReply(std::string_view reply);

// a + b for two counts of bytes, held at the largest count instead of wrapping.
std::int64_t AddSizes(std::int64_t a, std::int64_t b);

} // namespace core

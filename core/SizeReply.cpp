// The size reply, read one character at a time so that a reply of any length
// costs the same few bytes of memory.
#include "core/SizeReply.h"

#include <limits>

namespace core {

namespace {

constexpr std::string_view kKey = "size=";
constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// The magnitude of the most negative count, one more than the largest.
constexpr std::uint64_t kMaxNegative = kMaxPositive + 1;

// The blanks the C library skips before a number (the line feed ends the field
// before it is ever skipped).
bool IsLeadingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void SizeReplyParser::KeepText(char c)
{
    if (m_text.size() < kMaxNumberText)
        m_text.push_back(c);
    else
        m_textCut = true;
}

void SizeReplyParser::Take(char c)
{
    switch (m_stage) {
    case Stage::kSearching:
        // "size=" repeats no letter, so after a mismatch the only partial match
        // left is the character itself being an "s".
        if (c == kKey[m_matched]) {
            if (++m_matched == kKey.size())
                m_stage = Stage::kBlanks;
        } else {
            m_matched = c == kKey[0] ? 1 : 0;
        }
        return;
    case Stage::kBlanks:
        if (c == '\n') {
            m_stage = Stage::kDone;
            return;
        }
        if (IsLeadingBlank(c))
            return;
        m_stage = Stage::kSign;
        [[fallthrough]];
    case Stage::kSign:
        m_stage = Stage::kDigits;
        if (c == '+' || c == '-') {
            m_negative = c == '-';
            KeepText(c);
            return;
        }
        [[fallthrough]];
    case Stage::kDigits:
        if (IsDigit(c)) {
            m_anyDigit = true;
            KeepText(c);
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (!m_overflow) {
                if (m_magnitude > (kMaxNegative - digit) / 10)
                    m_overflow = true;
                else
                    m_magnitude = m_magnitude * 10 + digit;
            }
            return;
        }
        m_stage = Stage::kToLineFeed;
        [[fallthrough]];
    case Stage::kToLineFeed:
        if (c == '\n')
            m_stage = Stage::kDone;
        return;
    case Stage::kDone:
        return;
    }
}

void SizeReplyParser::Feed(const char* data, std::size_t length)
{
    for (std::size_t i = 0; i < length && m_stage != Stage::kDone; ++i)
        Take(data[i]);
}

SizeReply SizeReplyParser::Result() const
{
    SizeReply reply;
    // Without the line feed that ends the size line there is no size, whatever
    // came after "size=".
    if (m_stage != Stage::kDone || !m_anyDigit)
        return reply;

    reply.numberText = m_text;
    if (m_textCut)
        reply.numberText += "...";
    if (m_negative) {
        if (m_overflow || m_magnitude == kMaxNegative)
            reply.value = std::numeric_limits<std::int64_t>::min();
        else
            reply.value = -static_cast<std::int64_t>(m_magnitude);
        // "-0" is a zero, not a negative number.
        reply.status = reply.value == 0 ? SizeStatus::kSize : SizeStatus::kNotASize;
        return reply;
    }
    if (m_overflow || m_magnitude > kMaxPositive) {
        reply.value = std::numeric_limits<std::int64_t>::max();
        reply.status = SizeStatus::kNotASize;
        return reply;
    }
    reply.value = static_cast<std::int64_t>(m_magnitude);
    reply.status = SizeStatus::kSize;
    return reply;
}

SizeReply ParseSizeReply(std::string_view reply)
{
    SizeReplyParser parser;
    parser.Feed(reply);
    return parser.Result();
}

std::int64_t AddSizes(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace core

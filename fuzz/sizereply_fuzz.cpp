// The size reply fed in random pieces: the same result as the whole reply, the
// same number as the C library's conversion of the text after "size=" (the way
// the reply was first read), and no memory that grows with the reply.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/SizeReply.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The reply read whole, as before: first "size=", its line feed, strtoll.
struct Reference {
    bool found = false;
    long long value = 0;
    bool outOfRange = false;
    bool anyDigits = false;
};

Reference ReadWhole(std::string_view reply)
{
    Reference r;
    const auto at = reply.find("size=");
    if (at == std::string_view::npos)
        return r;
    const auto lineFeed = reply.find('\n', at + 5);
    if (lineFeed == std::string_view::npos)
        return r;
    r.found = true;
    const std::string number(reply.substr(at + 5, lineFeed - at - 5));
    char* end = nullptr;
    errno = 0;
    r.value = std::strtoll(number.c_str(), &end, 10);
    r.outOfRange = errno == ERANGE;
    r.anyDigits = end != number.c_str();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes choose the cuts; the rest is the reply.
    if (size < 2)
        return 0;
    const unsigned seed = data[0] | (data[1] << 8);
    const std::string_view reply(reinterpret_cast<const char*>(data) + 2, size - 2);

    const core::SizeReply whole = core::ParseSizeReply(reply);
    core::SizeReplyParser pieces;
    std::size_t at = 0;
    unsigned state = seed * 2654435761u + 1;
    while (at < reply.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = 1 + (state >> 16) % 17;
        const std::size_t take = piece < reply.size() - at ? piece : reply.size() - at;
        pieces.Feed(reply.data() + at, take);
        at += take;
    }
    Check(pieces.Result() == whole);
    Check(whole.numberText.size() <= core::kMaxNumberText + 3);
    Check(sizeof pieces < 256);

    // strtoll reads the field as a C string, so it also stops at a NUL byte.
    const Reference ref = ReadWhole(reply);
    if (!ref.found || !ref.anyDigits) {
        Check(whole.status == core::SizeStatus::kNoSize && whole.value == 0 && whole.numberText.empty());
        return 0;
    }
    Check(whole.status != core::SizeStatus::kNoSize);
    Check(whole.value == ref.value);
    if (ref.outOfRange || ref.value < 0)
        Check(whole.status == core::SizeStatus::kNotASize);
    else
        Check(whole.status == core::SizeStatus::kSize);
    return 0;
}

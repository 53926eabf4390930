// The runtime package's size reply, whole and in pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/SizeReply.h"

namespace {

using core::SizeStatus;

// Checks how a size is found in a reply of loose text: the key "size=", optional blanks and sign,
// digits, and a line feed later on that completes it. Each table case is parsed whole to check
// status, value and number text, and that result then becomes the yardstick for the same bytes fed
// in pieces. Two separate tests cover very long input around the key and sums that stop at the
// largest count.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct ReplyCase {
    const char* name;
    std::string reply;
    SizeStatus status;
    // A number out of range is held at the nearest limit, kMax or kMin, and a reply with no size
    // gives 0.
    std::int64_t value;
    // The number as the reply spells it, with sign and leading zeros but without the blanks before
    // it; a very long one is cut and ends in "...".
    const char* numberText;
};

// The reply with a NUL passes its length, 11, since the constructor would otherwise stop at the
// NUL. Its literal is split because "\034" would be read as a single octal escape.
const ReplyCase kCases[] = {
    {"plain", "size=1234\n", SizeStatus::kSize, 1234, "1234"},
    {"crlf_after_chatter", "Unpacking...\r\nsize=70000\r\nbye\r\n", SizeStatus::kSize, 70000, "70000"},
    {"first_counts", "size=5\nsize=6\n", SizeStatus::kSize, 5, "5"},
    {"above_4g", "size=4294967296\n", SizeStatus::kSize, 4294967296LL, "4294967296"},
    {"blanks_and_plus", "size= \t+42 bytes\n", SizeStatus::kSize, 42, "+42"},
    {"leading_zeros", "size=0000000000000000000000000007\n", SizeStatus::kSize, 7, "0000000000000000000000000007"},
    {"zero", "size=0\n", SizeStatus::kSize, 0, "0"},
    {"minus_zero", "size=-0\n", SizeStatus::kSize, 0, "-0"},
    // The largest count is a size; adding anything to it is held there.
    {"largest", "size=9223372036854775807\n", SizeStatus::kSize, kMax, "9223372036854775807"},
    {"one_beyond", "size=9223372036854775808\n", SizeStatus::kNotASize, kMax, "9223372036854775808"},
    {"far_beyond", "size=99999999999999999999\r\n", SizeStatus::kNotASize, kMax, "99999999999999999999"},
    {"negative", "size=-5\n", SizeStatus::kNotASize, -5, "-5"},
    {"most_negative", "size=-9223372036854775808\n", SizeStatus::kNotASize, kMin, "-9223372036854775808"},
    {"below_most_negative", "size=-9223372036854775809\n", SizeStatus::kNotASize, kMin, "-9223372036854775809"},
    {"long_number_cut", "size=" + std::string(100, '9') + "\n", SizeStatus::kNotASize, kMax,
     "9999999999999999999999999999999999999999..."},
    {"no_key", "nothing here\n", SizeStatus::kNoSize, 0, ""},
    {"empty", "", SizeStatus::kNoSize, 0, ""},
    {"no_line_feed", "size=77", SizeStatus::kNoSize, 0, ""},
    {"line_feed_only_before", "\nsize=77", SizeStatus::kNoSize, 0, ""},
    {"no_digits", "size=abc\n", SizeStatus::kNoSize, 0, ""},
    {"sign_only", "size=-\n", SizeStatus::kNoSize, 0, ""},
    {"empty_line", "size=\n12\n", SizeStatus::kNoSize, 0, ""},
    {"nul_stops_the_number",
     std::string("size=12\0"
                 "34\n",
                 11),
     SizeStatus::kSize, 12, "12"},
    {"key_across_restart", "ssisizsize=9\n", SizeStatus::kSize, 9, "9"},
    {"upper_case_key", "SIZE=9\n", SizeStatus::kNoSize, 0, ""},
};

class SizeReplyCases : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SizeReplyCases, WholeAndInEverySplit)
{
    const ReplyCase& c = GetParam();
    const core::SizeReply whole = core::ParseSizeReply(c.reply);
    EXPECT_EQ(whole.status, c.status);
    EXPECT_EQ(whole.value, c.value);
    EXPECT_EQ(whole.numberText, c.numberText);

    // One byte at a time, and every cut into two pieces.
    core::SizeReplyParser bytes;
    for (char ch : c.reply)
        bytes.Feed(&ch, 1);
    EXPECT_EQ(bytes.Result(), whole);
    // Both ends are included, so a piece may be empty; an empty reply still gets one round, with
    // two empty pieces.
    for (std::size_t cut = 0; cut <= c.reply.size(); ++cut) {
        core::SizeReplyParser parser;
        parser.Feed(c.reply.data(), cut);
        parser.Feed(c.reply.data() + cut, c.reply.size() - cut);
        EXPECT_EQ(parser.Result(), whole) << "cut at " << cut;
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, SizeReplyCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SizeReply, LongChatterCostsNothingAndLaterTextChangesNothing)
{
    core::SizeReplyParser parser;
    const std::string chatter(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
        parser.Feed(chatter);
    parser.Feed("size=");
    const std::string blanks(1 << 20, ' ');
    parser.Feed(blanks);
    parser.Feed("31");
    // Without a line feed the number may still go on: the next piece turns 31 into 314.
    EXPECT_FALSE(parser.Done());
    parser.Feed("4\r\nsize=1\n");
    EXPECT_TRUE(parser.Done());
    parser.Feed(chatter);
    EXPECT_EQ(parser.Result(), (core::SizeReply{SizeStatus::kSize, 314, "314"}));
}

TEST(SizeReply, AddingSizesIsHeldAtTheLargestCount)
{
    EXPECT_EQ(core::AddSizes(1, 2), 3);
    EXPECT_EQ(core::AddSizes(kMax, 0), kMax);
    EXPECT_EQ(core::AddSizes(kMax, 1), kMax);
    // A plain sum would overflow here, which is undefined for signed integers, so the limit has to
    // be checked before adding.
    EXPECT_EQ(core::AddSizes(kMax - 10, kMax - 10), kMax);
    EXPECT_EQ(core::AddSizes(-1, 5), 4);
}

} // namespace

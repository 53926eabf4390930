// The texts of the log: record line, time line, file-name time stamp.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>

#include "core/LogFormat.h"

namespace {

// Takes the year and month as written and shifts them to what std::tm holds: 2024 and 3 become 124
// and 2. The weekday, 0 for Sunday, is not checked against the date.
std::tm Time(int year, int month, int day, int hour, int minute, int second, int weekday)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = weekday;
    return t;
}

TEST(LogFormat, RecordLine)
{
    EXPECT_EQ(core::FormatRecord("INFO:", "EnvCalls::isWow64", "true"), "INFO: EnvCalls::isWow64=true\n");
    EXPECT_EQ(core::FormatRecord("ERROR:", "ExeProc::ExeandWait::CreateProcess", "5"),
              "ERROR: ExeProc::ExeandWait::CreateProcess=5\n");
    // A line break inside a value is kept as it is, so one record can span two lines.
    EXPECT_EQ(core::FormatRecord("WARNING:", "MessageDisplay", "two\nlines"), "WARNING: MessageDisplay=two\nlines\n");
    EXPECT_EQ(core::FormatRecord("INFO:", "", ""), "INFO: =\n");
}

TEST(LogFormat, TimeLineAndStamp)
{
    // The line pads day and time to two digits, the stamp pads nothing: 09:07:02 against 9.7.2.
    const struct {
        std::tm time;
        const char* line;
        const char* stamp;
    } cases[] = {
        {Time(2024, 3, 5, 9, 7, 2, 2), "Tue Mar 05 09:07:02 2024\n", "2024-3-5-9.7.2"},
        {Time(1999, 12, 31, 23, 59, 59, 5), "Fri Dec 31 23:59:59 1999\n", "1999-12-31-23.59.59"},
        {Time(2000, 1, 1, 0, 0, 0, 6), "Sat Jan 01 00:00:00 2000\n", "2000-1-1-0.0.0"},
        {Time(2038, 1, 19, 3, 14, 8, 2), "Tue Jan 19 03:14:08 2038\n", "2038-1-19-3.14.8"},
        {Time(2024, 7, 14, 12, 30, 60, 0), "Sun Jul 14 12:30:60 2024\n", "2024-7-14-12.30.60"}, // a leap second
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::FormatTimeText(c.time), c.line);
        EXPECT_EQ(core::FormatTimeStamp(c.time), c.stamp);
    }
}

TEST(LogFormat, FieldsOutOfRangeGiveATextAndNoOverflow)
{
    std::tm t = Time(2024, 3, 5, 9, 7, 2, 2);
    // Both lie just outside the name tables, hence the question marks; the stamp prints month plus
    // one, so -1 gives 0.
    t.tm_wday = 7;
    t.tm_mon = -1;
    EXPECT_EQ(core::FormatTimeText(t), "??? ??? 05 09:07:02 2024\n");
    EXPECT_EQ(core::FormatTimeStamp(t), "2024-0-5-9.7.2");

    // The sums 2147483647 + 1900 and 2147483647 + 1 do not fit an int and must be made in a wider
    // type.
    t.tm_year = INT_MAX;
    t.tm_mon = INT_MAX;
    t.tm_mday = INT_MIN;
    EXPECT_EQ(core::FormatTimeText(t), "??? ??? -2147483648 09:07:02 2147485547\n");
    EXPECT_EQ(core::FormatTimeStamp(t), "2147485547-2147483648--2147483648-9.7.2");
}

} // namespace

#include "core/LogFormat.h"

#include <cstddef>

namespace core {

namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <std::size_t N> const char* NameOf(const char* const (&names)[N], int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "???";
}

// The year and month as people count them, in a type wide enough for any tm.
long long Year(const std::tm& time)
{
    return static_cast<long long>(time.tm_year) + 1900;
}
long long Month(const std::tm& time)
{
    return static_cast<long long>(time.tm_mon) + 1;
}

// Appends a separator and a number as printf writes it with "%lld", or with
// "%02d" when padded: a zero before a single digit. The texts are put together
// here rather than by printf, whose formatter would otherwise be the largest
// piece of the C runtime in setup.exe.
void AppendNumber(std::string& text, const char* separator, long long value, bool padded = false)
{
    text += separator;
    if (padded && value >= 0 && value < 10)
        text += '0';
    text += std::to_string(value);
}

} // namespace

std::string FormatRecord(const std::string& level, const std::string& tag, const std::string& value)
{
    return level + " " + tag + "=" + value + "\n";
}

std::string FormatTimeText(const std::tm& time)
{
    std::string text = NameOf(kWeekdays, time.tm_wday);
    text += ' ';
    text += NameOf(kMonths, time.tm_mon);
    AppendNumber(text, " ", time.tm_mday, true);
    AppendNumber(text, " ", time.tm_hour, true);
    AppendNumber(text, ":", time.tm_min, true);
    AppendNumber(text, ":", time.tm_sec, true);
    AppendNumber(text, " ", Year(time));
    text += '\n';
    return text;
}

std::string FormatTimeStamp(const std::tm& time)
{
    std::string text;
    AppendNumber(text, "", Year(time));
    AppendNumber(text, "-", Month(time));
    AppendNumber(text, "-", time.tm_mday);
    AppendNumber(text, "-", time.tm_hour);
    AppendNumber(text, ".", time.tm_min);
    AppendNumber(text, ".", time.tm_sec);
    return text;
}

} // namespace core

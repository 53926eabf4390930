#include "core/LogFormat.h"

#include <cstdio>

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

} // namespace

std::string FormatRecord(const std::string& level, const std::string& tag, const std::string& value)
{
    return level + " " + tag + "=" + value + "\n";
}

std::string FormatTimeText(const std::tm& time)
{
    // Room for every field at its widest (an int is at most 11 characters).
    char text[100];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %lld\n", NameOf(kWeekdays, time.tm_wday),
                  NameOf(kMonths, time.tm_mon), time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, Year(time));
    return text;
}

std::string FormatTimeStamp(const std::tm& time)
{
    char text[100];
    std::snprintf(text, sizeof text, "%lld-%lld-%d-%d.%d.%d", Year(time), Month(time), time.tm_mday, time.tm_hour,
                  time.tm_min, time.tm_sec);
    return text;
}

} // namespace core

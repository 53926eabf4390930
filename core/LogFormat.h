// The texts of the log: the record line, the time line above every record and
// the time stamp in the default log file's name, each from its inputs alone.
#pragma once

#include <ctime>
#include <string>

namespace core {

// "<level> <tag>=<value>" and a line feed; the parts are written as they are
// held, a value with line feeds in it included.
std::string FormatRecord(const std::string& level, const std::string& tag, const std::string& value);

// asctime's layout with English names, but with the day of the month padded by
// a zero, and a line feed: "Tue Mar 05 09:07:02 2024\n". A weekday or month out
// of its range shows as "???"; other fields are printed as the numbers they are.
std::string FormatTimeText(const std::tm& time);

// The time stamp of the default log file name, "%d-%d-%d-%d.%d.%d" of year, month
// (1 to 12), day, hour, minute and second, none padded: "2024-3-5-9.7.2".
std::string FormatTimeStamp(const std::tm& time);

} // namespace core

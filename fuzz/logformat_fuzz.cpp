// The log's texts from arbitrary inputs: no crash, no undefined behaviour for
// any field values, the numbers of both texts as printf writes them, and for
// the values a clock gives, the time line is the C library's own (strftime in
// the C locale) and the stamp is the plain printf.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/LogFormat.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

bool FromAClock(const std::tm& t)
{
    return t.tm_sec >= 0 && t.tm_sec <= 60 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_hour >= 0 && t.tm_hour <= 23 &&
           t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_year >= -1900 + 1000 &&
           t.tm_year <= 9999 - 1900 && t.tm_wday >= 0 && t.tm_wday <= 6;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::tm t{};
    t.tm_sec = in.ConsumeIntegral<int>();
    t.tm_min = in.ConsumeIntegral<int>();
    t.tm_hour = in.ConsumeIntegral<int>();
    t.tm_mday = in.ConsumeIntegral<int>();
    t.tm_mon = in.ConsumeIntegral<int>();
    t.tm_year = in.ConsumeIntegral<int>();
    t.tm_wday = in.ConsumeIntegral<int>();

    const std::string line = core::FormatTimeText(t);
    const std::string stamp = core::FormatTimeStamp(t);
    Check(!line.empty() && line.back() == '\n');
    Check(!stamp.empty());
    // For any fields at all, the numbers as printf writes them. The names are
    // three letters each ("???" out of range), so the numbers start at 8.
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%02d %02d:%02d:%02d %lld\n", t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900LL);
    Check(line.size() > 8 && line.compare(8, std::string::npos, numbers) == 0);
    std::snprintf(numbers, sizeof numbers, "%lld-%lld-%d-%d.%d.%d", t.tm_year + 1900LL, t.tm_mon + 1LL, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    Check(stamp == numbers);
    if (FromAClock(t)) {
        char expected[64];
        std::strftime(expected, sizeof expected, "%a %b %d %H:%M:%S %Y\n", &t);
        Check(line == expected);
        Check(line.size() == 25);
        std::snprintf(expected, sizeof expected, "%d-%d-%d-%d.%d.%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        Check(stamp == expected);
    }

    const std::string level = in.ConsumeRandomLengthString(16);
    const std::string tag = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRemainingBytesAsString();
    const std::string record = core::FormatRecord(level, tag, value);
    Check(record == level + " " + tag + "=" + value + "\n");
    return 0;
}

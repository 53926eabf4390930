/*
 * Classifies bytes by two facts kept between calls: the first three bytes, and whether one above
 * 127 was seen. Feed ignores what comes after Done holds; empty input counts as ASCII.
 */
#include "core/IniEncoding.h"

namespace core {

namespace {

constexpr std::size_t kLongestMark = 3;

bool StartsWith(const std::string& text, std::string_view mark)
{
    return text.compare(0, mark.size(), mark) == 0;
}

bool IsUtf16Mark(const std::string& start)
{
    return StartsWith(start, "\xFF\xFE") || StartsWith(start, "\xFE\xFF");
}

} // namespace

void IniEncodingReader::Feed(const char* data, std::size_t length)
{
    for (std::size_t i = 0; i < length && !Done(); ++i) {
        if (m_start.size() < kLongestMark)
            m_start.push_back(data[i]);
        if (static_cast<unsigned char>(data[i]) > 127)
            m_highByte = true;
    }
}

IniEncoding IniEncodingReader::Result() const
{
    if (IsUtf16Mark(m_start))
        return IniEncoding::kUtf16;
    // Tested before the flag, which the mark's own bytes, all above 127, have already set.
    if (StartsWith(m_start, "\xEF\xBB\xBF") && m_start.size() == kLongestMark)
        return IniEncoding::kUtf8Mark;
    return m_highByte ? IniEncoding::kHighBytes : IniEncoding::kAscii;
}

// A high byte alone must wait for the third byte: EF may still grow into EF BB BF.
bool IniEncodingReader::Done() const
{
    // A mark decides at once; without one, the first byte above 127 does.
    return m_start.size() >= 2 && (IsUtf16Mark(m_start) || (m_start.size() == kLongestMark && m_highByte));
}

IniEncoding ReadIniEncoding(std::string_view bytes)
{
    IniEncodingReader reader;
    reader.Feed(bytes);
    return reader.Result();
}

} // namespace core

/*
 * Routes the log listener's records into a vector the caller owns through one global pointer, so
 * the vector must outlive the capture, and a second capture would take over the first one's
 * records.
 */
#include "RecordCapture.h"

#include "log/Logger.h"

namespace depotcheck {

namespace {

std::vector<Record>* g_records = nullptr;

void CollectRecord(const std::string& level, const std::string& tag, const std::string& value)
{
    if (g_records != nullptr)
        g_records->push_back({level, tag, value});
}

} // namespace

RecordCapture::RecordCapture(std::vector<Record>& into)
{
    g_records = &into;
    Logger::Listener = CollectRecord;
}

RecordCapture::~RecordCapture()
{
    Logger::Listener = nullptr;
    g_records = nullptr;
}

std::string TagDetail(const std::string& tag)
{
    const auto colons = tag.rfind("::");
    return colons == std::string::npos ? tag : tag.substr(colons + 2);
}

bool IsEncodingWarning(const Record& record)
{
    // Searching back from position 0 can match only at the start, so this tests a prefix.
    return record.level == "WARNING:" && record.tag.rfind("IniFile::CheckEncoding::", 0) == 0;
}

} // namespace depotcheck

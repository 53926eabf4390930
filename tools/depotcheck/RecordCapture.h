// The records that the Bootstrap's own code writes while a step of the check
// runs. The log itself stays off (Logger::LogFile empty); the log's listener
// hands each record over here instead, exactly as the run would write it.
#pragma once

#include <string>
#include <vector>

namespace depotcheck {

struct Record {
    std::string level; // "ERROR:", "INFO:", "WARNING:"
    std::string tag;
    std::string value;
};

// Collects into `into` from construction to destruction; one at a time.
class RecordCapture {
public:
    explicit RecordCapture(std::vector<Record>& into);
    ~RecordCapture();
    RecordCapture(const RecordCapture&) = delete;
    RecordCapture& operator=(const RecordCapture&) = delete;
};

// The text of a record's tag after its writer's name: "CCopyFiles::BuildCopyList::path
// too long" gives "path too long"; a bare tag is kept whole.
std::string TagDetail(const std::string& tag);

} // namespace depotcheck

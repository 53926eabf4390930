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

// A warning that a file's bytes will be read otherwise on Windows than they
// were written (no byte-order mark, or a UTF-8 one): the run writes it, and
// the check reports it.
bool IsEncodingWarning(const Record& record);

// How a check this machine could not make is made elsewhere.
inline constexpr char kCheckIn32Bit[] =
    "check it in the kit's 32-bit guest (bootstrap-guest prepare, then depotcheck --run-package again), with a "
    "32-bit Wine (Debian: dpkg --add-architecture i386, apt-get update, apt-get install wine32), or on Windows";

// The text of a record's tag after its writer's name: "CCopyFiles::BuildCopyList::path
// too long" gives "path too long"; a bare tag is kept whole.
std::string TagDetail(const std::string& tag);

} // namespace depotcheck

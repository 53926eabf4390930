// Placeholder until process execution exists: every start fails honestly.
#include "log/Logger.h"
#include "sys/ExeProc.h"

namespace ExeProc {

int ExeandWait(const std::string& cmdLine)
{
    Logger::Error("ExeProc::ExeandWait", "process execution is not available in this build: " + cmdLine);
    return -1;
}

int execute(const std::string& cmdLine) { return ExeandWait(cmdLine); }

std::int64_t JreSize(const std::string& cmdLine) { return ExeandWait(cmdLine); }

} // namespace ExeProc

// Placeholder until the preparation sequence exists: it fails honestly.
#include "log/Logger.h"
#include "run/SRun.h"

namespace Startup {

SRun::SRun(RunFlags* flags) : m_flags(flags) {}

SRun::~SRun() = default;

bool SRun::Start()
{
    Logger::Error("Startup::SRun::Start", "the preparation sequence is not available in this build");
    return false;
}

} // namespace Startup

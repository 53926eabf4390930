// Reads a depot with the Bootstrap's own configuration and staging code, for
// each platform code, and reports what a run would meet. Writes no log, shows
// no box, and puts nothing on disk: the staging folder is a path only.
#pragma once

#include "CheckArgs.h"
#include "Report.h"
#include "SignatureCheck.h"

namespace depotcheck {

// The depot folder must exist; `args.depot` is made a full path first. The
// signed programs' signatures are asked of `verifier`.
Report CheckDepot(const CheckArgs& args, SignatureVerifier& verifier);

} // namespace depotcheck

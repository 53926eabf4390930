// The seal of a depot as the checker makes it: every depot file a run of the
// depot reads, for each platform code, read with the run's own configuration
// and copy-list code (the same keys, the same copy lists, the same name rules
// as the check itself), each hashed with its size, and every copied tree's
// names. What the kit writes into a sealed setup.exe.
#pragma once

#include <string>

#include "CheckArgs.h"
#include "Report.h"
#include "core/SealManifest.h"

namespace depotcheck {

// Lists and hashes what a run of the depot reads. A file outside the depot,
// a copy source that is missing, or a file that cannot be read is an ERROR
// finding in `report`: such a depot cannot be sealed. `args.depot` as given
// to the check.
core::SealManifest ListSealedFiles(const CheckArgs& args, Report& report);

// On a sealed depot (its program carries a seal): every file a run reads
// compared with the seal, each difference an ERROR naming the file, and a
// depot that matches an INFO line of its own. On an unsealed depot: nothing.
void CompareWithSeal(const CheckArgs& args, Report& report);

// Writes the manifest to `path` when the report holds no error and no check
// left undone, with an INFO finding saying what was sealed; else writes
// nothing and adds an ERROR finding saying why (unless errors say it already).
void WriteSealFile(const std::string& path, const core::SealManifest& manifest, Report& report);

} // namespace depotcheck

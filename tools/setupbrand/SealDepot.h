// setupbrand --seal: the depot's manifest, made by the depot check (the
// kit's depotcheck, under Wine), so that what is sealed is what the check
// reads and a run reads.
#pragma once

#include <string>

#include "Bytes.h"

namespace setupbrand {

// Runs the check on `depot` for a program named `programName` with
// --seal-manifest, its report on standard error, and takes the manifest it
// writes. Empty on success, else what is wrong. The check is the program in
// $BOOT_DEPOTCHECK, else the kit's depotcheck beside this program, else the
// source tree's scripts/depotcheck.sh.
// `read` reads a whole file, or says why not.
using FileReader = bool (*)(const std::string& path, Bytes& bytes, std::string& reason);
std::string ManifestFromCheck(const std::string& depot, const std::string& programName, FileReader read,
                              Bytes& manifest);

} // namespace setupbrand

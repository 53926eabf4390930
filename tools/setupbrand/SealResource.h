// The seal manifest in a program's resources: checked as the run will read it,
// then written as the RCDATA resource the run looks for.
#pragma once

#include <string>

#include "Bytes.h"
#include "ResourceTree.h"

namespace setupbrand {

inline constexpr std::uint16_t kTypeRcData = 10;

// Puts the manifest's text into the tree, replacing any seal there. Empty on
// success, else what is wrong ("seal: ..."): a text the run's reader refuses,
// or one made for a program of another name than `programName`.
std::string SetSealResource(ResourceTree& tree, const Bytes& manifestText, const std::string& programName);

// The seal the tree holds: its text, or empty when there is none.
Bytes SealResourceOf(const ResourceTree& tree);

} // namespace setupbrand

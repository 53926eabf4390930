// A log path's levels and the rule for following one, for arbitrary texts: no
// crash, no undefined behaviour, and the answers hold together. A path split
// into its root and levels is the same place as the path; a level is never an
// empty name or holds a backslash; a plain level that is where its parent is
// plus its name may always be followed; the same place is the same both ways.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/FolderLevel.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    core::FolderLevel level;
    level.reparsePoint = in.ConsumeBool();
    level.ownedBySystem = in.ConsumeBool();
    level.parentReached = in.ConsumeRandomLengthString(200);
    level.name = in.ConsumeRandomLengthString(100);
    level.reached = in.ConsumeRemainingBytesAsString();

    const core::PathLevels levels = core::SplitLevels(level.reached);
    if (!levels.root.empty()) {
        Check(levels.root.back() == '\\');
        std::string joined = levels.root;
        for (const std::string& name : levels.names) {
            Check(!name.empty() && name.find('\\') == std::string::npos);
            joined += name + "\\";
        }
        Check(core::SamePlace(joined, level.reached));
    }
    Check(core::SamePlace(level.parentReached, level.reached) == core::SamePlace(level.reached, level.parentReached));

    const bool follow = core::MayFollowLevel(level);
    // A reparse point that a user owns is followed only where it leads to its
    // own place, and nothing whose final path is unknown is followed.
    if (level.reparsePoint && !level.ownedBySystem && follow)
        Check(!level.parentReached.empty() && !level.reached.empty());
    if (level.reached.empty())
        Check(!follow);
    const bool plainName = !level.name.empty() && level.name.find('\\') == std::string::npos;
    if (!level.reparsePoint && plainName && !level.parentReached.empty() && level.parentReached.back() != '\\') {
        level.reached = level.parentReached + "\\" + level.name;
        Check(core::MayFollowLevel(level));
    }
    return 0;
}

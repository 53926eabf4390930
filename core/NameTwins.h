// Names that Windows takes for one: in a list of paths, two that lead, name
// by name, to one name in the same folder by its key (WindowsNameKey) but
// differ in that name's bytes ("README.txt" and "Readme.txt", "notes" and
// "notes."), or one path twice. The packer's walk, the package reader (and
// through it the stub) and the checker ask this one finder; a walk that meets
// a folder's names one at a time gives it the folder's names once listed. It
// allocates nothing: the caller gives one number per path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/WindowsNames.h"

namespace core {

// Two neighbours (by CompareWindowsPaths, then bytes) of a list of paths: the two paths'
// numbers as the caller gave them, and each path up to its twin name.
struct NameTwin {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::string_view firstHead; // the twin name and the folders it lies in, as the first path spells them
    std::string_view secondHead;
};

// The twin, if any, of two paths that the finder put side by side.
bool TwinOfNeighbours(std::string_view a, std::string_view b, char separator, NameTwin& twin);

// Finds twins among `count` paths. `names` holds one number per path, which
// `pathOf(number)` turns into the path (a std::string_view); it is sorted in
// place. Each twin found goes to `found(const NameTwin&)`, which returns
// whether to go on. Every pair of names in one folder that are twins is found
// at least once (twins below twin folders may be found again); returns
// whether any was.
template <class PathOf, class Found>
bool FindNameTwins(std::uint32_t* names, std::size_t count, char separator, PathOf pathOf, Found found)
{
    std::sort(names, names + count, [&](std::uint32_t a, std::uint32_t b) {
        const std::string_view x = pathOf(a), y = pathOf(b);
        const int order = CompareWindowsPaths(x, y, separator);
        return order != 0 ? order < 0 : x < y; // one place by key: by the bytes
    });
    // Among paths sorted so, two whose leading names are alike by key but not
    // byte for byte, or that are equal, include a neighbouring pair.
    bool any = false;
    for (std::size_t i = 1; i < count; ++i) {
        NameTwin twin;
        if (!TwinOfNeighbours(pathOf(names[i - 1]), pathOf(names[i]), separator, twin))
            continue;
        any = true;
        twin.first = names[i - 1];
        twin.second = names[i];
        if (!found(static_cast<const NameTwin&>(twin)))
            break;
    }
    return any;
}

} // namespace core

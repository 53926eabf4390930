#include "core/NameTwins.h"

namespace core {

bool TwinOfNeighbours(std::string_view a, std::string_view b, char separator, NameTwin& twin)
{
    PathNames left(a, separator), right(b, separator);
    std::string_view x, y;
    while (true) {
        const bool more = left.Next(x);
        if (more != right.Next(y) || (more && CompareWindowsNames(x, y) != 0))
            return false; // a name apart: no folder in common from here on
        if (!more || x != y) {
            // One path twice, or two names alike by key that differ byte for byte.
            twin.firstHead = more ? left.Head() : a;
            twin.secondHead = more ? right.Head() : b;
            return true;
        }
    }
}

} // namespace core

/*
 * Edits paths purely as text: both functions return a new string and never ask whether the path
 * exists.
 */
#include "core/PathText.h"

namespace core {

std::string QuotePath(const std::string& path)
{
    if (path.size() == 2 && path[1] == ':')
        return path + "\\";
    return "\"" + path + "\"";
}

std::string ToBackslashes(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c == '/')
            c = '\\';
    return result;
}

} // namespace core

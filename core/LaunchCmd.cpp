#include "core/LaunchCmd.h"

#include "core/CommandLine.h"
#include "core/OptionNames.h"
#include "core/PathText.h"

namespace core {

namespace {

bool IsBareDrive(const std::string& folder)
{
    // A blank as the drive letter would split the unquoted form.
    return folder.size() == 2 && folder[1] == ':' && folder[0] != ' ' && folder[0] != '\t';
}

// The folder as one argument. QuotePath's form; a folder that ends in
// backslashes (the staging folder and the startup location never do) has them
// doubled, or the last one would turn the closing quote into a literal one.
std::string FolderText(const std::string& folder)
{
    if (IsBareDrive(folder))
        return QuotePath(folder);
    std::size_t trailing = 0;
    while (trailing < folder.size() && folder[folder.size() - 1 - trailing] == '\\')
        ++trailing;
    return "\"" + folder + std::string(trailing, '\\') + "\"";
}

} // namespace

std::string LaunchFolderArgument(const std::string& folder)
{
    return IsBareDrive(folder) ? folder + "\\" : folder;
}

std::string LauncherPath(const std::string& setupLoc, const std::string& launchValue)
{
    return ToBackslashes(setupLoc + "\\" + launchValue);
}

std::string ComposeLaunchCmd(const LaunchCmdParts& parts)
{
    std::string cmd = "\"" + LauncherPath(parts.setupLoc, parts.launchValue) + "\" ";
    cmd += CloseOpenQuotes(ArgumentsToBackslashes(parts.remaining));
    if (!parts.console)
        cmd += std::string(" ") + Option::kNoConsole;
    if (parts.cleanup)
        cmd += std::string(" ") + Option::kCleanDir + " " + FolderText(parts.setupLoc);
    else
        cmd += std::string(" ") + Option::kNoCleanup;
    cmd += std::string(" ") + Option::kTempLocation + " " + FolderText(parts.setupLoc);
    cmd += std::string(" ") + Option::kStartupLocation + " " + FolderText(parts.startupLocation);
    return cmd;
}

} // namespace core

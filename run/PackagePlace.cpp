/*
 * Composes the package's paths and its two command lines as text, without touching the disk.
 */
#include "run/PackagePlace.h"

PackagePlace PlacePackage(const std::string& startupLocation, const std::string& setupLoc, const std::string& jre,
                          const std::string& jreTarget)
{
    PackagePlace place;
    place.packagePath = startupLocation + "\\" + jre;
    place.unpackTarget = jreTarget.empty() ? setupLoc + "\\" + jre : setupLoc + "\\" + jreTarget + "\\";
    place.unpackDir = UnpackDir(place.unpackTarget);
    return place;
}

std::string UnpackDir(const std::string& unpackTarget)
{
    const auto slash = unpackTarget.rfind('\\');
    return slash == std::string::npos ? unpackTarget : unpackTarget.substr(0, slash);
}

std::string SizeQueryCommand(const std::string& packagePath)
{
    // Quoted like the unpack command, so a depot under a folder with blanks works.
    return "\"" + packagePath + "\" -z";
}

std::string UnpackCommand(const std::string& packagePath, const std::string& unpackDir)
{
    return "\"" + packagePath + "\" -d \"" + unpackDir + "\"";
}

// Where the run finds the runtime package, where the package unpacks to, and
// the two commands that ask it: plain text composed from the launch keys.
#pragma once

#include <string>

struct PackagePlace {
    std::string packagePath;  // the startup location, a backslash and the jre value
    std::string unpackTarget; // the staging folder, a backslash and jretarget with a trailing backslash, or jre
    std::string unpackDir;    // the unpack target cut at its last backslash: the folder the package fills
};

// `jre` has its slashes made backslashes already; `jreTarget` is used as given.
PackagePlace PlacePackage(const std::string& startupLocation, const std::string& setupLoc, const std::string& jre,
                          const std::string& jreTarget);

// The unpack target cut at its last backslash (whole without one).
std::string UnpackDir(const std::string& unpackTarget);

// The size query: the package, quoted, and " -z".
std::string SizeQueryCommand(const std::string& packagePath);
// The unpack request: the package and the folder, both quoted, around " -d ".
std::string UnpackCommand(const std::string& packagePath, const std::string& unpackDir);

#pragma once

#include <string>

namespace klplatform
{

// The version triple of the running operating system (0 where unknown).
struct OSVersionNumbers
{
    long major = 0;
    long minor = 0;
    long bugFix = 0;
};

// Major and minor version numbers of the running operating system; false
// when they cannot be determined.
//
// On Linux these are the first two numbers of the kernel release (uname),
// for example 6 and 1 for "6.1.0-18-amd64": the kernel release is the
// version that the system reports about itself, so it takes the place of the
// product version numbers that the version text carries.
bool OSMajorMinorVersion(long& major, long& minor);
// The same with the third number of the release (0 when the release has
// none, as in "5.15").
bool OSVersionTriple(OSVersionNumbers& version);

// The numbers at the front of a release text such as "6.1.0-18-amd64"; false
// unless it starts with "<digits>.<digits>". A third number follows only as
// ".<digits>" right behind the second.
bool ParseReleaseMajorMinor(const char* release, long& major, long& minor);
bool ParseReleaseVersion(const char* release, OSVersionNumbers& version);

// The running version as "major.minor" and "major.minor.bugfix" ("0.0" and
// "0.0.0" when unknown).
std::string OSVersionString();
std::string OSVersionLongString();
// Comparisons of the running version with major and minor; the bug-fix
// number never takes part.
bool OSVersionIsEqualTo(long major, long minor);
bool OSVersionIsGreaterThan(long major, long minor);
bool OSVersionIsLessThan(long major, long minor);
// The same comparison of a given version: negative, 0 or positive.
int CompareOSVersion(const OSVersionNumbers& version, long major, long minor);

}  // namespace klplatform

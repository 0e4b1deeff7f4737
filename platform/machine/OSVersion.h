#pragma once

namespace klplatform
{

// Major and minor version numbers of the running operating system; false
// when they cannot be determined.
//
// On Linux these are the first two numbers of the kernel release (uname),
// for example 6 and 1 for "6.1.0-18-amd64": the kernel release is the
// version that the system reports about itself, so it takes the place of the
// product version numbers that the version text carries.
bool OSMajorMinorVersion(long& major, long& minor);

// The numbers at the front of a release text such as "6.1.0-18-amd64"; false
// unless it starts with "<digits>.<digits>".
bool ParseReleaseMajorMinor(const char* release, long& major, long& minor);

}  // namespace klplatform

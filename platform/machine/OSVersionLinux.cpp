#include <sys/utsname.h>

#include <cctype>
#include <climits>
#include <string>

#include "platform/machine/OSVersion.h"

namespace klplatform
{
namespace
{

// Reads a run of decimal digits; false when there is none or it overflows.
bool ReadNumber(const char*& cursor, long& value)
{
    if (!std::isdigit(static_cast<unsigned char>(*cursor)))
    {
        return false;
    }
    value = 0;
    while (std::isdigit(static_cast<unsigned char>(*cursor)))
    {
        const long digit = *cursor - '0';
        if (value > (LONG_MAX - digit) / 10)
        {
            return false;
        }
        value = value * 10 + digit;
        ++cursor;
    }
    return true;
}

}  // namespace

bool ParseReleaseVersion(const char* release, OSVersionNumbers& version)
{
    if (release == nullptr)
    {
        return false;
    }
    const char* cursor = release;
    OSVersionNumbers read;
    if (!ReadNumber(cursor, read.major) || *cursor != '.')
    {
        return false;
    }
    ++cursor;
    if (!ReadNumber(cursor, read.minor))
    {
        return false;
    }
    if (*cursor == '.')
    {
        ++cursor;
        if (!ReadNumber(cursor, read.bugFix))
        {
            read.bugFix = 0;
        }
    }
    version = read;
    return true;
}

bool ParseReleaseMajorMinor(const char* release, long& major, long& minor)
{
    OSVersionNumbers version;
    if (!ParseReleaseVersion(release, version))
    {
        return false;
    }
    major = version.major;
    minor = version.minor;
    return true;
}

bool OSVersionTriple(OSVersionNumbers& version)
{
    utsname names{};
    if (uname(&names) != 0)
    {
        return false;
    }
    return ParseReleaseVersion(names.release, version);
}

bool OSMajorMinorVersion(long& major, long& minor)
{
    OSVersionNumbers version;
    if (!OSVersionTriple(version))
    {
        return false;
    }
    major = version.major;
    minor = version.minor;
    return true;
}

namespace
{
OSVersionNumbers RunningVersion()
{
    OSVersionNumbers version;
    if (!OSVersionTriple(version))
    {
        version = OSVersionNumbers();
    }
    return version;
}
}  // namespace

std::string OSVersionString()
{
    const OSVersionNumbers version = RunningVersion();
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

std::string OSVersionLongString()
{
    const OSVersionNumbers version = RunningVersion();
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.bugFix);
}

int CompareOSVersion(const OSVersionNumbers& version, long major, long minor)
{
    if (version.major != major)
    {
        return version.major < major ? -1 : 1;
    }
    if (version.minor != minor)
    {
        return version.minor < minor ? -1 : 1;
    }
    return 0;
}

bool OSVersionIsEqualTo(long major, long minor)
{
    return CompareOSVersion(RunningVersion(), major, minor) == 0;
}

bool OSVersionIsGreaterThan(long major, long minor)
{
    return CompareOSVersion(RunningVersion(), major, minor) > 0;
}

bool OSVersionIsLessThan(long major, long minor)
{
    return CompareOSVersion(RunningVersion(), major, minor) < 0;
}

}  // namespace klplatform

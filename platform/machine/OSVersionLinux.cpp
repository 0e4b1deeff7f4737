#include <sys/utsname.h>

#include <cctype>
#include <climits>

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

bool ParseReleaseMajorMinor(const char* release, long& major, long& minor)
{
    if (release == nullptr)
    {
        return false;
    }
    const char* cursor = release;
    long first = 0;
    long second = 0;
    if (!ReadNumber(cursor, first) || *cursor != '.')
    {
        return false;
    }
    ++cursor;
    if (!ReadNumber(cursor, second))
    {
        return false;
    }
    major = first;
    minor = second;
    return true;
}

bool OSMajorMinorVersion(long& major, long& minor)
{
    utsname names{};
    if (uname(&names) != 0)
    {
        return false;
    }
    return ParseReleaseMajorMinor(names.release, major, minor);
}

}  // namespace klplatform

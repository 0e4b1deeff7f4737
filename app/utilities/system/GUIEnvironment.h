#pragma once

#include <cstdint>
#include <string>

// The product's edition and version as the interface's windows ask for
// them. Any thread.
class GUIEnvironment
{
public:
    static bool IsPortable();
    static bool IsNoInstallation();
    static bool HasCustomDesign();
    static bool IsFullVersion();
    static bool IsHostModule();
    static bool IsPockethelp();
    static bool IsPocketmeet();

    // The user default "Version" with white space trimmed at both ends.
    static std::wstring KLVersion();
    // KLVersion ends in "Beta".
    static bool IsBeta();
    // The application's own version number, "10.0.41404".
    static std::wstring BundleVersion();
    // The numbers of the (untrimmed) user default "Version".
    static std::uint32_t MajorVersion();
    static std::uint32_t MinorVersion();
    static std::uint32_t BuildNumber();
};

#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// A version text of this program or of a partner, as numbers that order:
// major, minor and build (0 where missing), the text it was read from and
// the security level of a "/Sec…" suffix. Built from any text without
// failing; a plain value.
struct VersionNumber
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    // Emptied when the text had a '/' part.
    std::wstring text;
    // 1 normal, 2 "/SecHigh", 3 "/SecCritical", 4 "/SecExtreme".
    std::int32_t securityLevel = 1;

    VersionNumber() = default;
    explicit VersionNumber(const std::wstring& versionText);

    // By (major, minor, build) only.
    bool operator<(const VersionNumber& other) const;
};

}  // namespace klhelper

#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{
class ISettings;
}

namespace klclientbase
{

// The feature masks this installation announces to its servers and its other
// processes: the edition's base masks adjusted by three settings, read at
// every call ("HideOnlineStateOfKL", "ChatToThisMachine", "IsManagedDevice").
// Any thread; a missing settings object leaves the base mask unadjusted.
std::uint32_t GetSupportedFeatures(const std::shared_ptr<klhelper::ISettings>& settings);
std::uint32_t GetSupportedFeatures2(const std::shared_ptr<klhelper::ISettings>& settings);

// The same adjustments of a given base mask.
std::uint32_t AdjustSupportedFeatures(std::uint32_t baseMask, klhelper::ISettings& settings);
std::uint32_t AdjustSupportedFeatures2(std::uint32_t baseMask);

// Constant answers of this platform to questions of the shared code.
constexpr bool IsRightToLeftLayout()
{
    return false;
}
constexpr bool IsSecondFeatureBit7Supported()
{
    return false;
}
constexpr bool HasExtendedParticipantRights()
{
    return true;
}
constexpr std::uint32_t GetPlatformCode()
{
    return 2;
}

}  // namespace klclientbase

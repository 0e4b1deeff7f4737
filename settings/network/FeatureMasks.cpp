#include "settings/network/FeatureMasks.h"

#include "core/identity/EditionFeatureFlags.h"
#include "settings/store/ISettings.h"

namespace klclientbase
{
namespace
{
constexpr std::uint32_t FeatureChatToThisMachine = 0x00000040;
constexpr std::uint32_t FeatureHiddenOnlineState = 0x00100000;
constexpr std::uint32_t FeatureManagedDeviceCapable = 0x02000000;
constexpr std::uint32_t FeatureManagedDevice = 0x08000000;
constexpr std::uint32_t Feature2Bit7 = 0x00000080;
}  // namespace

std::uint32_t AdjustSupportedFeatures(std::uint32_t baseMask, klhelper::ISettings& settings)
{
    std::uint32_t mask = baseMask;
    if (settings.GetBool(L"HideOnlineStateOfKL"))
    {
        mask |= FeatureHiddenOnlineState;
    }
    if (!settings.GetBool(L"ChatToThisMachine"))
    {
        mask &= ~FeatureChatToThisMachine;
    }
    if ((baseMask & FeatureManagedDeviceCapable) != 0 && settings.GetBool(L"IsManagedDevice"))
    {
        mask |= FeatureManagedDevice;
    }
    return mask;
}

std::uint32_t AdjustSupportedFeatures2(std::uint32_t baseMask)
{
    return IsSecondFeatureBit7Supported() ? baseMask : (baseMask & ~Feature2Bit7);
}

std::uint32_t GetSupportedFeatures(const std::shared_ptr<klhelper::ISettings>& settings)
{
    const std::uint32_t base = klhelper::GetEditionFeatureFlags();
    return settings ? AdjustSupportedFeatures(base, *settings) : base;
}

std::uint32_t GetSupportedFeatures2(const std::shared_ptr<klhelper::ISettings>& /*settings*/)
{
    return AdjustSupportedFeatures2(klhelper::GetEditionFeatureFlags2());
}

}  // namespace klclientbase

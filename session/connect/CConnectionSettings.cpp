#include "session/connect/CConnectionSettings.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"

namespace klshared
{

CConnectionSettings::CConnectionSettings() : CConnectionSettings(GetUserSettings().get()) {}

CConnectionSettings::CConnectionSettings(klhelper::ISettings* settings)
{
    if (!settings)
    {
        return;
    }
    const int window = settings->GetInt(UserSettingsKeys::ClientWindow_Mode);
    if (window == 0 || window == 2)
    {
        m_windowMode = window;
    }
    const auto scaling =
        static_cast<std::uint32_t>(settings->GetInt(UserSettingsKeys::ClientScaling_Mode));
    if (scaling <= kScalingByPercent)
    {
        m_scalingMode = static_cast<std::int32_t>(scaling);
    }
    if (m_scalingMode == static_cast<std::int32_t>(kScalingByPercent))
    {
        const int percent = settings->GetInt(UserSettingsKeys::ClientScaling_Percent);
        if (percent > 0)
        {
            m_scalingPercent = percent;
        }
    }
}

bool CConnectionSettings::TryGetQualityMode(std::uint32_t& mode) const
{
    constexpr std::uint32_t kModeOfChoice[] = {0, 2, 1, 3};
    if (m_qualityChoice < 1 || m_qualityChoice > 4)
    {
        return false;
    }
    mode = kModeOfChoice[m_qualityChoice - 1];
    return true;
}

std::uint32_t CConnectionSettings::MappedQualityChoice() const
{
    std::uint32_t mode = kNoQualityMode;
    return TryGetQualityMode(mode) ? mode : kNoQualityMode;
}

}  // namespace klshared

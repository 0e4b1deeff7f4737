#include "session/connect/CConnectionSettings.h"

namespace klshared
{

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

}  // namespace klshared

#include "app/utilities/system/SystemStateWrapper.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

SystemStateWrapper::SystemStateWrapper()
    : m_internalSystemState(
          SharedPointerContainer::CreateWithSharedPointer(klgui::SystemState::Create()))
{
}

std::shared_ptr<klgui::SystemState> SystemStateWrapper::SystemState() const
{
    return m_internalSystemState ? m_internalSystemState->Get<klgui::SystemState>() : nullptr;
}

bool SystemStateWrapper::IsSystemIdle() const
{
    const std::shared_ptr<klgui::SystemState> state = SystemState();
    if (!state)
    {
        return false;
    }
    const std::int64_t threshold = KLUserDefaults::GetKLUserDefaults()->IntegerForKey(
        klshared::UserSettingsKeys::BuddyTimeUntilIdle);
    // A negative or oversized setting is clamped rather than wrapped.
    const auto seconds = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(threshold, 0, std::numeric_limits<std::uint32_t>::max()));
    bool idle = false;
    return state->IsSystemIdle(seconds, idle) && idle;
}

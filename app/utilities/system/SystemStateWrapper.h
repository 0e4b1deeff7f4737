#pragma once

#include <memory>

#include "app/boxes/KLSingleton.h"
#include "app/boxes/SharedPointerContainer.h"
#include "app/utilities/system/SystemState.h"

// The interface's view of whether the user has been idle long enough: the
// core's system-state object asked with the threshold of the user default
// "BuddyTimeUntilIdle" (seconds; 0 when unset). One shared instance
// (SharedInstance()); IsSystemIdle may be called from any thread that keeps
// its own reference to the wrapper; the property belongs to the main thread.
class SystemStateWrapper : public KLSingleton<SystemStateWrapper>
{
public:
    SystemStateWrapper();

    // The held system-state object; null when there is no container.
    std::shared_ptr<klgui::SystemState> SystemState() const;
    bool IsSystemIdle() const;

    std::shared_ptr<SharedPointerContainer> InternalSystemState() const
    {
        return m_internalSystemState;
    }
    void SetInternalSystemState(std::shared_ptr<SharedPointerContainer> container)
    {
        m_internalSystemState = std::move(container);
    }

private:
    std::shared_ptr<SharedPointerContainer> m_internalSystemState;
};

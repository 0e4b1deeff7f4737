#pragma once

#include <cstdint>
#include <memory>

namespace klgui
{

// Whether the user has been idle at this computer for a given time. This
// base answers that it cannot tell; an implementation that reads the
// system's input-event times derives from it.
class SystemState
{
public:
    virtual ~SystemState() = default;

    // True when the idle time could be read; `idle` then says whether the
    // user has been idle at least `thresholdSeconds`. The base leaves `idle`
    // unchanged and answers false.
    virtual bool IsSystemIdle(std::uint32_t thresholdSeconds, bool& idle)
    {
        (void)thresholdSeconds;
        (void)idle;
        return false;
    }

    // The system-state object of this platform. No idle source exists on
    // this platform yet, so it is the base, which answers false.
    static std::shared_ptr<SystemState> Create() { return std::make_shared<SystemState>(); }
};

}  // namespace klgui

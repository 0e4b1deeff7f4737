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

    // The system-state object of this platform (SystemStateOSX).
    static std::shared_ptr<SystemState> Create();
};

// The user's idle time from the person's last input: the display's own
// idle time where an X server is reached, and the last input to the window
// model (keys down, modifier keys, mouse moves, left and right buttons
// down); the shorter counts. Always answers.
class SystemStateOSX : public SystemState
{
public:
    bool IsSystemIdle(std::uint32_t thresholdSeconds, bool& idle) override;
};

}  // namespace klgui

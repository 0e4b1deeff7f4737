#include "app/utilities/system/SystemState.h"

#include <algorithm>
#include <optional>

#include "platform/application/windows/input/InputIdleTime.h"

namespace klgui
{

std::shared_ptr<SystemState> SystemState::Create()
{
    return std::make_shared<SystemStateOSX>();
}

bool SystemStateOSX::IsSystemIdle(std::uint32_t thresholdSeconds, bool& idle)
{
    using klplatform::InputKind;
    const auto now = klplatform::InputClock::now();
    double seconds = klplatform::SecondsSinceLastInput(InputKind::KeyDown, now);
    for (const InputKind kind : {InputKind::ModifierFlagsChanged, InputKind::MouseMoved,
                                 InputKind::LeftMouseDown, InputKind::RightMouseDown})
    {
        seconds = std::min(seconds, klplatform::SecondsSinceLastInput(kind, now));
    }
    if (const std::optional<double> display = klplatform::DisplayIdleSeconds())
    {
        seconds = std::min(seconds, *display);
    }
    idle = seconds > static_cast<double>(thresholdSeconds);
    return true;
}

}  // namespace klgui

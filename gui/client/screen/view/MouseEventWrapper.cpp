#include "gui/client/screen/view/MouseEventWrapper.h"

#include <algorithm>
#include <cmath>

#include "platform/application/windows/input/ModifierKeys.h"

namespace klgui
{
namespace
{

constexpr unsigned kLeft = 1;
constexpr unsigned kMiddle = 2;
constexpr unsigned kRight = 3;
constexpr int kMiddleButtonNumber = 2;
constexpr std::int16_t kEnhancedNotch = 200;

}  // namespace

MouseEventWrapper::MouseEventWrapper(const LocalMouseEvent& event, const klui::ImageRect& frame,
                                     bool controlClickIsRightClick)
    : m_event(event)
{
    using Type = LocalMouseEvent::Type;
    switch (event.type)
    {
        case Type::LeftDown:
        case Type::LeftDragged:
            m_pressed = true;
            if (controlClickIsRightClick &&
                (event.modifierFlags & klplatform::kControlKeyFlag) != 0)
            {
                m_simulatesRightClick = true;
                m_button = kRight;
            }
            else
            {
                m_button = kLeft;
            }
            break;
        case Type::LeftUp:
            m_button = kLeft;
            break;
        case Type::RightDown:
        case Type::RightDragged:
            m_button = kRight;
            m_pressed = true;
            break;
        case Type::RightUp:
            m_button = kRight;
            break;
        case Type::Moved:
            m_shouldFire = event.x >= frame.x && event.x < frame.x + frame.width &&
                           event.y >= frame.y && event.y < frame.y + frame.height;
            break;
        case Type::ScrollWheel:
            if (event.scrollingDeltaX == 0 && event.scrollingDeltaY == 0)
            {
                m_shouldFire = false;
                break;
            }
            // A mixed event keeps the horizontal flag with the vertical delta.
            if (event.scrollingDeltaX != 0)
            {
                m_wheelDelta = event.scrollingDeltaX;
                m_horizontalWheel = true;
            }
            if (event.scrollingDeltaY != 0)
            {
                m_wheelDelta = event.scrollingDeltaY;
            }
            break;
        case Type::OtherDown:
        case Type::OtherDragged:
            if (event.buttonNumber == kMiddleButtonNumber)
            {
                m_button = kMiddle;
                m_pressed = true;
            }
            break;
        case Type::OtherUp:
            if (event.buttonNumber == kMiddleButtonNumber)
            {
                m_button = kMiddle;
            }
            break;
        default:
            break;
    }
}

int MouseEventWrapper::FormattedButton() const
{
    switch (m_button)
    {
        case kLeft:
            return 1;
        case kMiddle:
            return 16;
        case kRight:
            return 2;
        default:
            return 0;
    }
}

std::int16_t MouseEventWrapper::FormattedWheelDelta() const
{
    const double scaled = std::trunc(m_wheelDelta * 10);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

std::int16_t MouseEventWrapper::FormattedWheelDeltaByEnhancingWheel(bool enhance) const
{
    std::int16_t delta = FormattedWheelDelta();
    if (delta == 0 || !enhance)
    {
        return delta;
    }
    if (m_horizontalWheel)
    {
        delta = static_cast<std::int16_t>(delta == -32768 ? 32767 : -delta);
    }
    return m_event.hasPreciseScrollingDeltas ? delta : EnhanceWheelDelta(delta);
}

std::int16_t MouseEventWrapper::EnhanceWheelDelta(std::int16_t delta)
{
    if (delta >= -9 && delta <= -1)
    {
        return -kEnhancedNotch;
    }
    if (delta >= 1 && delta <= 9)
    {
        return kEnhancedNotch;
    }
    return delta;
}

}  // namespace klgui

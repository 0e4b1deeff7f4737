/*
 * Answers questions about one display from the descriptions the platform layer gives for its
 * identifier. Mode values are copied into members by the two update methods, while state, bounds
 * and name are looked up afresh. After SetDisplayID the fresh answers follow the new identifier at
 * once, but the copied values stay until the update methods run again.
 */
#include "app/display/DisplayMode.h"

#include "platform/application/desktop/Displays.h"

namespace klshared
{
namespace
{

constexpr const char* kUnknownMonitorName = "Unknown monitor";

// Looks the display up and lets the predicate judge it. An unknown display counts as false, so the
// state queries need no check of their own.
template <typename Answer>
bool Ask(std::uint32_t displayID, Answer answer)
{
    const auto display = klplatform::GetDisplayDescription(displayID);
    return display && answer(*display);
}

}  // namespace

std::shared_ptr<DisplayMode> DisplayMode::DisplayModeWithDisplayID(std::uint32_t displayID)
{
    return std::make_shared<DisplayMode>(displayID);
}

DisplayMode::DisplayMode(std::uint32_t displayID) : m_displayID(displayID)
{
    UpdatePrivate();
    UpdatePublic();
}

void DisplayMode::UpdatePrivate()
{
    const auto display = klplatform::GetDisplayDescription(m_displayID);
    // Any missing link leaves m_scale as it was: 1.0 in a new object, the last value read in an
    // older one.
    if (display && display->mode && display->mode->scale)
    {
        m_scale = *display->mode->scale;
    }
}

void DisplayMode::UpdatePublic()
{
    const auto display = klplatform::GetDisplayDescription(m_displayID);
    if (!display || !display->mode || display->mode->pixelEncoding.empty())
    {
        return;
    }
    m_width = display->mode->width;
    m_height = display->mode->height;
    // An encoding of 32 characters gives 32 bits per pixel.
    m_bitsPerPixel = static_cast<std::int32_t>(display->mode->pixelEncoding.size());
}

bool DisplayMode::IsMain() const
{
    return Ask(m_displayID, [](const klplatform::DisplayDescription& d) { return d.isMain; });
}

bool DisplayMode::IsBuiltin() const
{
    return Ask(m_displayID, [](const klplatform::DisplayDescription& d) { return d.isBuiltin; });
}

bool DisplayMode::IsActive() const
{
    return Ask(m_displayID, [](const klplatform::DisplayDescription& d) { return d.isActive; });
}

bool DisplayMode::IsAsleep() const
{
    return Ask(m_displayID, [](const klplatform::DisplayDescription& d) { return d.isAsleep; });
}

bool DisplayMode::IsHiDPI() const
{
    return m_scale == 2.0f;
}

CRect DisplayMode::DisplayBounds() const
{
    const auto display = klplatform::GetDisplayDescription(m_displayID);
    if (!display)
    {
        return CRect();
    }
    // Origin and size are truncated separately, before they are added: x 10.6 and width 100.6 give
    // left 10 and right 110, not 111.
    const auto x = static_cast<std::int32_t>(display->bounds.x);
    const auto y = static_cast<std::int32_t>(display->bounds.y);
    return CRect(x, y, x + static_cast<std::int32_t>(display->bounds.width),
                 y + static_cast<std::int32_t>(display->bounds.height));
}

std::optional<std::string> DisplayMode::MonitorNameForCurrentDisplayID() const
{
    const auto display = klplatform::GetDisplayDescription(m_displayID);
    if (!display || display->productName.empty())
    {
        return std::nullopt;
    }
    return display->productName;
}

std::string DisplayMode::MonitorName() const
{
    return MonitorNameForCurrentDisplayID().value_or(kUnknownMonitorName);
}

}  // namespace klshared

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/system/CRect.h"

namespace klshared
{

// One display of this computer by its window-system identifier: the size,
// depth and scale of its current mode, read once at creation, and its state,
// rectangle and product name, asked of the window system at each call.
// A plain value; any thread.
class DisplayMode
{
public:
    static std::shared_ptr<DisplayMode> DisplayModeWithDisplayID(std::uint32_t displayID);
    // Reads the scale (UpdatePrivate), then size and depth (UpdatePublic).
    explicit DisplayMode(std::uint32_t displayID);

    std::uint32_t DisplayID() const { return m_displayID; }
    void SetDisplayID(std::uint32_t displayID) { m_displayID = displayID; }
    // 0 until known.
    std::int32_t BitsPerPixel() const { return m_bitsPerPixel; }
    void SetBitsPerPixel(std::int32_t bitsPerPixel) { m_bitsPerPixel = bitsPerPixel; }
    std::uint32_t Width() const { return m_width; }
    void SetWidth(std::uint32_t width) { m_width = width; }
    std::uint32_t Height() const { return m_height; }
    void SetHeight(std::uint32_t height) { m_height = height; }
    // 1.0 unless the window server's mode description says otherwise.
    float Scale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }

    // The scale of the current mode, where the window server describes it.
    void UpdatePrivate();
    // Width, height and depth (one bit per character of the pixel encoding)
    // of the current mode; unchanged when there is no mode or no encoding.
    void UpdatePublic();

    bool IsMain() const;
    bool IsBuiltin() const;
    bool IsActive() const;
    bool IsAsleep() const;
    // A scale of exactly 2.0.
    bool IsHiDPI() const;
    // The rectangle in global desktop coordinates, each value truncated
    // (right = truncated x + truncated width).
    CRect DisplayBounds() const;
    // The product name of the display's registry entry, if it has one.
    std::optional<std::string> MonitorNameForCurrentDisplayID() const;
    // That name, or "Unknown monitor". (The Mac's override files of display
    // names have no counterpart here.)
    std::string MonitorName() const;

private:
    std::uint32_t m_displayID = 0;
    std::int32_t m_bitsPerPixel = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    float m_scale = 1.0f;
};

}  // namespace klshared

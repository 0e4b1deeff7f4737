#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/ScreenAreas.h"

namespace klplatform
{

// The picture of an X display's root window, kept up to date in one shared
// memory segment (MIT-SHM) that the server writes into: the picture is
// read from there without a copy. Which parts changed comes from DAMAGE;
// only the rows of damaged areas are read again, so an idle desktop costs
// no reads. A server without DAMAGE (or without XFIXES, which its regions
// need) gets the whole screen read on every update.
//
// Pixels are 32-bit little-endian 0xXXRRGGBB words, rows `GetStride()` bytes
// apart, as the root window's 24- or 32-bit TrueColor visual lays them out.
//
// One thread at a time (the connection is this object's own).
class ScreenCaptureX11
{
public:
    // Connects to `display` (an X display name, ":0"); throws
    // std::runtime_error when the display cannot be opened, offers no MIT-SHM,
    // or its root is no 32-bit picture.
    explicit ScreenCaptureX11(const std::string& display);
    ~ScreenCaptureX11();
    ScreenCaptureX11(const ScreenCaptureX11&) = delete;
    ScreenCaptureX11& operator=(const ScreenCaptureX11&) = delete;

    std::uint32_t GetWidth() const;
    std::uint32_t GetHeight() const;
    std::uint32_t GetStride() const;
    // The picture, valid as long as this object.
    std::uint8_t* GetPixels() const;
    bool HasDamage() const;

    // Brings the picture up to date and answers the areas that may have
    // changed since the last update: the whole screen on the first update
    // and without DAMAGE, none while nothing was drawn. Throws
    // std::runtime_error when the server refuses the read (its connection
    // lost).
    std::vector<ScreenArea> Update();

private:
    struct Connection;
    void ReadRows(const ScreenRows& rows);

    std::unique_ptr<Connection> m_x;
    bool m_first = true;
};

}  // namespace klplatform

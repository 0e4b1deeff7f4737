#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace klplatform
{

// The picture on one display's desktop: its address (a URL text, empty for
// none) and its options, absent when the display has none.
struct DesktopPicture
{
    std::string url;
    std::optional<std::map<std::string, std::string>> options;
};

// The option naming the colour that fills what the picture leaves free.
constexpr const char* kDesktopImageFillColorOption = "NSWorkspaceDesktopImageFillColorKey";

// The display's picture; absent for a display that is not online. Any thread.
std::optional<DesktopPicture> GetDesktopPicture(std::uint32_t displayID);
// Puts the picture on the display; false for a display that is not online.
// The headless layer keeps it and prints "[desktop] ID URL". Any thread.
bool SetDesktopPicture(std::uint32_t displayID, const DesktopPicture& picture);

}  // namespace klplatform

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klgui
{

// Replaces the desktop picture of every display with a plain picture and
// puts the old ones back. What was replaced is kept in the user settings
// ("WallpapersReplaced", and "Wallpapers" as a property-list text of one
// record per display), so that the next start restores the pictures after
// a crash. Main thread.
class KLMacWallpaper
{
public:
    static constexpr const char* kScreenNumberKey = "ScreenNumber";
    static constexpr const char* kOldDesktopImageUrlKey = "OldDesktopImageUrl";
    static constexpr const char* kDesktopImageOptionsKey = "DesktopImageOptions";
    // What a display without a recorded picture gets back.
    static constexpr const char* kRestoreFallbackUrl =
        "file:///Library/Desktop%20Pictures/Aurora.jpg";

    KLMacWallpaper();

    // Whether a display of that number is online.
    static bool ScreenForID(std::optional<std::uint32_t> displayID);

    // NO while a replacement is recorded; otherwise records every display's
    // picture and options (without the fill colour), puts the replacement on
    // each and records the lot.
    bool RemoveWallpaper();
    // Clears the replaced flag and puts the recorded pictures back on the
    // displays that still show the replacement; the records stay.
    bool Restore();
    // Restore, only when a replacement is recorded.
    bool RestoreWallpaper();
    // Restore, always: at launch (after a crash) and at termination.
    void ForceRestoreWallpaper();
    // No script engine here: logged, and NO.
    static bool ExecuteAppleScript(const std::string& source);

    const klhelper::PlistValue::ArrayType& GetWallpaperInfos() const { return m_wallpaperInfos; }
    const std::string& GetDefaultReplacementImageUrl() const
    {
        return m_defaultReplacementImageUrl;
    }
    void SetDefaultReplacementImageUrl(std::string url)
    {
        m_defaultReplacementImageUrl = std::move(url);
    }

private:
    klhelper::PlistValue::ArrayType m_wallpaperInfos;
    std::string m_defaultReplacementImageUrl;
};

}  // namespace klgui

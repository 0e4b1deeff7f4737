/*
 * Swaps the desktop picture of each online display for one replacement and later puts the old ones
 * back. RemoveWallpaper gathers records in m_wallpaperInfos and stores that list as text in the
 * user settings, beside a flag that says a replacement is in place. Restore works from the list in
 * memory and turns to the stored text when that list is empty, as it is in a new object. The flag
 * steers both directions: RemoveWallpaper does nothing while it is set and RestoreWallpaper
 * nothing while it is clear, but ForceRestoreWallpaper ignores it.
 */
#include "app/display/KLMacWallpaper.h"

#include <map>
#include <utility>

#include "app/utilities/PlistArray.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/application/desktop/DesktopPictures.h"
#include "platform/application/desktop/Displays.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

using klhelper::PlistValue;
namespace keys = klshared::UserSettingsKeys;

// Null both without user settings and when the flag is not registered in them, so callers test one
// pointer. Reads then count as "not replaced" and writes are skipped.
std::shared_ptr<klhelper::ISettings> WallpaperSettings()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(keys::WallpapersReplaced) ? settings
                                                                                : nullptr;
}

bool IsReplaced()
{
    const auto settings = WallpaperSettings();
    return settings && settings->GetBool(keys::WallpapersReplaced);
}

void SetReplaced(bool replaced)
{
    if (const auto settings = WallpaperSettings())
    {
        settings->SetProperty(keys::WallpapersReplaced, klhelper::PropertyValue(replaced), false,
                              klhelper::ChangedByLogic);
    }
}

PlistValue OptionsToPlist(const std::map<std::string, std::string>& options)
{
    PlistValue::DictionaryType dictionary;
    for (const auto& [name, value] : options)
    {
        dictionary[name] = PlistValue::String(value);
    }
    return PlistValue::Dictionary(std::move(dictionary));
}

// No value means the record has no options dictionary, which is distinct from an empty map for a
// dictionary without entries. Values that are not strings are left out, as the record may come
// from parsed settings text.
std::optional<std::map<std::string, std::string>> OptionsFromRecord(
    const PlistValue::DictionaryType& record)
{
    const auto found = record.find(KLMacWallpaper::kDesktopImageOptionsKey);
    if (found == record.end() || !found->second.Is(PlistValue::Type::Dictionary))
    {
        return std::nullopt;
    }
    std::map<std::string, std::string> options;
    for (const auto& [name, value] : found->second.DictionaryValue())
    {
        if (value.Is(PlistValue::Type::String))
        {
            options[name] = value.StringValue();
        }
    }
    return options;
}

}  // namespace

KLMacWallpaper::KLMacWallpaper()
    : m_defaultReplacementImageUrl(
          "file:///Library/Desktop%20Pictures/Solid%20Colors/Solid%20Aqua%20Dark%20Blue.png")
{
}

bool KLMacWallpaper::ScreenForID(std::optional<std::uint32_t> displayID)
{
    return displayID && klplatform::GetDisplayDescription(*displayID).has_value();
}

bool KLMacWallpaper::RemoveWallpaper()
{
    // A second pass over replaced displays would record the replacement itself as the old picture.
    if (IsReplaced())
    {
        return false;
    }
    for (const auto& display : klplatform::GetOnlineDisplayDescriptions())
    {
        const auto current = klplatform::GetDesktopPicture(display.displayID);
        PlistValue::DictionaryType record;
        // The number goes in even when no picture can be read. Such a record has no address, and
        // Restore then uses kRestoreFallbackUrl.
        record[kScreenNumberKey] = PlistValue::Integer(display.displayID);
        std::optional<std::map<std::string, std::string>> options;
        if (current && !current->url.empty())
        {
            record[kOldDesktopImageUrlKey] = PlistValue::String(current->url);
        }
        if (current && current->options)
        {
            options = current->options;
            // Erased before the options are copied into the record, so the fill colour is absent
            // both there and from the options given to the replacement.
            options->erase(klplatform::kDesktopImageFillColorOption);
            record[kDesktopImageOptionsKey] = OptionsToPlist(*options);
        }
        // Has to come after GetDesktopPicture above, which must still see the old picture.
        klplatform::SetDesktopPicture(
            display.displayID, klplatform::DesktopPicture{m_defaultReplacementImageUrl, options});
        m_wallpaperInfos.push_back(PlistValue::Dictionary(std::move(record)));
    }
    SetReplaced(true);
    if (const auto settings = WallpaperSettings())
    {
        settings->SetProperty(
            keys::Wallpapers,
            klhelper::PropertyValue(klhelper::Utf8ToWString(PlistRepresentation(m_wallpaperInfos))),
            false, klhelper::ChangedByLogic);
    }
    return true;
}

bool KLMacWallpaper::Restore()
{
    // Cleared before any record is looked at, so RemoveWallpaper can run again even if no picture
    // could be put back.
    SetReplaced(false);
    if (m_wallpaperInfos.empty())
    {
        const auto settings = WallpaperSettings();
        const std::string text =
            settings ? klhelper::WStringToUtf8(settings->GetString(keys::Wallpapers))
                     : std::string();
        // Text that does not parse leaves the list empty, and the loop below then has nothing to
        // do.
        if (const auto parsed = ArrayForPlistRepresentation(text))
        {
            m_wallpaperInfos = *parsed;
        }
    }
    for (const PlistValue& info : m_wallpaperInfos)
    {
        // The list may stem from stored text, so its shape is checked: a record that is no
        // dictionary, or has no integer display number, is passed over and the others still count.
        if (!info.Is(PlistValue::Type::Dictionary))
        {
            continue;
        }
        const auto& record = info.DictionaryValue();
        const auto number = record.find(kScreenNumberKey);
        if (number == record.end() || !number->second.Is(PlistValue::Type::Integer))
        {
            continue;
        }
        const auto displayID = static_cast<std::uint32_t>(number->second.IntegerValue());
        const auto current = klplatform::GetDesktopPicture(displayID);
        if (!current)
        {
            continue;  // the display went away since
        }
        const auto old = record.find(kOldDesktopImageUrlKey);
        const std::string url = old != record.end() && old->second.Is(PlistValue::Type::String)
                                    ? old->second.StringValue()
                                    : std::string(kRestoreFallbackUrl);
        // A picture the user chose since stays.
        if (current->url == m_defaultReplacementImageUrl)
        {
            // Reached only when the display shows exactly m_defaultReplacementImageUrl. That
            // address must therefore stay the same between RemoveWallpaper and Restore, or the
            // displays look as if the user had changed them.
            klplatform::SetDesktopPicture(
                displayID, klplatform::DesktopPicture{url, OptionsFromRecord(record)});
        }
    }
    // True says that the restore ran, not that a picture changed.
    return true;
}

bool KLMacWallpaper::RestoreWallpaper()
{
    return IsReplaced() ? Restore() : false;
}

void KLMacWallpaper::ForceRestoreWallpaper()
{
    // Needs no look at the flag, because Restore leaves displays alone that do not show the
    // replacement.
    Restore();
}

bool KLMacWallpaper::ExecuteAppleScript(const std::string& source)
{
    klhelper::Log(L"KLMacWallpaper: no script engine on this platform; not run: " +
                      klhelper::Utf8ToWString(source),
                  klhelper::LogLevelWarning);
    return false;
}

}  // namespace klgui

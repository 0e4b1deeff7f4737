#include "gui/client/window/quality/DisplayQualitySettings.h"

namespace klgui
{

std::shared_ptr<DisplayQualitySettings> DisplayQualitySettings::Copy() const
{
    return std::make_shared<DisplayQualitySettings>(m_record);
}

void DisplayQualitySettings::SetQualitySettings(const klshared::TQualitySettingsStruct& record)
{
    m_record = record;
    for (const char* key : {"qualitySettings", "bitsPerPixel", "quality", "wallpaperRemoved",
                            "hooksUsed", "aeroUsed", "animationsDisabled", "videoCodecUsed"})
    {
        m_changed(key);
    }
    AnnounceMode();
}

void DisplayQualitySettings::AnnounceMode()
{
    for (const char* key : {"mode", "autoMode", "qualityMode", "speedMode", "customMode"})
    {
        m_changed(key);
    }
}

void DisplayQualitySettings::SetMode(std::uint32_t mode)
{
    m_record.QualityMode = mode;
    AnnounceMode();
}

void DisplayQualitySettings::SetBitsPerPixel(std::uint32_t bitsPerPixel)
{
    m_record.Colors = bitsPerPixel;
    m_changed("bitsPerPixel");
}

void DisplayQualitySettings::SetQuality(std::uint32_t quality)
{
    m_record.Compression = quality;
    m_changed("quality");
}

void DisplayQualitySettings::SetWallpaperRemoved(bool removed)
{
    m_record.RemoveWallpaper = removed;
    m_changed("wallpaperRemoved");
}

void DisplayQualitySettings::SetHooksUsed(bool used)
{
    m_record.UseHooks = used;
    m_changed("hooksUsed");
}

void DisplayQualitySettings::SetAeroUsed(bool used)
{
    m_record.UseAeroGlass = used;
    m_changed("aeroUsed");
}

void DisplayQualitySettings::SetAnimationsDisabled(bool disabled)
{
    m_record.DisableGuiAnimations = disabled;
    m_changed("animationsDisabled");
}

void DisplayQualitySettings::SetVideoCodecUsed(bool used)
{
    m_record.UseVideoCodec = used;
    m_changed("videoCodecUsed");
}

bool DisplayQualitySettings::IsEqualTo(const DisplayQualitySettings* other) const
{
    if (other)
    {
        return m_record == other->m_record;
    }
    klshared::TQualitySettingsStruct zeros;
    zeros.Colors = 0;
    zeros.Compression = 0;
    zeros.RemoveWallpaper = false;
    zeros.UseHooks = false;
    zeros.UseVideoCodec = false;
    return m_record == zeros;
}

namespace
{
constexpr std::uint32_t kDepths[] = {4, 8, 16, 32};
}  // namespace

std::uint32_t BitsPerPixelToChoice(std::uint32_t bitsPerPixel)
{
    for (std::uint32_t choice = 0; choice < 4; ++choice)
    {
        if (kDepths[choice] == bitsPerPixel)
        {
            return choice;
        }
    }
    return bitsPerPixel;
}

std::uint32_t ChoiceToBitsPerPixel(std::uint32_t choice)
{
    return choice < 4 ? kDepths[choice] : choice;
}

std::optional<bool> BitsPerPixelEnablesQuality(std::uint32_t bitsPerPixel)
{
    if (bitsPerPixel == 4 || bitsPerPixel == 8)
    {
        return false;
    }
    if (bitsPerPixel == 16 || bitsPerPixel == 32)
    {
        return true;
    }
    return std::nullopt;
}

}  // namespace klgui

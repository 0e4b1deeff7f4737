#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/signals2/signal.hpp>

#include "settings/records/TQualitySettingsStruct.h"

namespace klgui
{

// The quality settings of a remote-control session as the window, its
// toolbar menus and the custom-quality dialog observe them: one record held
// by value, its fields as properties, and a change signal that names every
// property a change affects. Replacing the whole record ("qualitySettings")
// also affects every field and the four mode predicates; changing "mode"
// also affects "autoMode", "qualityMode", "speedMode" and "customMode". A
// setter announces its keys even when the value stays the same.
//
// Threads: the main thread.
class DisplayQualitySettings
{
public:
    using Changed = boost::signals2::signal<void(const std::string& key)>;

    DisplayQualitySettings() = default;
    explicit DisplayQualitySettings(const klshared::TQualitySettingsStruct& record)
        : m_record(record)
    {
    }
    DisplayQualitySettings(const DisplayQualitySettings&) = delete;
    DisplayQualitySettings& operator=(const DisplayQualitySettings&) = delete;

    // A new object with the same record and no observers.
    std::shared_ptr<DisplayQualitySettings> Copy() const;

    const klshared::TQualitySettingsStruct& QualitySettings() const { return m_record; }
    void SetQualitySettings(const klshared::TQualitySettingsStruct& record);

    std::uint32_t Mode() const { return m_record.QualityMode; }
    void SetMode(std::uint32_t mode);
    std::uint32_t BitsPerPixel() const { return m_record.Colors; }
    void SetBitsPerPixel(std::uint32_t bitsPerPixel);
    std::uint32_t Quality() const { return m_record.Compression; }
    void SetQuality(std::uint32_t quality);
    bool IsWallpaperRemoved() const { return m_record.RemoveWallpaper; }
    void SetWallpaperRemoved(bool removed);
    bool IsHooksUsed() const { return m_record.UseHooks; }
    void SetHooksUsed(bool used);
    bool IsAeroUsed() const { return m_record.UseAeroGlass; }
    void SetAeroUsed(bool used);
    bool IsAnimationsDisabled() const { return m_record.DisableGuiAnimations; }
    void SetAnimationsDisabled(bool disabled);
    bool IsVideoCodecUsed() const { return m_record.UseVideoCodec; }
    void SetVideoCodecUsed(bool used);

    bool IsAutoMode() const { return m_record.QualityMode == 0; }
    bool IsQualityMode() const { return m_record.QualityMode == 1; }
    bool IsSpeedMode() const { return m_record.QualityMode == 2; }
    bool IsCustomMode() const { return m_record.QualityMode == 3; }

    // Record equality; no object compares as a record of zeros.
    bool IsEqualTo(const DisplayQualitySettings* other) const;

    Changed& OnChanged() { return m_changed; }

private:
    void AnnounceMode();

    klshared::TQualitySettingsStruct m_record;
    Changed m_changed;
};

// The colour-depth choice of the custom-quality dialog: 4, 8, 16 and 32 bits
// per pixel are the choices 0 to 3 and back; other values stay as they are.
std::uint32_t BitsPerPixelToChoice(std::uint32_t bitsPerPixel);
std::uint32_t ChoiceToBitsPerPixel(std::uint32_t choice);
// Whether the lossy quality can be set at that colour depth: at 16 and 32
// bits per pixel, not at 4 and 8; empty for any other depth (the dialog
// leaves its control as it is).
std::optional<bool> BitsPerPixelEnablesQuality(std::uint32_t bitsPerPixel);

}  // namespace klgui

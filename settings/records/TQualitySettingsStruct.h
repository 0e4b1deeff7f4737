#pragma once

#include <cstdint>

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klshared
{

// How the partner is to capture and encode its screen for one remote-control
// or presentation session. Loaded from the "Remote_" or "Pres_" settings,
// sent to the partner in the connection information and read back from the
// partner's display-parameter command. A plain value; no thread affinity.
struct TQualitySettingsStruct
{
    std::uint32_t QualityMode = 0;
    std::uint32_t Colors = 8;  // bits per pixel
    std::uint32_t Compression = 80;
    bool RemoveWallpaper = true;
    bool UseHooks = true;
    bool UseAeroGlass = false;
    bool DisableGuiAnimations = false;
    bool UseVideoCodec = true;

    bool operator==(const TQualitySettingsStruct& other) const;
    bool operator!=(const TQualitySettingsStruct& other) const { return !(*this == other); }

    // The partner's display-parameter command (type 1, on the outgoing side
    // also 26): colours (2) and compression (6) are always taken, 0 when
    // missing; the rest only when present. Parameter 21 says whether
    // animations stay on, the opposite of the field.
    void ReadFromDisplayCommand(const klhelper::BCommand& command);
    // The connection-information form (type 7): reading takes what is
    // present, writing writes all eight.
    void ReadFromInfoCommand(const klhelper::BCommand& command);
    void WriteToInfoCommand(klhelper::BCommand& command) const;
};

// The settings keys of one kind of session's quality settings.
struct TQualitySettingsKeys
{
    const wchar_t* qualityMode;
    const wchar_t* colors;
    const wchar_t* compression;
    const wchar_t* removeWallpaper;
    const wchar_t* useHooks;
    const wchar_t* useAeroGlass;
    const wchar_t* disableGuiAnimations;
    const wchar_t* useVideoCodec;

    // "Remote_" for remote control, "Pres_" for presentations and meetings.
    static const TQualitySettingsKeys& RemoteControl();
    static const TQualitySettingsKeys& Presentation();
};

// The record as the settings hold it.
TQualitySettingsStruct LoadQualitySettings(klhelper::ISettings& settings,
                                           const TQualitySettingsKeys& keys);

}  // namespace klshared

#include "settings/records/TQualitySettingsStruct.h"

#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "settings/store/ISettings.h"

namespace klshared
{
namespace
{
void ReadUIntIfPresent(const klhelper::BCommand& command, std::uint8_t number, std::uint32_t& field)
{
    const auto value = command.GetParamUInt(number);
    if (value.first != 0)
    {
        field = value.second;
    }
}

void ReadBoolIfPresent(const klhelper::BCommand& command, std::uint8_t number, bool& field)
{
    const auto value = command.GetParamBool(number);
    if (value.first != 0)
    {
        field = value.second;
    }
}

void WriteBool(klhelper::BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

// Parameter numbers of the connection-information form.
constexpr std::uint8_t kInfoQualityMode = 10;
constexpr std::uint8_t kInfoColors = 2;
constexpr std::uint8_t kInfoCompression = 4;
constexpr std::uint8_t kInfoUseHooks = 11;
constexpr std::uint8_t kInfoUseAeroGlass = 12;
constexpr std::uint8_t kInfoRemoveWallpaper = 3;
constexpr std::uint8_t kInfoDisableGuiAnimations = 49;
constexpr std::uint8_t kInfoUseVideoCodec = 67;
}  // namespace

bool TQualitySettingsStruct::operator==(const TQualitySettingsStruct& other) const
{
    return QualityMode == other.QualityMode && Colors == other.Colors &&
           Compression == other.Compression && RemoveWallpaper == other.RemoveWallpaper &&
           UseHooks == other.UseHooks && UseAeroGlass == other.UseAeroGlass &&
           DisableGuiAnimations == other.DisableGuiAnimations &&
           UseVideoCodec == other.UseVideoCodec;
}

void TQualitySettingsStruct::ReadFromDisplayCommand(const klhelper::BCommand& command)
{
    namespace display = remotescreen::display;
    Colors = command.GetParamUInt(display::kParamColourDepth).second;
    Compression = command.GetParamUInt(display::kParamQuality).second;
    ReadUIntIfPresent(command, display::kParamQualityMode, QualityMode);
    ReadBoolIfPresent(command, display::kParamRemoveWallpaper, RemoveWallpaper);
    ReadBoolIfPresent(command, display::kParamUseHooks, UseHooks);
    ReadBoolIfPresent(command, display::kParamUseAeroGlass, UseAeroGlass);
    const auto animationsOn = command.GetParamBool(display::kParamGuiAnimations);
    if (animationsOn.first != 0)
    {
        DisableGuiAnimations = !animationsOn.second;
    }
    ReadBoolIfPresent(command, display::kParamUseVideoCodec, UseVideoCodec);
}

void TQualitySettingsStruct::ReadFromInfoCommand(const klhelper::BCommand& command)
{
    ReadUIntIfPresent(command, kInfoQualityMode, QualityMode);
    ReadUIntIfPresent(command, kInfoColors, Colors);
    ReadUIntIfPresent(command, kInfoCompression, Compression);
    ReadBoolIfPresent(command, kInfoUseHooks, UseHooks);
    ReadBoolIfPresent(command, kInfoUseAeroGlass, UseAeroGlass);
    ReadBoolIfPresent(command, kInfoRemoveWallpaper, RemoveWallpaper);
    ReadBoolIfPresent(command, kInfoDisableGuiAnimations, DisableGuiAnimations);
    ReadBoolIfPresent(command, kInfoUseVideoCodec, UseVideoCodec);
}

void TQualitySettingsStruct::WriteToInfoCommand(klhelper::BCommand& command) const
{
    command.AddParamUInt(kInfoQualityMode, QualityMode);
    command.AddParamUInt(kInfoColors, Colors);
    command.AddParamUInt(kInfoCompression, Compression);
    WriteBool(command, kInfoUseHooks, UseHooks);
    WriteBool(command, kInfoUseAeroGlass, UseAeroGlass);
    WriteBool(command, kInfoRemoveWallpaper, RemoveWallpaper);
    WriteBool(command, kInfoDisableGuiAnimations, DisableGuiAnimations);
    WriteBool(command, kInfoUseVideoCodec, UseVideoCodec);
}

const TQualitySettingsKeys& TQualitySettingsKeys::RemoteControl()
{
    static const TQualitySettingsKeys keys{
        L"Remote_QualityMode",          L"Remote_Colors",       L"Remote_Compression",
        L"Remote_RemoveWallpaper",      L"Remote_UseHooks",     L"Remote_UseAeroGlass",
        L"Remote_DisableGuiAnimations", L"Remote_UseVideoCodec"};
    return keys;
}

const TQualitySettingsKeys& TQualitySettingsKeys::Presentation()
{
    static const TQualitySettingsKeys keys{
        L"Pres_QualityMode",          L"Pres_Colors",       L"Pres_Compression",
        L"Pres_RemoveWallpaper",      L"Pres_UseHooks",     L"Pres_UseAeroGlass",
        L"Pres_DisableGuiAnimations", L"Pres_UseVideoCodec"};
    return keys;
}

TQualitySettingsStruct LoadQualitySettings(klhelper::ISettings& settings,
                                           const TQualitySettingsKeys& keys)
{
    TQualitySettingsStruct quality;
    quality.QualityMode = static_cast<std::uint32_t>(settings.GetInt(keys.qualityMode));
    quality.Colors = static_cast<std::uint32_t>(settings.GetInt(keys.colors));
    quality.Compression = static_cast<std::uint32_t>(settings.GetInt(keys.compression));
    quality.RemoveWallpaper = settings.GetBool(keys.removeWallpaper);
    quality.UseHooks = settings.GetBool(keys.useHooks);
    quality.UseAeroGlass = settings.GetBool(keys.useAeroGlass);
    quality.DisableGuiAnimations = settings.GetBool(keys.disableGuiAnimations);
    quality.UseVideoCodec = settings.GetBool(keys.useVideoCodec);
    return quality;
}

}  // namespace klshared

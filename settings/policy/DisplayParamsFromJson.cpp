#include "settings/policy/DisplayParamsFromJson.h"

#include <json/json.h>

#include "settings/policy/PolicyJson.h"

namespace klshared
{

TQualitySettingsStruct DisplayParamsFromJson(const std::wstring& text)
{
    TQualitySettingsStruct params;
    Json::Value object;
    if (!klhelper::ParsePolicyJsonObject(text, object))
    {
        return params;
    }
    int value = 0;
    if (klhelper::ReadIntMember(object, "Mode", value) && value >= 0 && value <= 4)
    {
        params.QualityMode = static_cast<std::uint32_t>(value);
    }
    if (klhelper::ReadIntMember(object, "Colors", value) && value >= 0 && value <= 3)
    {
        const int bitsPerPixel[] = {4, 8, 16, 32};
        params.Colors = static_cast<std::uint32_t>(bitsPerPixel[value]);
    }
    if (klhelper::ReadIntMember(object, "TrueColorQuality", value) && value >= 0 && value <= 100)
    {
        params.Compression = static_cast<std::uint32_t>(value);
    }
    klhelper::ReadBoolMember(object, "DisableGUIAnimations", params.DisableGuiAnimations);
    klhelper::ReadBoolMember(object, "UseAero", params.UseAeroGlass);
    klhelper::ReadBoolMember(object, "UseHooks", params.UseHooks);
    klhelper::ReadBoolMember(object, "UseVideoCodec", params.UseVideoCodec);
    return params;
}

}  // namespace klshared

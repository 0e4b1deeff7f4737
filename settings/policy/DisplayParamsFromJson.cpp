#include "settings/policy/DisplayParamsFromJson.h"

#include <json/json.h>

#include "settings/policy/PolicyJson.h"

namespace klshared
{

DisplayParams DisplayParamsFromJson(const std::wstring& text)
{
    DisplayParams params;
    Json::Value object;
    if (!klhelper::ParsePolicyJsonObject(text, object))
    {
        return params;
    }
    int value = 0;
    if (klhelper::ReadIntMember(object, "Mode", value) && value >= 0 && value <= 4)
    {
        params.mode = value;
    }
    if (klhelper::ReadIntMember(object, "Colors", value) && value >= 0 && value <= 3)
    {
        const int bitsPerPixel[] = {4, 8, 16, 32};
        params.colors = bitsPerPixel[value];
    }
    if (klhelper::ReadIntMember(object, "TrueColorQuality", value) && value >= 0 && value <= 100)
    {
        params.quality = value;
    }
    klhelper::ReadBoolMember(object, "DisableGUIAnimations", params.disableGuiAnimations);
    klhelper::ReadBoolMember(object, "UseAero", params.useAero);
    klhelper::ReadBoolMember(object, "UseHooks", params.useHooks);
    klhelper::ReadBoolMember(object, "UseVideoCodec", params.useVideoCodec);
    return params;
}

}  // namespace klshared

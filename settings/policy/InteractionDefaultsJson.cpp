#include "settings/policy/InteractionDefaultsJson.h"

#include <json/json.h>

#include "settings/policy/PolicyJson.h"

namespace klshared
{
namespace
{
template <typename Setter>
void ReadRight(const Json::Value& object, const char* name, int maximum, Setter set)
{
    int value = 0;
    if (klhelper::ReadIntMember(object, name, value) && value >= 0 && value <= maximum)
    {
        set(value);
    }
}
}  // namespace

bool ReadInteractionDefaultsFromJson(const std::wstring& text, InteractionDefaultsStorage& record)
{
    Json::Value object;
    int accessType = 0;
    if (!klhelper::ParseAccessTypePolicy(text, L"ReadInteractionDefaultsFromJson", object,
                                         accessType))
    {
        return false;
    }
    const int mode = accessType == 0 ? 0 : accessType == 2 ? 2 : 1;
    record = InteractionDefaultsStorage(mode);
    if (record.GetType() == klclientbase::CInteractionDefaults::kCustomType)
    {
        ReadRight(object, "Audio", 1, [&](int v) { record.SetAudio(v); });
        ReadRight(object, "Video", 1, [&](int v) { record.SetVideo(v); });
        ReadRight(object, "Chat", 2, [&](int v) { record.SetChat(v); });
        ReadRight(object, "FileTransfer", 2, [&](int v) { record.SetFileTransfer(v); });
        ReadRight(object, "Pointing", 1, [&](int v) { record.SetPointing(v); });
        ReadRight(object, "Drawing", 1, [&](int v) { record.SetDrawing(v); });
        ReadRight(object, "SeeOtherParticipants", 1,
                  [&](int v) { record.SetSeeOtherParticipants(v); });
    }
    return true;
}

}  // namespace klshared

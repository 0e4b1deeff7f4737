// Policy texts (JSON, from the management server or a policy file) read by
// every reader of the settings: the object reader with its member readers,
// the incoming access profile, the interaction defaults, the meeting access
// rights and the display parameters.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "settings/classes/InteractionDefaultsStorage.h"
#include "settings/policy/DisplayParamsFromJson.h"
#include "settings/policy/InteractionDefaultsJson.h"
#include "settings/policy/PolicyJson.h"
#include "settings/policy/RCAccessControlJson.h"
#include "settings/records/MeetingAccessControl.h"
#include "settings/records/RCAccessControl.h"

namespace
{

void ReadEveryMember(const Json::Value& object)
{
    for (const std::string& name : object.getMemberNames())
    {
        int number = 0;
        bool flag = false;
        std::wstring text;
        klhelper::ReadIntMember(object, name.c_str(), number);
        klhelper::ReadBoolMember(object, name.c_str(), flag);
        klhelper::ReadStringMember(object, name.c_str(), text);
        klhelper::IsPolicyJsonInt(object[name]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::wstring text =
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data), size));

    Json::Value object;
    if (klhelper::ParsePolicyJsonObject(text, object))
    {
        klfuzz::Require(object.isObject());
        ReadEveryMember(object);
    }

    klclientbase::RCAccessControl control(0);
    klclientbase::ParseAccessControlJson(text, control);
    klshared::InteractionDefaultsStorage defaults(1);
    klshared::ReadInteractionDefaultsFromJson(text, defaults);
    klclientbase::MeetingAccessControl meeting(0);
    klclientbase::ParseMeetingAccessControlJson(text, meeting);
    klshared::DisplayParamsFromJson(text);
    return 0;
}

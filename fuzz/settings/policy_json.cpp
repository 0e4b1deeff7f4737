// Policy texts (JSON, from the management server or a policy file) read by
// every reader of the settings: the object reader with its member readers,
// the incoming access profile, the interaction defaults, the meeting access
// rights, the display parameters and the converters of the policy settings
// whose values are JSON texts.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "settings/classes/InteractionDefaultsStorage.h"
#include "settings/policy/ClientSettingsConverter.h"
#include "settings/policy/DisplayParamsFromJson.h"
#include "settings/policy/InteractionDefaultsJson.h"
#include "settings/policy/PolicyJson.h"
#include "settings/policy/RCAccessControlJson.h"
#include "settings/policy/UserSettingsConverter.h"
#include "settings/records/MeetingAccessControl.h"
#include "settings/records/RCAccessControl.h"
#include "settings/store/SettingsKeys.h"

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

// Every policy setting whose value is a JSON text, each given to both
// converters (a converter ignores the names it does not take).
void ConvertAsEveryJsonPolicy(const std::wstring& text)
{
    namespace p = klhelper::PolicyKeyTable;
    static const char* const kJsonPolicies[] = {
        p::BlackWhitelist,        p::WakeOnLan,
        p::AccessControlIncoming, p::AccessControlOutgoing,
        p::AccessControlMeetings, p::RemoteControlQuality,
        p::MeetingQuality,        p::MeetingParticipantInteraction,
        p::ConferenceCall,        p::RemoteControlInvitation,
        p::MeetingInvitation};
    static klclientbase::ClientSettingsConverter client;
    static klshared::UserSettingsConverter user;
    const klhelper::PropertyValue value(text);
    for (const char* name : kJsonPolicies)
    {
        const std::wstring policy = klhelper::Utf8ToWString(name);
        client.Convert(policy, value, true);
        user.Convert(policy, value, false);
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
    ConvertAsEveryJsonPolicy(text);
    return 0;
}

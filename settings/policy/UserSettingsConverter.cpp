#include "settings/policy/UserSettingsConverter.h"

#include <functional>

#include <json/json.h>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/policy/DisplayParamsFromJson.h"
#include "settings/policy/InteractionDefaultsJson.h"
#include "settings/policy/PolicyJson.h"
#include "settings/policy/RCAccessControlJson.h"
#include "settings/records/MeetingAccessControl.h"
#include "settings/records/RCAccessControl.h"
#include "settings/store/SettingsKeys.h"

namespace klshared
{
namespace
{
namespace k = UserSettingsKeys;
namespace p = klhelper::PolicyKeyTable;
using klhelper::ConvertedSetting;
using klhelper::PropertyValue;
using Entries = std::vector<ConvertedSetting>;

// Collects entries with one enforce flag.
class EntryList
{
public:
    explicit EntryList(bool enforce) : m_enforce(enforce) {}
    void Add(const std::wstring& key, const PropertyValue& value)
    {
        m_entries.push_back(ConvertedSetting{key, value, m_enforce});
    }
    std::function<void(const std::wstring&, int)> IntWriter()
    {
        return [this](const std::wstring& key, int value) { Add(key, value); };
    }
    std::function<void(const std::wstring&, const PropertyValue&)> ValueWriter()
    {
        return [this](const std::wstring& key, const PropertyValue& value) { Add(key, value); };
    }
    Entries Take() { return std::move(m_entries); }

private:
    bool m_enforce;
    Entries m_entries;
};

Entries ParseQuality(const std::wstring& text, const TQualitySettingsKeys& keys, bool enforce)
{
    Json::Value object;
    if (!klhelper::ParsePolicyJsonObject(text, object))
    {
        return {};
    }
    const TQualitySettingsStruct params = DisplayParamsFromJson(text);
    EntryList entries(enforce);
    entries.Add(keys.qualityMode, static_cast<int>(params.QualityMode));
    entries.Add(keys.colors, static_cast<int>(params.Colors));
    entries.Add(keys.compression, static_cast<int>(params.Compression));
    entries.Add(keys.useVideoCodec, params.UseVideoCodec);
    entries.Add(keys.useHooks, params.UseHooks);
    entries.Add(keys.useAeroGlass, params.UseAeroGlass);
    entries.Add(keys.disableGuiAnimations, params.DisableGuiAnimations);
    return entries.Take();
}

Entries ParseMeetingInteractionDefaults(const std::wstring& text, bool enforce)
{
    InteractionDefaultsStorage record(0);
    if (!ReadInteractionDefaultsFromJson(text, record))
    {
        return {};
    }
    EntryList entries(enforce);
    record.WriteType(entries.IntWriter());
    if (record.GetType() == klclientbase::CInteractionDefaults::kCustomType)
    {
        record.WriteItems(entries.ValueWriter());
    }
    return entries.Take();
}

Entries ParseConferenceCall(const std::wstring& text, bool enforce)
{
    Json::Value object;
    std::wstring type;
    if (!klhelper::ParsePolicyJsonObject(text, object) ||
        !klhelper::ReadStringMember(object, "type", type))
    {
        return {};
    }
    int selection = 0;
    std::wstring customText;
    if (type == L"None")
    {
        selection = 0;
    }
    else if (type == L"Kolmarinth")
    {
        selection = 1;
    }
    else if (type == L"Custom")
    {
        selection = 2;
        klhelper::ReadStringMember(object, "custom_data", customText);
    }
    else
    {
        return {};
    }
    EntryList entries(enforce);
    entries.Add(k::ConferenceSelection, selection);
    entries.Add(k::CustomConferenceText, customText);
    return entries.Take();
}

bool DeniesEverySessionKind(const klclientbase::RCAccessControl& record)
{
    using klclientbase::AccessDenied;
    return record.GetFileTransfer() == AccessDenied &&
           record.GetAllowPartnerViewDesktop() == AccessDenied &&
           record.GetAllowVPN() == AccessDenied;
}

Entries ParseOutgoingRCAccessControls(const std::wstring& text, bool enforce)
{
    klclientbase::RCAccessControl record(0);
    // A profile that is no integer enforces nothing rather than the starting
    // record's full access.
    if (klclientbase::ApplyAccessControlJson(text, record) !=
        klclientbase::AccessTypeMember::Applied)
    {
        return {};
    }
    EntryList entries(enforce);
    const auto writeValue = entries.ValueWriter();
    klclientbase::RCAccessControlSettings::SaveCustom(
        klclientbase::RCAccessControlSettings::Client, record, entries.IntWriter(),
        [&writeValue](const std::wstring& key, bool flag) { writeValue(key, flag); });
    entries.Add(k::AccessControl_AC_AllowOutgoingConnections, !DeniesEverySessionKind(record));
    return entries.Take();
}

Entries ParseMeetingAccessControls(const std::wstring& text, bool enforce)
{
    klclientbase::MeetingAccessControl record(0);
    if (!klclientbase::ParseMeetingAccessControlJson(text, record))
    {
        return {};
    }
    EntryList entries(enforce);
    klclientbase::WriteMeetingAccessControlType(record, entries.IntWriter());
    klclientbase::WriteMeetingAccessControlItems(record, entries.ValueWriter());
    return entries.Take();
}

Entries ParseInvitation(const std::wstring& text, const wchar_t* subjectKey, const wchar_t* textKey,
                        bool enforce)
{
    Json::Value object;
    if (!klhelper::ParsePolicyJsonObject(text, object))
    {
        return {};
    }
    EntryList entries(enforce);
    std::wstring member;
    const auto addText = [&](const char* name, const wchar_t* key)
    {
        member.clear();
        // An absent member reads as the empty text; one of another kind adds nothing.
        if (!object.isMember(name) || klhelper::ReadStringMember(object, name, member))
        {
            entries.Add(key, member);
        }
    };
    addText("Subject", subjectKey);
    addText("Message", textKey);
    return entries.Take();
}

Entries ParseRandomPasswordAfterSession(int value, bool enforce)
{
    bool dontShow = true;
    bool change = false;
    bool deactivate = false;
    switch (value)
    {
        case 0:
            break;
        case 1:
            change = true;
            break;
        case 2:
            dontShow = false;
            break;
        case 3:
            deactivate = true;
            break;
        default:
            return {};
    }
    EntryList entries(enforce);
    entries.Add(k::MsgBoxDontShow_PasswordOnSessionEnd, dontShow);
    entries.Add(k::ChangeDynamicPassword, change);
    entries.Add(k::DeactivatedDynamicPassword, deactivate);
    return entries.Take();
}

using TextParser = std::function<Entries(const std::wstring&, bool)>;

// The policy names whose JSON text expands into several settings, in the
// order Convert tests them.
const std::vector<std::pair<const char*, TextParser>>& TextPolicies()
{
    static const std::vector<std::pair<const char*, TextParser>> policies = {
        {p::RemoteControlQuality, [](const std::wstring& text, bool enforce)
         { return ParseQuality(text, TQualitySettingsKeys::RemoteControl(), enforce); }},
        {p::MeetingQuality, [](const std::wstring& text, bool enforce)
         { return ParseQuality(text, TQualitySettingsKeys::Presentation(), enforce); }},
        {p::MeetingParticipantInteraction, ParseMeetingInteractionDefaults},
        {p::ConferenceCall, ParseConferenceCall},
        {p::AccessControlOutgoing, ParseOutgoingRCAccessControls},
        {p::AccessControlMeetings, ParseMeetingAccessControls},
        {p::RemoteControlInvitation,
         [](const std::wstring& text, bool enforce) {
             return ParseInvitation(text, k::CustomInvitationSubject, k::CustomInvitationText,
                                    enforce);
         }},
        {p::MeetingInvitation,
         [](const std::wstring& text, bool enforce) {
             return ParseInvitation(text, k::CustomInvitationSubjectP, k::CustomInvitationTextP,
                                    enforce);
         }},
    };
    return policies;
}

void LogWrongKind(const std::wstring& policyName)
{
    klhelper::Log(
        klhelper::LogFormat(L"UserSettingsConverter: policy %1% has a value of another kind") %
            policyName,
        klhelper::LogLevelError);
}
}  // namespace

UserSettingsConverter::UserSettingsConverter()
{
    AddMapping(p::PreventRemovingAccountAssignment, k::PreventRemovingAccountAssignment);
    AddMapping(p::RemoteControlUseTabs, k::ClientTabs);
    AddMapping(p::RemoteControlRemoveWallpaper, k::Remote_RemoveWallpaper);
    AddMapping(p::RemoteControlShowMouseCursor, k::Remote_RemoteCursor);
    AddMapping(p::RemoteControlPlaySounds, k::MultiMedia_RemoteAudioReceiveEnabled);
    AddMapping(p::RemoteControlAutoRecordSessions, k::AutorecordRemoteControl);
    AddMapping(p::RemoteControlRecordPartnerVideoAndVoip, k::ConfirmRecordingRemoteControl);
    AddMapping(p::RemoteControlSendKeyCombinations, k::SendWindowsKeys);
    AddMapping(p::MeetingAutoRecord, k::AutorecordPresentation);
    AddMapping(p::MeetingAutoStartScreenSharing, k::AccessControl_AC_Pres_Autostart);
    AddMapping(p::MeetingPasswordForInstantMeeting, k::PresentationPassword);
    AddMapping(p::MeetingRecordParticipantVideoAndVoip, k::ConfirmRecordingMeeting);
    AddMapping(p::MeetingRemoveWallpaper, k::Pres_RemoveWallpaper);
    AddMapping(p::MeetingShareSound, k::MultiMedia_RemoteAudioSendEnabled);
    AddMapping(p::EnableBlackScreenOnDisabledInput, k::Remote_BlackScreen);
    AddMapping(p::TempSaveConnectionPasswords, k::CachePasswords);
    AddMapping(p::ClipboardSync, k::ClipboardSync);
    AddMapping(p::InactiveSessionTimeout, k::InactiveTime);
}

UserSettingsConverter::~UserSettingsConverter() = default;

std::vector<ConvertedSetting> UserSettingsConverter::Convert(const std::wstring& policyName,
                                                             const PropertyValue& value,
                                                             const bool& enforce)
{
    for (const auto& policy : TextPolicies())
    {
        if (policyName != klhelper::Utf8ToWString(policy.first))
        {
            continue;
        }
        const std::wstring* text = boost::get<std::wstring>(&value);
        if (text == nullptr)
        {
            LogWrongKind(policyName);
            return {};
        }
        return policy.second(*text, enforce);
    }
    if (policyName == klhelper::Utf8ToWString(p::RandomPasswordAfterSession))
    {
        const int* number = boost::get<int>(&value);
        if (number == nullptr)
        {
            LogWrongKind(policyName);
            return {};
        }
        return ParseRandomPasswordAfterSession(*number, enforce);
    }
    return SettingsConverterBase::Convert(policyName, value, enforce);
}

}  // namespace klshared

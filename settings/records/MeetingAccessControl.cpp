#include "settings/records/MeetingAccessControl.h"

#include <json/json.h>

#include "settings/classes/UserSettingsKeys.h"
#include "settings/policy/PolicyJson.h"

MeetingAccessControl::MeetingAccessControl(int mode) : m_mode(mode)
{
    for (std::size_t number = 0; number < kFlagCount; ++number)
    {
        m_flags[number] = mode == 0 ? false : mode == 1 ? (number >= 2 && number <= 6) : true;
    }
}

bool MeetingAccessControl::GetFlag(std::size_t number) const
{
    return number < kFlagCount && m_flags[number];
}

void MeetingAccessControl::SetFlag(std::size_t number, bool on)
{
    if (number < kFlagCount)
    {
        m_flags[number] = on;
    }
}

void WriteMeetingAccessControlType(const MeetingAccessControl& record,
                                   const MeetingAccessTypeWriter& writer)
{
    writer(klshared::UserSettingsKeys::AccessControl_Meeting_AC_AccessControlType,
           record.GetMode() & 0xFF);
}

void WriteMeetingAccessControlItems(const MeetingAccessControl& record,
                                    const MeetingAccessItemWriter& writer)
{
    namespace k = klshared::UserSettingsKeys;
    const wchar_t* const keys[] = {k::AccessControl_Meeting_AC_Custom_HostAMeetingAccess,
                                   k::AccessControl_Meeting_AC_Custom_JoinAMeetingAccess,
                                   k::AccessControl_Meeting_AC_Custom_ControlRemoteComputersAccess,
                                   k::AccessControl_Meeting_AC_Custom_ControlThisComputersAccess,
                                   k::AccessControl_Meeting_AC_Custom_RecordMeetingAccess,
                                   k::AccessControl_Meeting_AC_Custom_ShareMyFilesAccess,
                                   k::AccessControl_Meeting_AC_Custom_ShareFilesWithMeAccess};
    for (std::size_t number = 0; number < 7; ++number)
    {
        writer(keys[number], record.GetFlag(number) ? 1 : 0);
    }
}

bool TryGetJsonAccessFlag(const char* key, const Json::Value& object, std::uint8_t& flag)
{
    int value = -1;
    if (!klhelper::ReadIntMember(object, key, value) || (value != 0 && value != 1))
    {
        return false;
    }
    flag = static_cast<std::uint8_t>(value);
    return true;
}

bool ParseMeetingAccessControlJson(const std::wstring& text, MeetingAccessControl& record)
{
    Json::Value object;
    if (!klhelper::ParsePolicyJsonObject(text, object) || !object.isMember("AccessType"))
    {
        return false;
    }
    const Json::Value& accessType = object["AccessType"];
    if (klhelper::IsPolicyJsonInt(accessType))
    {
        const int mode = accessType.asInt();
        if (mode == 0 || mode == 1)
        {
            record = MeetingAccessControl(mode);
        }
        else if (mode == MeetingAccessControl::kCustomMode)
        {
            record.SetMode(mode);
        }
        else
        {
            record = MeetingAccessControl(3);
        }
    }
    if (record.GetMode() == MeetingAccessControl::kCustomMode)
    {
        // Ordered by key text; the item each key sets.
        const struct
        {
            const char* key;
            std::size_t item;
        } items[] = {{"ControlRemoteComputers", 2},
                     {"ControlThisComputer", 3},
                     {"HostMeeting", 0},
                     {"JoinMeeting", 1},
                     {"ReceiveFilesFromFilebox", 6},
                     {"RecordMeeting", 4},
                     {"ShareFilesWithFilebox", 5}};
        for (const auto& item : items)
        {
            std::uint8_t flag = 0;
            if (TryGetJsonAccessFlag(item.key, object, flag))
            {
                record.SetFlag(item.item, flag != 0);
            }
        }
    }
    return true;
}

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

bool ReadMeetingAccessControlFromJson(const std::wstring& text, MeetingAccessControl& record)
{
    Json::Value object;
    int accessType = 0;
    if (!klhelper::ParseAccessTypePolicy(text, L"ReadMeetingAccessControlFromJson", object,
                                         accessType))
    {
        return false;
    }
    if (accessType == 0 || accessType == 1)
    {
        record = MeetingAccessControl(accessType);
    }
    else if (accessType == MeetingAccessControl::kCustomMode)
    {
        record.SetMode(accessType);
    }
    else
    {
        record = MeetingAccessControl(3);
    }
    if (record.GetMode() == MeetingAccessControl::kCustomMode)
    {
        const char* const members[] = {"HostMeeting",
                                       "JoinMeeting",
                                       "ControlRemoteComputers",
                                       "ControlThisComputer",
                                       "RecordMeeting",
                                       "ShareFilesWithFilebox",
                                       "ReceiveFilesFromFilebox"};
        for (std::size_t number = 0; number < 7; ++number)
        {
            bool on = false;
            if (klhelper::ReadBoolMember(object, members[number], on))
            {
                record.SetFlag(number, on);
            }
        }
    }
    return true;
}

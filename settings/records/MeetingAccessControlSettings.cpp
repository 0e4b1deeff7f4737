#include "settings/records/MeetingAccessControlSettings.h"

#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"

namespace klclientbase
{
namespace
{
// The mode the record starts from before the settings fill it.
constexpr int kUnreadMode = 3;

int ReadMeetingAccessSetting(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetInt(key) : 0;
}
}  // namespace

const std::array<const wchar_t*, 7>& MeetingAccessControlCustomKeys()
{
    namespace k = klshared::UserSettingsKeys;
    static const std::array<const wchar_t*, 7> keys = {
        k::AccessControl_Meeting_AC_Custom_HostAMeetingAccess,
        k::AccessControl_Meeting_AC_Custom_JoinAMeetingAccess,
        k::AccessControl_Meeting_AC_Custom_ControlRemoteComputersAccess,
        k::AccessControl_Meeting_AC_Custom_ControlThisComputersAccess,
        k::AccessControl_Meeting_AC_Custom_RecordMeetingAccess,
        k::AccessControl_Meeting_AC_Custom_ShareMyFilesAccess,
        k::AccessControl_Meeting_AC_Custom_ShareFilesWithMeAccess};
    return keys;
}

void MakeMeetingAccessControl(MeetingAccessControl& record, int mode)
{
    record = MeetingAccessControl(mode);
}

void ReadCustomMeetingAccessControl(MeetingAccessControl& record, klhelper::ISettings& settings)
{
    MakeMeetingAccessControl(record, MeetingAccessControl::kUnrestrictedMode);
    record.SetMode(MeetingAccessControl::kCustomMode);
    const auto& keys = MeetingAccessControlCustomKeys();
    for (std::size_t item = 0; item < keys.size(); ++item)
    {
        record.SetItem(item,
                       static_cast<std::uint8_t>(ReadMeetingAccessSetting(settings, keys[item])));
    }
}

void ReadMeetingAccessControlFromSettings(MeetingAccessControl& record,
                                          klhelper::ISettings& settings)
{
    const auto mode = static_cast<std::uint8_t>(ReadMeetingAccessSetting(
        settings, klshared::UserSettingsKeys::AccessControl_Meeting_AC_AccessControlType));
    record.SetMode(mode);
    MeetingAccessControl items(mode);
    if (mode == MeetingAccessControl::kCustomMode)
    {
        ReadCustomMeetingAccessControl(items, settings);
    }
    for (std::size_t item = 0; item < MeetingAccessControl::kItemCount; ++item)
    {
        record.SetItem(item, items.GetItem(item));
    }
}

void WriteDefaultMeetingAccessControl(std::uint8_t parameter, klhelper::BCommand& command,
                                      klhelper::ISettings& settings)
{
    MeetingAccessControl record(kUnreadMode);
    ReadMeetingAccessControlFromSettings(record, settings);
    record.WriteToBCommand(parameter, command);
}

}  // namespace klclientbase

#pragma once

#include <array>
#include <cstdint>

#include "settings/records/MeetingAccessControl.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klclientbase
{

// The user's meeting access control as the settings keep it: the mode
// "AccessControl\Meeting_AC_AccessControlType", taken as one byte, and, in
// the custom mode 2, items 0 to 6 from the seven "Meeting_AC_Custom_" keys
// (item 7 has no key and stays allowed). A key the settings object does not
// know reads as 0. Any thread (the settings are thread-safe).

// The seven custom keys, in the order of items 0 to 6.
const std::array<const wchar_t*, 7>& MeetingAccessControlCustomKeys();

// The record with the defaults of `mode`.
void MakeMeetingAccessControl(MeetingAccessControl& record, int mode);
// Mode 2, items 0 to 6 each the byte of its custom key, item 7 as in mode 0.
void ReadCustomMeetingAccessControl(MeetingAccessControl& record, klhelper::ISettings& settings);
// The mode byte of the settings and the items that mode stands for: the
// custom keys for mode 2, the defaults of the mode for any other.
void ReadMeetingAccessControlFromSettings(MeetingAccessControl& record,
                                          klhelper::ISettings& settings);
// The record of the settings as a sub-command in `parameter` of `command`;
// a login to a partner carries it in parameter 20.
void WriteDefaultMeetingAccessControl(std::uint8_t parameter, klhelper::BCommand& command,
                                      klhelper::ISettings& settings);

}  // namespace klclientbase

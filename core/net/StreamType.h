#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// The types of the streams that participants register.
enum StreamType : std::uint32_t
{
    StreamType_Unknown = 0,
    StreamType_Misc = 1,
    StreamType_Screen = 2,
    StreamType_Audio = 3,
    StreamType_Video = 4,
    StreamType_Chat = 5,
    StreamType_File = 6,
    StreamType_VPN = 7,
    StreamType_FileBox = 8,
    StreamType_DragDrop = 9,
    StreamType_ScreenVideo = 10,
    StreamType_RemoteAudio = 11,
    StreamType_RemoteAudioControl = 12,
    StreamType_Print = 13,
    StreamType_RemoteSupport = 14,
    StreamType_RS_Misc = 15,
    StreamType_RS_Monitoring = 16,
    StreamType_RS_Apps = 17,
    StreamType_RS_Processes = 18,
    StreamType_RS_Configuration = 19,
    StreamType_RS_Logs = 20,
    StreamType_RS_Screenshot = 21,
    StreamType_RS_Chat = 22,
    StreamType_RS_Legacy = 23,
    StreamType_Clipboard = 24,
    StreamType_VoIP_Control = 25,
    StreamType_VoIP_Data = 26
};

// The stream type's name for log texts ("?" for a value outside the
// enumeration); with `withPrefix` it is preceded by "StreamType_", also for
// the two names that already start with it.
std::wstring StreamTypeToString(std::uint32_t streamType, bool withPrefix);

}  // namespace klhelper

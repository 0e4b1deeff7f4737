#include "core/net/StreamType.h"

#include <array>

namespace klhelper
{

namespace
{
constexpr std::array<const wchar_t*, 27> kStreamTypeNames = {
    L"Unknown",
    L"Misc",
    L"Screen",
    L"Audio",
    L"Video",
    L"Chat",
    L"File",
    L"VPN",
    L"FileBox",
    L"DragDrop",
    L"ScreenVideo",
    L"RemoteAudio",
    L"RemoteAudioControl",
    L"Print",
    L"RemoteSupport",
    L"RS_Misc",
    L"RS_Monitoring",
    L"RS_Apps",
    L"RS_Processes",
    L"RS_Configuration",
    L"RS_Logs",
    L"RS_Screenshot",
    L"RS_Chat",
    L"RS_Legacy",
    L"Clipboard",
    L"StreamType_VoIP_Control",
    L"StreamType_VoIP_Data",
};
}  // namespace

std::wstring StreamTypeToString(std::uint32_t streamType, bool withPrefix)
{
    const std::wstring name =
        streamType < kStreamTypeNames.size() ? kStreamTypeNames[streamType] : L"?";
    return withPrefix ? L"StreamType_" + name : name;
}

}  // namespace klhelper

// The network side's answers to the interface's connect request and to its
// session-information request, as the connecting side's login takes them
// into the connect parameters: first byte the connection mode (its low bit:
// 9 a meeting, 1 remote control), the rest one BCommand. Any parsed answer
// is taken without a crash; a meeting's parameters name the meeting of
// parameter 15 when the answer has one and keep theirs otherwise, and any
// other mode's keep theirs always.
#include <cstdint>

#include "core/identity/SessionIdentifier.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/client/login/LoginClientCommands.h"
#include "session/connect/CConnectParam.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size < 1)
    {
        return 0;
    }
    klhelper::BCommand answer;
    if (answer.Parse(data + 1, static_cast<std::int32_t>(size - 1)) <= 0)
    {
        return 0;
    }
    const bool meeting = (data[0] & 1) != 0;
    const auto param =
        klshared::CreateConnectParamForMode(L"SPECIAL_ID_NEW_MEETING", meeting ? 9 : 1, nullptr);
    param->meetingIdentifier = klhelper::MeetingIdentifier(L"SPECIAL_ID_NEW_MEETING");
    bool hasFlag = false;
    bool flag = false;
    klgui::loginclient::ApplyConnectAnswer(answer, *param, hasFlag, flag);
    const auto named = answer.GetParamString(15);
    const std::wstring expected = meeting && named.first != 0
                                      ? klhelper::MeetingIdentifier(named.second).ToString()
                                      : std::wstring(L"SPECIAL_ID_NEW_MEETING");
    klfuzz::Require(param->meetingIdentifier.ToString() == expected);
    klgui::loginclient::ApplySessionInfoAnswer(answer, *param);
    return 0;
}

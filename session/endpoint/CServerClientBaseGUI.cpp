#include "session/endpoint/CServerClientBaseGUI.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klgui
{

namespace
{
constexpr std::uint8_t kParamTerminateReason = 7;
constexpr std::uint32_t kInactiveTimeoutReason = 28;
}  // namespace

CServerClientBaseGUI::CServerClientBaseGUI(std::shared_ptr<klshared::CConnectParam> connectParam)
    : CServerClientBase(std::move(connectParam))
{
}

CServerClientBaseGUI::~CServerClientBaseGUI() = default;

void CServerClientBaseGUI::HandleSessionTerminate(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    if (command && command->GetParamUInt(kParamTerminateReason).second == kInactiveTimeoutReason)
    {
        klhelper::Log(
            L"CServerClientBaseGUI::HandleSessionTerminate: Inactive session has timed out",
            klhelper::LogLevelInfo);
    }
}

}  // namespace klgui

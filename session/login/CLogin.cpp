#include "session/login/CLogin.h"

#include "core/wire/BCommand.h"
#include "session/channel/CPseudoSocket.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{

CLogin::CLogin(std::shared_ptr<CConnectParam> connectParam)
    : m_connectParam(std::move(connectParam))
{
}

CLogin::~CLogin() = default;

int CLogin::SendLoginEndToGUI()
{
    const std::shared_ptr<CPseudoSocket> socket = m_socket;
    if (socket && socket->GetSocketID() != 0 && m_running)
    {
        klhelper::BCommand command(4, 2, nullptr);
        command.AddParamUInt(252, socket->GetSocketID());
        const std::uint8_t ended = 1;
        command.AddParam(2, &ended, 1);
        command.AddParamUInt(6, 1);
        // The interface is this process: its own delivery ends the session
        // objects of the login.
        if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
        {
            endpoint->SendCommand(command, ISettingsIpcEndpoint::kInterfaceProcessType);
        }
        socket->Close(false);
    }
    return m_result;
}

}  // namespace klshared

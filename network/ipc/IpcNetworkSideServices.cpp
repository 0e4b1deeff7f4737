#include "network/ipc/IpcNetworkSideServices.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/statistics/SessionStatisticsValues.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"

namespace klnetwork
{
namespace
{
void LogNotHere(const wchar_t* what)
{
    LogMissingNeighbour(L"IpcNetworkSideServices", what);
}
}  // namespace

IpcNetworkSideServices::IpcNetworkSideServices(std::weak_ptr<CInterProcessNetwork> server,
                                               std::shared_ptr<IpcServerNeighbours> neighbours)
    : m_server(std::move(server)), m_neighbours(std::move(neighbours))
{
}

void IpcNetworkSideServices::SendToProcesses(const klhelper::BCommand& command,
                                             std::uint32_t processMask, int osSession)
{
    if (const auto server = m_server.lock())
    {
        klhelper::BCommand copy(command);
        server->SendToProcesses(copy, processMask, osSession, false);
    }
}

void IpcNetworkSideServices::UpdateOnlineState()
{
    if (const auto server = m_server.lock())
    {
        server->UpdateOnlineState();
    }
}

void IpcNetworkSideServices::LoadMasterSignatureKey()
{
    klasiolib::CProcessCommandHandlerMasterConnect::LoadMasterSignatureKey();
}

// The keep-alive client answers through the neighbours once it is linked;
// until then the settings must not start or stop what is not there.
bool IpcNetworkSideServices::HasKeepAliveClient()
{
    return m_neighbours && m_neighbours->GetRouterClock() != nullptr;
}

void IpcNetworkSideServices::ForceNewMasterLogin()
{
    if (m_neighbours)
    {
        m_neighbours->ForceNewMasterLogin();
    }
}

void IpcNetworkSideServices::StartKeepAliveSession()
{
    if (m_neighbours)
    {
        m_neighbours->StartKeepAliveSession();
    }
}

void IpcNetworkSideServices::StopKeepAliveSession()
{
    if (m_neighbours)
    {
        m_neighbours->StopKeepAliveSession();
    }
}

void IpcNetworkSideServices::SetMachineStatisticsValue(std::uint32_t parameter, std::uint64_t value)
{
    if (const auto values = GetMachineStatisticsValues())
    {
        values->SetValue(static_cast<int>(parameter), static_cast<std::int64_t>(value));
    }
}

void IpcNetworkSideServices::CreateLanAcceptServer()
{
    KLSessionInformationManager::GetInstance().CreateLanAcceptServer();
}

void IpcNetworkSideServices::StopLanAcceptServer()
{
    KLSessionInformationManager::GetInstance().StopLanAcceptServer();
}

void IpcNetworkSideServices::ConnectOnlineNotification(klhelper::ISettings&)
{
    LogNotHere(L"the online-notification dispatcher");
}

}  // namespace klnetwork

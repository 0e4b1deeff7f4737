#include "network/ipc/IpcServerNeighbours.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/ipc/PartnerTextStore.h"
#include "network/securenetwork/relay/SecureNetworkIPCAdapter.h"
#include "network/sessions/registry/IpcSessionAdapter.h"
#include "network/sessions/registry/KLSessionInformationManager.h"

namespace klnetwork
{
namespace
{
// A neighbour that is not built yet: what it was asked for does not
// happen, and the log says so at warning level.
void LogMissing(const wchar_t* what)
{
    klhelper::Log(std::wstring(L"IpcServerNeighbours: ") + what + L" is not available",
                  klhelper::LogLevelWarning);
}
}  // namespace

std::shared_ptr<IIpcNetworkSession> IpcServerNeighbours::FindSession(std::uint32_t sessionId)
{
    return FindRegisteredSession(sessionId);
}

std::uint32_t IpcServerNeighbours::GetOpenSessionCount()
{
    return KLSessionInformationManager::GetInstance().GetNumberOfOpenSessions();
}

void IpcServerNeighbours::EndSessionsOfOSSession(int osSession, int reason)
{
    CloseSessionsOfOSSession(osSession, reason);
}

void IpcServerNeighbours::ProcessLeftOSSession(std::uint32_t, int)
{
    LogMissing(L"the OS-session control");
}

void IpcServerNeighbours::SwitchDesktopSession(int, int toSession, int mode)
{
    klnetwork::SwitchDesktopSession(toSession, mode != 0);
}

int IpcServerNeighbours::GetRemoteControlConnectionCount(int)
{
    return 0;
}

void IpcServerNeighbours::CreateOutgoingSession(const klhelper::BCommand&,
                                                const std::shared_ptr<klhelper::CProcessConnector>&)
{
    LogMissing(L"the outgoing-session factory");
}

std::uint32_t IpcServerNeighbours::GetOwnQuorlixID()
{
    return 0;
}

std::uint32_t IpcServerNeighbours::SendBCommandToMaster(klhelper::BCommand&, std::uint32_t)
{
    LogMissing(L"the master connection");
    return 0;
}

void IpcServerNeighbours::SetStatisticsValue(std::uint32_t, std::uint64_t)
{
    LogMissing(L"the statistics table");
}

void IpcServerNeighbours::SetStatisticsText(std::uint32_t, const std::wstring&)
{
    LogMissing(L"the statistics table");
}

bool IpcServerNeighbours::ForceNewMasterLogin()
{
    LogMissing(L"the master login");
    return false;
}

void IpcServerNeighbours::StartKeepAliveSession()
{
    LogMissing(L"the keep-alive client");
}

void IpcServerNeighbours::StopKeepAliveSession()
{
    LogMissing(L"the keep-alive client");
}

void IpcServerNeighbours::CloseAllSessions(int reason)
{
    KLSessionInformationManager::GetInstance().CloseAllSessions(static_cast<std::uint32_t>(reason));
}

void IpcServerNeighbours::PingClient(const std::wstring&, const std::wstring&)
{
    LogMissing(L"the master's PingClient");
}

bool IpcServerNeighbours::SendOnlineNotifications()
{
    LogMissing(L"the online notifications");
    return false;
}

void IpcServerNeighbours::GetPublicKey(std::uint32_t,
                                       std::function<void(bool, const std::string&)> handler)
{
    LogMissing(L"the master's GetPublicKey");
    if (handler)
    {
        handler(false, std::string());
    }
}

void IpcServerNeighbours::RunPackageInstaller(const std::wstring&)
{
    LogMissing(L"the package installer");
}

void IpcServerNeighbours::WriteFileAsRoot(const std::wstring&, const std::wstring&)
{
    LogMissing(L"the root file writer");
}

void IpcServerNeighbours::UnloadServiceDaemon()
{
    LogMissing(L"the service daemon control");
}

void IpcServerNeighbours::StorePartnerText(const std::wstring& text, std::uint32_t keyA,
                                           std::uint32_t keyB)
{
    GetPartnerTextStore()->StorePartnerText(text, keyA, keyB);
}

void IpcServerNeighbours::RemovePartnerText(std::uint32_t keyA, std::uint32_t keyB)
{
    GetPartnerTextStore()->RemovePartnerText(keyA, keyB);
}

bool IpcServerNeighbours::EncryptForPartner(const std::string&, const klhelper::ByteArrayTuple&,
                                            klhelper::ByteArrayTuple&)
{
    LogMissing(L"the partner key encryption");
    return false;
}

std::shared_ptr<SecureNetworkIPCAdapter> IpcServerNeighbours::CreateSecureNetworkAdapter()
{
    return std::make_shared<SecureNetworkIPCAdapter>();
}

std::shared_ptr<KLRouterClock> IpcServerNeighbours::GetRouterClock()
{
    return nullptr;
}

}  // namespace klnetwork

#include "network/ipc/IpcServerNeighbours.h"

#include <cstring>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/legacy/CEncryption.h"
#include "network/NetworkStartup.h"
#include "network/instantsupport/COnlineNotificationDispatcher.h"
#include "network/instantsupport/InstantSupportCommandHandler.h"
#include "network/ipc/PartnerTextStore.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/keepalive/CSendCommandToMaster.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/master/MasterKeyRequests.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/relay/SecureNetworkIPCAdapter.h"
#include "network/sessions/OSSessionControl.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"
#include "network/sessions/registry/IpcSessionAdapter.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/statistics/SessionStatisticsValues.h"
#include "settings/classes/AsioSettings.h"
#include "settings/classes/MachineSettings.h"
#include "settings/network/QuorlixIDForServer.h"
#include "transport/base/TransportSettings.h"

namespace klnetwork
{
namespace
{
void LogMissing(const wchar_t* what)
{
    LogMissingNeighbour(L"IpcServerNeighbours", what);
}

// The root operations refuse without root rights or with an empty argument.
void LogIfNotDone(bool done, const wchar_t* what)
{
    if (!done)
    {
        klhelper::Log(std::wstring(L"IpcServerNeighbours: ") + what + L" was not done",
                      klhelper::LogLevelWarning);
    }
}
}  // namespace

void LogMissingNeighbour(const wchar_t* owner, const wchar_t* what)
{
    klhelper::Log(std::wstring(owner) + L": " + what + L" is not available",
                  klhelper::LogLevelWarning);
}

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
    KLSessionInformationManager::GetInstance().GetOSSessionControl()->TerminateWindowsSession(
        osSession, reason);
}

bool IpcServerNeighbours::EndSharedSessionsOfOSSession(int osSession, int reason)
{
    return KLSessionInformationManager::GetInstance()
        .GetOSSessionControl()
        ->TerminateSharedSessions(osSession, reason);
}

void IpcServerNeighbours::ProcessLeftOSSession(std::uint32_t processType, int osSession)
{
    KLSessionInformationManager::GetInstance()
        .GetOSSessionControl()
        ->RemoveSubscriberProcessesInOSSession(processType, osSession);
}

void IpcServerNeighbours::SwitchDesktopSession(int, int toSession, int mode)
{
    KLSessionInformationManager::GetInstance().GetOSSessionControl()->SwitchDesktopSession(
        toSession, mode != 0);
}

int IpcServerNeighbours::GetRemoteControlConnectionCount(int osSession)
{
    if (osSession < 0)
    {
        // A process outside every OS session has no remote-control session.
        return 0;
    }
    return CConnectionGuard::GetInstance()->IncomingRemoteControlCount(
        static_cast<std::uint32_t>(osSession));
}

void IpcServerNeighbours::CreateOutgoingSession(
    const klhelper::BCommand& command, const std::shared_ptr<klhelper::CProcessConnector>& sender)
{
    CCreateOutgoingGatewaySession::Create(std::make_shared<klhelper::BCommand>(command), sender);
}

std::uint32_t IpcServerNeighbours::GetOwnQuorlixID()
{
    const auto settings = GetNetworkMachineSettings();
    return settings ? static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*settings, L""))
                    : 0;
}

std::uint32_t IpcServerNeighbours::SendBCommandToMaster(klhelper::BCommand& command,
                                                        std::uint32_t sessionQuorlixID)
{
    return CSendCommandToMaster::SendBCommandToMaster(command, sessionQuorlixID);
}

void IpcServerNeighbours::SetStatisticsValue(std::uint32_t slot, std::uint64_t value)
{
    if (const auto values = GetMachineStatisticsValues())
    {
        values->SetValue(static_cast<int>(slot), static_cast<std::int64_t>(value));
        return;
    }
    LogMissing(L"the statistics table");
}

void IpcServerNeighbours::SetStatisticsText(std::uint32_t slot, const std::wstring& text)
{
    if (const auto values = GetMachineStatisticsValues())
    {
        values->SetText(static_cast<int>(slot), text);
        return;
    }
    LogMissing(L"the statistics table");
}

bool IpcServerNeighbours::ForceNewMasterLogin()
{
    const auto client = CKeepAliveClientClient::GetClientInstance();
    if (!client)
    {
        LogMissing(L"the keep-alive client");
        return false;
    }
    client->ForceNewMasterLogin();
    return true;
}

void IpcServerNeighbours::StartKeepAliveSession()
{
    const auto client = CKeepAliveClientClient::GetClientInstance();
    if (!client)
    {
        LogMissing(L"the keep-alive client");
        return;
    }
    client->Start();
}

void IpcServerNeighbours::StopKeepAliveSession()
{
    const auto client = CKeepAliveClientClient::GetClientInstance();
    if (!client)
    {
        LogMissing(L"the keep-alive client");
        return;
    }
    client->Stop();
    client->WaitUntilStopped();
}

void IpcServerNeighbours::CloseAllSessions(int reason)
{
    KLSessionInformationManager::GetInstance().CloseAllSessions(static_cast<std::uint32_t>(reason));
}

void IpcServerNeighbours::PingClient(const std::wstring& httpIn, const std::wstring& tcpIn)
{
    CMasterConnectorAsioClient::PingClient(
        httpIn, tcpIn, CurrentMasterRoute(klasiolib::GetTransportSettings().get()));
}

bool IpcServerNeighbours::SendOnlineNotifications()
{
    return COnlineNotificationDispatcher::Instance().Send(true);
}

void IpcServerNeighbours::GetPublicKey(std::uint32_t partnerID,
                                       std::function<void(bool, const std::string&)> handler)
{
    MasterKeyRequests().RequestPublicKey(
        partnerID,
        [handler = std::move(handler)](const MasterKeyResponse& answer)
        {
            if (!handler)
            {
                return;
            }
            // Only the master's "OK" carries a key worth using.
            if (answer.status != 1 || answer.key.Empty())
            {
                handler(false, std::string());
                return;
            }
            handler(true, std::string(reinterpret_cast<const char*>(answer.key.Data()),
                                      answer.key.Length()));
        });
}

void IpcServerNeighbours::RunPackageInstaller(const std::wstring& path)
{
    if (const auto hooks = GetNetworkHooks())
    {
        LogIfNotDone(hooks->RunPackageInstaller(path), L"the package installer");
        return;
    }
    LogMissing(L"the package installer");
}

void IpcServerNeighbours::WriteFileAsRoot(const std::wstring& path, const std::wstring& content)
{
    if (const auto hooks = GetNetworkHooks())
    {
        LogIfNotDone(hooks->WriteFileAsRoot(path, content), L"the root file write");
        return;
    }
    LogMissing(L"the root file writer");
}

void IpcServerNeighbours::UnloadServiceDaemon()
{
    if (const auto hooks = GetNetworkHooks())
    {
        LogIfNotDone(hooks->UnloadServiceDaemon(), L"the service daemon unload");
        return;
    }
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

bool IpcServerNeighbours::EncryptForPartner(const std::string& keyBlob,
                                            const klhelper::ByteArrayTuple& data,
                                            klhelper::ByteArrayTuple& sealed)
{
    klhelper::CEncryption encryption;
    if (!encryption.SetPartnerPublicKey(reinterpret_cast<const std::uint8_t*>(keyBlob.data()),
                                        static_cast<std::uint32_t>(keyBlob.size())))
    {
        return false;
    }
    // Room for the PKCS#1 blocks: 128 bytes of ciphertext for each 117 of
    // plaintext, and one block for a short remainder.
    const std::uint32_t capacity = data.Length() * 3 / 2 + 128;
    klhelper::ByteArrayTuple buffer = klhelper::ByteArrayTuple::Allocate(capacity);
    if (!data.Empty())
    {
        std::memcpy(buffer.Data(), data.Data(), data.Length());
    }
    std::uint32_t length = data.Length();
    if (!encryption.RSAEncrypt(buffer.Data(), length, capacity))
    {
        return false;
    }
    buffer.length = length;
    sealed = buffer;
    return true;
}

std::shared_ptr<SecureNetworkIPCAdapter> IpcServerNeighbours::CreateSecureNetworkAdapter()
{
    return std::make_shared<SecureNetworkIPCAdapter>();
}

void IpcServerNeighbours::SendSecureCommandAs(std::uint32_t senderID, std::uint32_t destination,
                                              const klhelper::BCommand& command,
                                              std::function<void(bool, int)> handler)
{
    const auto sender = std::make_shared<SecureNetworkSender>(senderID);
    // The sender object lives until its completion has run.
    sender->SendSecureCommand(
        destination, command,
        [sender, handler](const boost::system::error_code& error, const klhelper::BCommand&)
        {
            if (handler)
            {
                handler(!error, error.value());
            }
        });
}

void IpcServerNeighbours::RegisterInstantSupportProvider(
    const std::shared_ptr<klhelper::CProcessConnector>& connector,
    const klhelper::BCommand& registration)
{
    InstantSupportCommandHandler::Instance()->RegisterProvider(connector, registration);
}

void IpcServerNeighbours::RemoveInstantSupportProviders(std::uint32_t numericID)
{
    InstantSupportCommandHandler::Instance()->UnregisterConnector(
        static_cast<std::int32_t>(numericID));
}

std::shared_ptr<KLRouterClock> IpcServerNeighbours::GetRouterClock()
{
    const auto client = CKeepAliveClientClient::GetClientInstance();
    return client ? client->GetRouterClock() : nullptr;
}

}  // namespace klnetwork

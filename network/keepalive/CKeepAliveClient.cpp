#include "network/keepalive/CKeepAliveClient.h"

#include <mutex>

#include "core/identity/Guid.h"
#include "core/identity/MID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/network/MasterServer.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace Kolmarinth_ClientFunctions
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;
namespace Keys = klhelper::BaseSettingsKeys;

// Login answer kinds.
constexpr int kLoginUnknownID = 0;
constexpr int kLoginToMaster = 1;
constexpr int kLoginServerGiven = 2;
constexpr int kLoginBlocked = 3;
constexpr int kLoginInvalidAttGuid = 4;
constexpr int kLoginAttGuidVersion = 5;
constexpr int kLoginAttGuidBlocked = 6;
constexpr int kLoginFailed = 7;
constexpr int kLoginNoServer = 10;

// Register answer kinds.
constexpr int kRegisterDone = 1;
constexpr int kRegisterRenewGuid = 2;
constexpr int kRegisterInvalidAttGuid = 3;
constexpr int kRegisterAttGuidVersion = 4;
constexpr int kRegisterAttGuidBlocked = 5;
constexpr int kRegisterFailed = 6;

// The text form of GUIDs in the settings.
constexpr klhelper::GuidFormat kGuidTextFormat = klhelper::GuidFormatBraces;

struct KeepAliveClientInstance
{
    std::mutex mutex;
    std::shared_ptr<CKeepAliveClient> client;
};

KeepAliveClientInstance& TheKeepAliveClient()
{
    static KeepAliveClientInstance instance;
    return instance;
}

}  // namespace

CKeepAliveClient::MasterRequests DefaultMasterRequests()
{
    CKeepAliveClient::MasterRequests requests;
    requests.login = [](const klnetwork::MasterRoute& route,
                        klnetwork::CMasterConnectorAsio::LoginHandler handler)
    { klnetwork::CMasterConnectorAsio::LoginUser(std::move(handler), route); };
    requests.registerUser = [](const klnetwork::MasterRoute& route, std::int32_t previous,
                               klnetwork::CMasterConnectorAsio::RegisterHandler handler)
    { klnetwork::CMasterConnectorAsio::RegisterUser(std::move(handler), route, previous); };
    return requests;
}

CKeepAliveClient::CKeepAliveClient(std::shared_ptr<klhelper::ISettings> settings,
                                   MasterRequests requests)
    : KeepAliveSessionOutgoing(L"", 0),
      m_Settings(std::move(settings)),
      m_Requests(std::move(requests))
{
}

CKeepAliveClient::~CKeepAliveClient() = default;

std::shared_ptr<CKeepAliveClient> CKeepAliveClient::GetInstance()
{
    std::lock_guard<std::mutex> lock(TheKeepAliveClient().mutex);
    return TheKeepAliveClient().client;
}

void CKeepAliveClient::SetInstance(std::shared_ptr<CKeepAliveClient> client)
{
    std::shared_ptr<CKeepAliveClient> earlier;
    {
        std::lock_guard<std::mutex> lock(TheKeepAliveClient().mutex);
        earlier = std::move(TheKeepAliveClient().client);
        TheKeepAliveClient().client = std::move(client);
    }
    // The earlier client goes outside the lock: its destructor may log.
}

void CKeepAliveClient::ResetInstance()
{
    SetInstance(nullptr);
}

std::int32_t CKeepAliveClient::CachedClientID()
{
    return m_Settings->GetClientID();
}

void CKeepAliveClient::SetCachedClientID(std::int32_t clientID)
{
    // Held in memory only: the stored ID changes when a registration
    // succeeds, so an interrupted registration keeps the old one on disk.
    m_Settings->SetProperty(Keys::ClientID, static_cast<int>(clientID), true,
                            klhelper::ChangedByLogic);
}

klnetwork::MasterRoute CKeepAliveClient::MasterRouteNow()
{
    klnetwork::MasterRoute route;
    route.kind = GetConnectionProtocol();
    route.proxy = m_MasterProxy;
    return route;
}

void CKeepAliveClient::Connect()
{
    if (CachedClientID() != 0)
    {
        SendLoginRequest();
    }
    else
    {
        SendRegisterRequest(0);
    }
}

void CKeepAliveClient::SendLoginRequest()
{
    m_Requests.login(MasterRouteNow(),
                     AnswerOnStrand<LoginAnswer>([](CKeepAliveClient& client, const LoginAnswer& a)
                                                 { client.HandleLoginUserAnswer(a); }));
}

void CKeepAliveClient::SendRegisterRequest(std::int32_t previousClientID)
{
    m_Requests.registerUser(
        MasterRouteNow(), previousClientID,
        AnswerOnStrand<RegisterAnswer>([](CKeepAliveClient& client, const RegisterAnswer& a)
                                       { client.HandleRegisterUserAnswer(a); }));
}

void CKeepAliveClient::ConnectToKeepAliveServer(const std::string& host, std::uint16_t port)
{
    SetServer(klhelper::Utf8ToWString(host), port);
    ConnectKeepAliveServer();
}

void CKeepAliveClient::HandleLoginUserAnswer(const LoginAnswer& answer)
{
    if (GetState() != StateConnecting)
    {
        Log(LogFormat(L"CKeepAliveClient::HandleLoginUserAnswer(): State is %1%") % GetState(),
            klhelper::LogLevelWarning);
        return;
    }
    switch (answer.result)
    {
        case kLoginUnknownID:
        {
            const std::int32_t previous = CachedClientID();
            SetCachedClientID(0);
            OnClientIDChanged();
            SendRegisterRequest(previous);
            return;
        }
        case kLoginToMaster:
        {
            Log(L"CKeepAliveClient::HandleLoginUserAnswer(): WaitForConnect. Create "
                L"KeepAliveChannel to Master.",
                klhelper::LogLevelWarning);
            const std::wstring master = klhelper::GetMasterServer(
                *m_Settings, CachedClientID(), m_Settings->GetString(Keys::Gatewayname), false);
            ConnectToKeepAliveServer(klhelper::ToUtf8(master), kMasterKeepAlivePort);
            return;
        }
        case kLoginServerGiven:
            Log(LogFormat(L"CKeepAliveClient::HandleLoginUserAnswer(): KeepAliveServer %1%:%2%") %
                    klhelper::Utf8ToWString(answer.keepAliveHost) % answer.keepAlivePort,
                klhelper::LogLevelWarning);
            ConnectToKeepAliveServer(answer.keepAliveHost, answer.keepAlivePort);
            return;
        case kLoginBlocked:
            Log(L"CKeepAliveClient::HandleLoginUserAnswer(): ID is blocked",
                klhelper::LogLevelCritical);
            break;
        case kLoginInvalidAttGuid:
        case kLoginAttGuidVersion:
            ResetAttractionGUID(false);
            break;
        case kLoginAttGuidBlocked:
            ResetAttractionGUID(true);
            break;
        case kLoginFailed:
            break;
        case kLoginNoServer:
            Log(L"CKeepAliveClient::HandleLoginUserAnswer: no keep-alive servers available",
                klhelper::LogLevelCritical);
            break;
        default:
            Log(L"CKeepAliveClient::HandleLoginUserAnswer Unknown LoginUserAnswer: " +
                    std::to_wstring(answer.result),
                klhelper::LogLevelCritical);
            break;
    }
    ScheduleReconnect(answer.result == kLoginNoServer);
}

void CKeepAliveClient::HandleRegisterUserAnswer(const RegisterAnswer& answer)
{
    if (GetState() != StateConnecting)
    {
        Log(LogFormat(L"CKeepAliveClient::HandleRegisterUserAnswer(): State is %1%") % GetState(),
            klhelper::LogLevelWarning);
        return;
    }
    switch (answer.result)
    {
        case kRegisterDone:
        {
            Log(LogFormat(L"CKeepAliveClient::HandleRegisterUserAnswer(): Register successful: "
                          L"ClientID %1%, ClientIC %2%") %
                    answer.clientId % answer.clientIc,
                klhelper::LogLevelInfo);
            if (const auto mid = klhelper::MID::GetInstance())
            {
                if (mid->GetVersion() < answer.midVersion)
                {
                    m_Settings->SetProperty(Keys::MIDForceUpdate, 0, false,
                                            klhelper::ChangedByLogic);
                }
                mid->SetVersion(answer.midVersion);
            }
            if (!answer.attractionGuid.empty() &&
                !klhelper::StringToGuid(answer.attractionGuid).IsNull())
            {
                m_Settings->SetProperty(Keys::MIDAttractionGUID, answer.attractionGuid, false,
                                        klhelper::ChangedByLogic);
            }
            if (answer.clientIc != 0)
            {
                m_Settings->SetProperty(Keys::ClientIC, static_cast<int>(answer.clientIc), false,
                                        klhelper::ChangedByLogic);
            }
            else
            {
                OnClientICMissing();
            }
            SetCachedClientID(answer.clientId);
            OnClientIDChanged();
            m_Settings->SetProperty(Keys::ClientID, static_cast<int>(answer.clientId), false,
                                    klhelper::ChangedByLogic);
            Connect();
            return;
        }
        case kRegisterRenewGuid:
            m_Settings->SetProperty(Keys::MIDInitiativeGUID,
                                    klhelper::CreateGuidString(kGuidTextFormat), false,
                                    klhelper::ChangedByLogic);
            SetCachedClientID(answer.callerValue);
            OnClientIDChanged();
            Connect();
            return;
        case kRegisterInvalidAttGuid:
        case kRegisterAttGuidVersion:
            ResetAttractionGUID(false);
            break;
        case kRegisterAttGuidBlocked:
            ResetAttractionGUID(true);
            break;
        case kRegisterFailed:
            break;
        default:
            Log(L"CKeepAliveClient::HandleRegisterUserAnswer(): Unknown RegisterUserAnswer: " +
                    std::to_wstring(answer.result),
                klhelper::LogLevelCritical);
            break;
    }
    ScheduleReconnect(false);
}

bool CKeepAliveClient::ResetAttractionGUID(bool dropBackup)
{
    const klhelper::Guid guid =
        klhelper::StringToGuid(m_Settings->GetString(Keys::MIDAttractionGUID));
    if (guid.IsNull())
    {
        return false;
    }
    if (!dropBackup)
    {
        m_Settings->SetProperty(Keys::MIDAttractionGUIDBackup,
                                klhelper::GuidToString(guid, kGuidTextFormat), false,
                                klhelper::ChangedByLogic);
    }
    m_Settings->SetProperty(Keys::MIDAttractionGUID, std::wstring(), false,
                            klhelper::ChangedByLogic);
    SetCachedClientID(0);
    OnClientIDChanged();
    return true;
}

}  // namespace Kolmarinth_ClientFunctions

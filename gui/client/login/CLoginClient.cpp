#include "gui/client/login/CLoginClient.h"
#include "gui/client/login/CLoginClientState.h"

#include <boost/signals2/signal.hpp>

#include <limits>
#include <mutex>

#include "app/text/NormalizePartnerID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"

#include "core/wire/ipc/SessionEndNotice.h"
#include "crypto/random/RandomNumber.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "gui/client/login/ConnectErrors.h"
#include "gui/client/login/LoginClientCommands.h"
#include "gui/client/manager/SessionManagerClient.h"

#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"

#include "session/login/LoginCommands.h"

#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{
using klshared::CConnectParam;
namespace login = klshared::login;

constexpr std::chrono::milliseconds kRetryPause{3000};
constexpr std::uint64_t kRetryPeriodMs = 30000;
// The connect result of a connection that no server can carry.
const wchar_t* const kNoServerResult = L"NoServer";
// The login event's value when a meeting's session was started by the
// network side (1 starts the login's own steps, 4 stops it).
constexpr std::int32_t kMeetingSessionStarted = 2;

// The answer text of one connect attempt; the IPC callback writes it only
// while the waiting attempt still holds it.
struct AnswerHolder
{
    std::mutex mutex;
    std::wstring text;
};

bool ReadBool(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) && settings.GetBool(key);
}

int ReadInt(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetInt(key) : 0;
}

bool IsDigitsOnly(const std::wstring& text)
{
    if (text.empty())
    {
        return false;
    }
    for (const wchar_t character : text)
    {
        if (character < L'0' || character > L'9')
        {
            return false;
        }
    }
    return true;
}

klclientbase::RCAccessControl OutgoingAccessControl(const klclientbase::RCAccessControl& current,
                                                    klhelper::ISettings& settings)
{
    using Settings = klclientbase::RCAccessControlSettings;
    switch (current.GetProfile())
    {
        case klclientbase::RCAccessControl::kUndefinedProfile:
            return Settings::Load(Settings::Client, &settings);
        case klclientbase::RCAccessControl::kCustomProfile:
        {
            const std::wstring typeKey = Settings::TypeKey(Settings::Client);
            return Settings::LoadCustom(
                Settings::Client,
                [&](const std::wstring& key)
                {
                    return key == typeKey ? klclientbase::RCAccessControl::kCustomProfile
                                          : ReadInt(settings, key.c_str());
                },
                [&](const std::wstring& key) { return ReadBool(settings, key.c_str()); });
        }
        default:
            return klclientbase::RCAccessControl(current.GetProfile());
    }
}

void RaiseEvent(klshared::eEventType type, const std::shared_ptr<klshared::CEventProperties>& props)
{
    klshared::CEventHub::GetInstance()->RaiseEvent(type, props);
}
}  // namespace

std::shared_ptr<CLoginClient> CLoginClient::Create(std::weak_ptr<SessionManagerClient> manager,
                                                   std::shared_ptr<CConnectParam> param,
                                                   std::shared_ptr<klhelper::ISettings> settings)
{
    param->sessionID = klhelper::GetRandomNumber(0, std::numeric_limits<std::uint32_t>::max());
    const auto client =
        std::make_shared<CLoginClient>(std::move(manager), std::move(param), std::move(settings));
    const std::weak_ptr<CLoginClient> weak = client;
    if (klhelper::ISettings* store = client->m_settings.get())
    {
        const auto online = [weak, store](const std::wstring&, const klhelper::PropertyValue&)
        {
            const std::shared_ptr<CLoginClient> self = weak.lock();
            if (self && ReadInt(*store, L"ClientIdOfSession") > 0 &&
                ReadBool(*store, L"Is_Logged_In"))
            {
                self->m_onlineEvent.Set(1, true);
            }
        };
        for (const wchar_t* key : {L"ClientIdOfSession", L"Is_Logged_In"})
        {
            if (store->IsPropertyRegistered(key))
            {
                client->m_state->observers.emplace_back(store->ConnectValueChanged(key, online));
            }
        }
    }
    return client;
}

CLoginClient::CLoginClient(std::weak_ptr<SessionManagerClient> manager,
                           std::shared_ptr<CConnectParam> param,
                           std::shared_ptr<klhelper::ISettings> settings)
    : CLogin(std::move(param)),
      m_manager(std::move(manager)),
      m_settings(std::move(settings)),
      m_state(std::make_unique<State>())
{
    m_state->timing.nowMs = [] { return klhelper::GetTickCount(); };
    m_state->timing.sleep = [this](std::chrono::milliseconds pause)
    { return m_sleepEvent.Wait(pause) != kStopValue; };
}

CLoginClient::~CLoginClient()
{
    Stop();
}

boost::signals2::connection CLoginClient::ConnectSessionID(SessionIDSlot slot,
                                                           std::weak_ptr<void> tracked)
{
    using Slot = decltype(m_state->sessionID)::slot_type;
    return m_state->sessionID.connect(Slot(std::move(slot)).track_foreign(tracked));
}

bool CLoginClient::HasSessionIDSlot() const
{
    return m_state->sessionID.num_slots() != 0;
}

void CLoginClient::SetRetryTiming(RetryTiming timing)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->timing = std::move(timing);
}

void CLoginClient::SetOnlineWait(std::chrono::milliseconds wait)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->onlineWait = wait;
}

bool CLoginClient::Connect(std::shared_ptr<klclientbase::CGUIStateBeacon> beacon)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    if (!param || param->partnerIDText.empty())
    {
        return false;
    }
    NormalizePartnerID(param->partnerIDText);
    if (param->partnerIDText == L"12345")
    {
        param->testConnection = true;
    }
    m_lastFailedAttemptMs = 0;
    if (m_settings)
    {
        param->accessControl = OutgoingAccessControl(param->accessControl, *m_settings);
    }
    klshared::PostStatusProgress("IDS_STATUS_CONNECTTOPARTNER", L"", L"");
    SetSocket(klshared::CPseudoSocket::Create());
    const std::weak_ptr<CLogin> weak = weak_from_this();
    return StartLoginThread(
        [weak, beacon]
        {
            if (const auto self = std::static_pointer_cast<CLoginClient>(weak.lock()))
            {
                self->runClient(beacon);
                // However the login ended, its waiting room goes with it.
                self->EndWaitingRoom();
            }
        });
}

void CLoginClient::Stop()
{
    if (!MarkStopped())
    {
        return;
    }
    m_endEvent.Set(1, true);
    m_onlineEvent.Set(kStopValue, true);
    m_answerEvent.Set(kStopValue, true);
    m_sleepEvent.Set(kStopValue, true);
    EndWaitingRoom();
    CLogin::Stop();
}

void CLoginClient::PostUnlessStopped(std::int32_t mode, const char* textId)
{
    if (!IsStopped())
    {
        klshared::PostStatusMessage(mode, textId, L"", L"");
    }
}

bool CLoginClient::WaitOnline()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const bool numeric = IsDigitsOnly(param->partnerIDText) || param->connectionMode == 9 ||
                         param->outgoing.instantSupportFlags != 0;
    if (!numeric || param->connectionMode == 0 || !m_settings ||
        ReadBool(*m_settings, L"LanOnly") || param->lanConnection)
    {
        return true;
    }
    if (ReadInt(*m_settings, L"ClientIdOfSession") != 0 && ReadBool(*m_settings, L"Is_Logged_In"))
    {
        return true;
    }
    std::chrono::milliseconds wait;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        wait = m_state->onlineWait;
    }
    const std::int32_t state = m_onlineEvent.Wait(wait);
    if (state == klhelper::CEvent::TimedOut && !IsStopped())
    {
        klhelper::Log(klhelper::LogFormat(L"CLoginClient::WaitOnline: not online after %1% ms") %
                          wait.count(),
                      klhelper::LogLevelWarning);
        connecterrors::DisplayConnectErrorMessage(kNoServerResult, param->partnerIDText);
        return false;
    }
    return state != kStopValue && !IsStopped();
}

bool CLoginClient::ConnectToNetworkSide(bool retryMode)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    RetryTiming timing;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        timing = m_state->timing;
    }
    for (;;)
    {
        std::wstring result;
        if (SendConnectCommand(result))
        {
            PostUnlessStopped(klshared::StatusMessageInfo, "IDS_STATUS_SECURITY");
            return !IsStopped();
        }
        if (IsStopped())
        {
            return false;
        }
        // While a partner restarts with elevated rights it is reconnected
        // every 3 s for 30 s; a first attempt is final.
        if (!retryMode || timing.nowMs() - m_lastFailedAttemptMs > kRetryPeriodMs)
        {
            connecterrors::DisplayConnectErrorMessage(result, param->partnerIDText);
            return false;
        }
        if (!timing.sleep(kRetryPause) || IsStopped())
        {
            return false;
        }
    }
}

bool CLoginClient::SendConnectCommand(std::wstring& result)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    m_state->sessionID(param);
    const std::shared_ptr<klshared::CPseudoSocket> socket =
        klshared::CPseudoSocket::GetOrCreate(param->sessionID);
    SetSocket(socket);
    const std::shared_ptr<klshared::ISettingsIpcEndpoint> endpoint =
        klshared::GetSettingsIpcEndpoint();
    if (!endpoint || !m_settings)
    {
        klhelper::Log(L"CLoginClient::SendConnectCommand: no link to the network side",
                      klhelper::LogLevelWarning);
        result = loginclient::kConnectIpcCanceled;
        return false;
    }
    const auto holder = std::make_shared<AnswerHolder>();
    const std::weak_ptr<AnswerHolder> weakHolder = holder;
    const std::weak_ptr<CLogin> weakSelf = weak_from_this();
    const klhelper::BCommand command = loginclient::BuildConnectCommand(*param, *m_settings);
    endpoint->SendCommandWithResponse(
        command, klshared::ISettingsIpcEndpoint::kServiceProcessType,
        [weakHolder, weakSelf, param, socket](const klhelper::BCommand& answer,
                                              klshared::ISettingsIpcEndpoint::ResponseResult kind)
        {
            std::wstring text;
            if (kind == klshared::ISettingsIpcEndpoint::ResponseTimedOut)
            {
                text = loginclient::kConnectIpcTimeout;
            }
            else if (kind == klshared::ISettingsIpcEndpoint::ResponseCancelled)
            {
                text = loginclient::kConnectIpcCanceled;
            }
            else
            {
                bool hasFlag = false;
                bool flag = false;
                text = loginclient::ApplyConnectAnswer(answer, *param, hasFlag, flag);
                if (hasFlag)
                {
                    socket->SetSessionFlag(flag);
                }
            }
            if (const std::shared_ptr<AnswerHolder> alive = weakHolder.lock())
            {
                std::lock_guard<std::mutex> lock(alive->mutex);
                alive->text = text;
            }
            if (const auto self = std::static_pointer_cast<CLoginClient>(weakSelf.lock()))
            {
                self->m_answerEvent.Set(1, true);
            }
        },
        0);
    if (m_answerEvent.Wait() == kStopValue)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(holder->mutex);
    result = holder->text;
    return result == loginclient::kConnectSuccess;
}

int CLoginClient::NegotiateVersionClient()
{
    klhelper::Log(L"CLoginClient::NegotiateVersionClient()", klhelper::LogLevelInfo);
    std::shared_ptr<klhelper::BCommand> partner;
    if (!ReceiveFromPartner(partner))
    {
        klhelper::Log(L"CLoginClient::NegotiateVersionClient socket was closed while reading",
                      klhelper::LogLevelError);
        return VersionProtocolError;
    }
    if (partner->GetCommandType() != login::KLCmdNegotiateVersion)
    {
        klhelper::Log(klhelper::LogFormat(L"CLoginClient::NegotiateVersionClient expected "
                                          L"KLCmdNegotiateVersion, received %1%") %
                          static_cast<int>(partner->GetCommandType()),
                      klhelper::LogLevelError);
        return VersionProtocolError;
    }
    const login::PartnerVersion version = login::ParseVersionCommand(*partner);
    if (version.result == login::VersionParse::WrongLength)
    {
        klhelper::Log(L"CLoginClient::NegotiateVersionClient wrong version length",
                      klhelper::LogLevelError);
        return VersionProtocolError;
    }
    const std::wstring text = partner->GetParamString(login::version::kExtraText).second;
    if (text.size() > 1)
    {
        SetPartnerVersionText(text);
    }
    klhelper::BCommand own = login::CreateVersionCommand();
    if (!SendToPartner(own))
    {
        klhelper::Log(L"CLoginClient::NegotiateVersionClient socket was closed while sending",
                      klhelper::LogLevelError);
        return VersionProtocolError;
    }
    switch (version.result)
    {
        case login::VersionParse::Parsed:
            GetConnectParam()->partnerVersionMajor = version.major;
            GetConnectParam()->partnerVersionMinor = version.minor;
            return VersionNegotiated;
        case login::VersionParse::OldPartner:
        {
            klhelper::Log(L"Connect to Kolmarinth 2 failed!", klhelper::LogLevelError);
            const auto box = klshared::CIPCMessageBox::Create(
                L"IDS_CONNECT_TO_OLD_KOLMARINTH_CAPTION", L"IDS_CONNECT_TO_OLDER_KOLMARINTH",
                klshared::IMessageBox::MBBtnOK, 0, 0, 0, 0, klshared::IMessageBox::kNoAnswer);
            box->ShowModal();
            return VersionIncompatible;
        }
        default:
            klhelper::Log(klhelper::LogFormat(L"CLoginClient::NegotiateVersionClient negotiation "
                                              L"of protocol version failed, server version "
                                              L"string = %1%") %
                              std::wstring(version.text.begin(), version.text.end()),
                          klhelper::LogLevelError);
            return VersionProtocolError;
    }
}

bool CLoginClient::ExchangeSessionInformation()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::shared_ptr<klshared::CGeneralSocket> socket = GetSocket();
    klhelper::BCommand request =
        loginclient::BuildSessionInfoRequest(*param, *m_settings, socket->GetSessionFlag());
    std::shared_ptr<klhelper::BCommand> answer;
    if (!socket->Send(request, loginclient::kSessionInfoChannelFlags, kNetworkSideMask, nullptr,
                      0) ||
        !ReceiveFromPartner(answer) ||
        answer->GetCommandType() != login::KLCmdInfoBeforeAuthentication)
    {
        PostUnlessStopped(klshared::StatusMessageError,
                          BrokenOffStatus("IDS_STATUS_AUTHENTICATIONFAILED"));
        klhelper::Log(L"CLoginClient::runClient(): Read failed", klhelper::LogLevelInfo);
        return false;
    }
    loginclient::ApplySessionInfoAnswer(*answer, *param);
    return true;
}

namespace
{
// Tells the network side what kind of session this login builds.
void MarkSessionValues(klshared::CGeneralSocket& socket, const CConnectParam& param)
{
    socket.SetSessionValue(32, param.connectionMode);
    if (param.outgoing.smartAccess.value != 0)
    {
        socket.SetSessionValue(36, 1);
    }
    if (param.outgoing.windowHandle != 0)
    {
        socket.SetSessionValue(37, 1);
    }
    if (param.testConnection)
    {
        socket.SetSessionValue(59, 1);
    }
    if (param.connectionStartType == 6)
    {
        socket.SetSessionValue(91, 1);
    }
}

// True (after telling the user) when a VPN connection goes to a partner older
// than 3.5, which cannot carry one.
bool RejectsVpnToOldPartner(const CConnectParam& param)
{
    if (param.connectionMode != 6 ||
        !(param.partnerVersionMajor < 3 ||
          (param.partnerVersionMajor == 3 && param.partnerVersionMinor < 5)))
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"Partner has too old Client Version (%1%.%2%) for "
                                      L"VPN connection. Aborting") %
                      param.partnerVersionMajor % param.partnerVersionMinor,
                  klhelper::LogLevelError);
    klshared::PostStatusError("IDS_STATUS_INCOMPATIBLE_VPN", L"", L"");
    return true;
}

// The partner refused to restart elevated: the session it would have restored
// is forgotten.
void ForgetSessionToRestore(klhelper::ISettings& settings)
{
    for (const wchar_t* key :
         {L"Restore_Session_Notify_ID", L"Restore_Session_Do_Notify", L"Restore_Session_Token"})
    {
        if (settings.IsPropertyRegistered(key))
        {
            settings.SetProperty(key, 0, false, klhelper::ChangedByLogic);
        }
    }
    if (settings.IsPropertyRegistered(L"Restore_Session_Token_Time"))
    {
        settings.SetProperty(L"Restore_Session_Token_Time", std::wstring(), false,
                             klhelper::ChangedByLogic);
    }
}
}  // namespace

void CLoginClient::HandOverToMeetingSession()
{
    SetHandedOver();
    SignalStart(kMeetingSessionStarted);
}

bool CLoginClient::WaitForMeetingStart(const std::shared_ptr<klclientbase::CGUIStateBeacon>& beacon)
{
    const std::int32_t started = LoginEvent().Wait();
    if (started != 1 && started != kMeetingSessionStarted)
    {
        return false;
    }
    if (beacon)
    {
        beacon->SetActive(false);
    }
    // A session the network side started has nothing left to log in.
    return started == 1;
}

bool CLoginClient::NegotiateVersionOrReport()
{
    const int version = NegotiateVersionClient();
    if (version == VersionNegotiated)
    {
        return true;
    }
    PostUnlessStopped(klshared::StatusMessageError,
                      version == VersionIncompatible
                          ? "IDS_STATUS_INCOMPATIBLE"
                          : BrokenOffStatus("IDS_CONNECT_PROTOCOL_ERROR"));
    return false;
}

const char* CLoginClient::BrokenOffStatus(const char* otherwise) const
{
    // The partner's machine ended the session while its login ran: nothing
    // there could take it (no desktop process could start, or the one that
    // ran the login went away). Its own window says why; a wrong password
    // or a broken negotiation would tell this user something false.
    const std::uint32_t reason = GetSocket()->GetPartnerEndReason();
    return reason == klhelper::sessionend::kReasonNotTaken ||
                   reason == klhelper::sessionend::kReasonProcessGone
               ? "IDS_PARTNER_SESSION_NOT_TAKEN"
               : otherwise;
}

bool CLoginClient::PauseBeforeElevatedRetry()
{
    klshared::PostStatusProgress("IDS_RESTART_ELEVATED", L"", L"");
    RetryTiming timing;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        timing = m_state->timing;
    }
    m_lastFailedAttemptMs = timing.nowMs();
    return timing.sleep(kRetryPause);
}

void CLoginClient::EndRefusedLogin(int outcome)
{
    if (outcome == AuthFailed && !IsStopped())
    {
        klshared::PostStatusError(BrokenOffStatus("IDS_STATUS_AUTHENTICATIONFAILED"), L"", L"");
        klhelper::Log(L"CLoginClient::runClient(): AuthenticateClient failed",
                      klhelper::LogLevelInfo);
    }
    auto props = std::make_shared<klshared::CEventProperties>();
    props->SetInt(1000, static_cast<std::int32_t>(GetSocket()->GetSocketID()));
    RaiseEvent(klshared::EVENT_SESSION_TERMINATE, props);
}

void CLoginClient::runClient(const std::shared_ptr<klclientbase::CGUIStateBeacon>& beacon)
{
    klhelper::LogThreadName(L"LoginClientConnect");
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    if (!m_settings)
    {
        klhelper::Log(L"CLoginClient::runClient: no settings", klhelper::LogLevelError);
        return;
    }
    bool retryMode = false;
    for (;;)
    {
        if (!WaitOnline() || param->partnerIDText.empty() || !ConnectToNetworkSide(retryMode))
        {
            return;
        }
        const std::uint32_t instantFlags = param->outgoing.instantSupportFlags;
        if ((instantFlags & klshared::InstantSupportShowWaitingRoom) != 0 &&
            param->connectionMode != 5)
        {
            StartWaitingRoomTimer(param->outgoing.waitingRoomText);
        }
        if ((instantFlags & klshared::InstantSupportWithoutLogin) != 0)
        {
            // A request without login: nothing more to do until stopped.
            SetHandedOver();
            m_endEvent.Wait();
            return;
        }
        if (IsStopped())
        {
            return;
        }
        MarkSessionValues(*GetSocket(), *param);
        if (param->connectionMode == 9 && !WaitForMeetingStart(beacon))
        {
            return;
        }
        if (!NegotiateVersionOrReport())
        {
            return;
        }
        if (param->partnerVersionMajor >= login::info::kFirstMajorWithInfo &&
            !ExchangeSessionInformation())
        {
            return;
        }
        if (RejectsVpnToOldPartner(*param) || IsStopped())
        {
            return;
        }
        const int outcome = AuthenticateClient();
        switch (outcome)
        {
            case AuthAuthenticated:
                FinishLogin();
                return;
            case AuthPartnerRestartsElevated:
                if (!PauseBeforeElevatedRetry())
                {
                    return;
                }
                retryMode = true;
                continue;
            case AuthElevationRefused:
                ForgetSessionToRestore(*m_settings);
                klshared::PostStatusError("IDS_UAC_DENIED_AT_RESTART", L"", L"");
                return;
            case AuthEndSilently:
                return;
            case AuthFailed:
            case AuthRejected:
            default:
                EndRefusedLogin(outcome);
                return;
        }
    }
}

void CLoginClient::FinishLogin()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::shared_ptr<klshared::CGeneralSocket> socket = GetSocket();
    if (param->outgoing.partnerAsksRecordingConfirmation)
    {
        const auto box = klshared::CIPCMessageBox::Create(
            L"IDS_CONFIRMATION", L"IDS_LOGIN_CONFIRM_AUTOSESSIONRECORDING",
            klshared::IMessageBox::MBBtnAllow, klshared::IMessageBox::MBBtnDeny, 0, 0, 0,
            klshared::IMessageBox::kNoAnswer);
        if (box->ShowModal() != 0)
        {
            klhelper::Log(
                L"LoginClient::run: User denied automatic session recording, session "
                L"will be terminated",
                klhelper::LogLevelInfo);
            return;
        }
    }
    klshared::PostStatusInfo("IDS_STATUS_AUTHENTICATED", L"", L"");
    klhelper::BCommand complete = loginclient::BuildLoginComplete(param->connectionMode);
    SendToPartner(complete);
    ClientSessionHistory::RecordConnection(*param);
    if (param->connectionMode == 1 && param->outgoing.instantSupportFlags == 0)
    {
        auto props = std::make_shared<klshared::CEventProperties>();
        props->SetInt(1000, static_cast<std::int32_t>(param->sessionID));
        props->SetInt(1013, static_cast<std::int32_t>(param->connectionMode));
        props->SetInt(1014, 3);
        props->SetInt(1048, static_cast<std::int32_t>(param->connectionStartType));
        RaiseEvent(klshared::EVENT_LOGIN_SUCCEEDED, props);
    }
    if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
    {
        if (param->connectionMode != 9)
        {
            endpoint->SendCommand(
                loginclient::BuildConnectionReport(*param, socket->GetSocketID(), std::wstring()),
                klshared::ISettingsIpcEndpoint::kServiceProcessType);
            const auto account = ClientSessionHistory::GetSignedInAccount();
            const std::uint32_t accountID = account ? account->accountID : 0;
            const std::uint32_t accountValue = account ? account->accountValue : 0;
            if (loginclient::SendsAccountConnectionReport(*param, account.has_value(), accountID,
                                                          accountValue))
            {
                endpoint->SendCommand(loginclient::BuildAccountConnectionReport(
                                          *param, socket->GetSocketID(), accountID, accountValue,
                                          klhelper::GetCurrentUserName()),
                                      klshared::ISettingsIpcEndpoint::kServiceProcessType);
            }
        }
        if (!param->outgoing.sendFile)
        {
            endpoint->SendCommand(loginclient::BuildMainWindowNotice(),
                                  klshared::ISettingsIpcEndpoint::kInterfaceProcessType);
        }
    }
    SetHandedOver();
    if (param->connectionMode != 9)
    {
        if (const std::shared_ptr<SessionManagerClient> manager = m_manager.lock())
        {
            const auto pseudo = std::dynamic_pointer_cast<klshared::CPseudoSocket>(socket);
            manager->CreateClientSession(pseudo, param, false);
        }
    }
}

}  // namespace klgui

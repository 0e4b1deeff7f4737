// The run of the login server: information exchange, connection mode and
// hand-over.
#include <ctime>

#include "app/text/TranslateStringID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/account/LoginToken.h"
#include "network/securenetwork/meeting/MeetingAuthenticationCommands.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLoginServer.h"
#include "session/login/LoginCommands.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
namespace
{
constexpr std::int32_t kLoginServerPhase = 6;
constexpr std::uint32_t kOldMajorVersion = 9;

bool RunReadBool(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) && settings.GetBool(key);
}

int RunReadInt(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetInt(key) : 0;
}

bool InterfaceConnected()
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    return endpoint &&
           (endpoint->GetConnectedPeerTypes() & ISettingsIpcEndpoint::kInterfaceProcessType) != 0;
}

// "YYYYMMDDTHHMMSS" as UTC seconds since the epoch.
bool ParseRestoreTokenTime(const std::wstring& text, std::int64_t& seconds)
{
    if (text.size() != 15 || text[8] != L'T')
    {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        if (index != 8 && (text[index] < L'0' || text[index] > L'9'))
        {
            return false;
        }
    }
    const auto number = [&](std::size_t from, std::size_t count)
    { return std::stoi(text.substr(from, count)); };
    std::tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(4, 2) - 1;
    parts.tm_mday = number(6, 2);
    parts.tm_hour = number(9, 2);
    parts.tm_min = number(11, 2);
    parts.tm_sec = number(13, 2);
    if (parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 59)
    {
        return false;
    }
    seconds = static_cast<std::int64_t>(timegm(&parts));
    return true;
}
}  // namespace

void CLoginServer::SendLoginStateNotice(std::uint32_t state)
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!InterfaceConnected())
    {
        return;
    }
    namespace mainwindow = klhelper::ipccontrol::mainwindow;
    klhelper::BCommand notice(klhelper::ipclink::Control_MainWindowCreated,
                              klhelper::ipclink::ClassControl, nullptr);
    notice.AddParamUInt(mainwindow::kRequest, state);
    notice.AddParamUInt(mainwindow::kAnswerMask, endpoint->GetOwnProcessType());
    endpoint->SendCommand(notice, ISettingsIpcEndpoint::kInterfaceProcessType);
}

std::optional<klhelper::BCommand> CLoginServer::Ask(const klhelper::BCommand& question,
                                                    std::uint32_t mask,
                                                    std::uint32_t timeoutSeconds)
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!endpoint || IsStopped())
    {
        return std::nullopt;
    }
    {
        std::lock_guard<std::mutex> lock(m_responseMutex);
        m_response.reset();
    }
    m_responseEvent.Reset();
    const std::weak_ptr<CLogin> weak = weak_from_this();
    endpoint->SendCommandWithResponse(
        question, mask,
        [weak](const klhelper::BCommand& answer, ISettingsIpcEndpoint::ResponseResult result)
        {
            const auto self = std::static_pointer_cast<CLoginServer>(weak.lock());
            if (!self)
            {
                return;
            }
            if (result == ISettingsIpcEndpoint::ResponseAnswered)
            {
                {
                    std::lock_guard<std::mutex> lock(self->m_responseMutex);
                    self->m_response = answer;
                }
                self->m_responseEvent.Set(1, true);
            }
            else
            {
                self->m_responseEvent.Set(kStopValue, true);
            }
        },
        timeoutSeconds);
    if (m_responseEvent.Wait() != 1)
    {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_responseMutex);
    return std::exchange(m_response, std::nullopt);
}

void CLoginServer::runServer()
{
    klhelper::ISettings& settings = *m_settings;
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const bool acceptIncoming = RunReadBool(settings, L"Security_AcceptIncoming");
    CGUIStateBeaconCommon beacon(kLoginServerPhase, 0, false);
    if (acceptIncoming)
    {
        beacon.SetActive(true);
        SendLoginStateNotice(1);
    }
    const int version = NegotiateVersionServer();
    if (version != VersionNegotiated)
    {
        if (acceptIncoming)
        {
            PostStatusError(version == VersionProtocolError ? "IDS_CONNECT_PROTOCOL_ERROR"
                                                            : "IDS_STATUS_INCOMPATIBLE",
                            L"", L"");
        }
        return;
    }
    if (param->partnerVersionMajor >= login::info::kFirstMajorWithInfo && !ExchangeInformation())
    {
        return;
    }
    const std::shared_ptr<CGeneralSocket> socket = GetSocket();
    if (param->partnerVersionMajor <= static_cast<std::int32_t>(kOldMajorVersion) &&
        param->connectionMode != 9)
    {
        param->oldPartnerVersion = true;
        socket->SetSessionValue(63, 1);
    }
    if (const auto pseudo = std::dynamic_pointer_cast<CPseudoSocket>(socket))
    {
        pseudo->SetName(std::to_wstring(param->partnerID));
    }
    if (!CheckIfConnectionIsAllowed())
    {
        return;
    }
    const klauthentication::AuthenticationStepResult result = AuthenticateServer();
    if (result != klauthentication::Authenticated)
    {
        SendLoginStateNotice(6);
        if (acceptIncoming && result == klauthentication::Failed)
        {
            PostStatusError("IDS_STATUS_AUTHENTICATIONFAILED", L"", L"");
        }
        klhelper::Log(L"Login: AuthenticateServer failed", klhelper::LogLevelInfo);
        return;
    }
    if (!ReadConnectionMode())
    {
        return;
    }
    if (param->oldPartnerVersion && param->connectionMode != 10)
    {
        ShowPartnerVersionIsOld();
        if (param->connectionMode != 1)
        {
            return;
        }
    }
    if (param->connectionMode == 5 && !InterfaceConnected())
    {
        return;
    }
    HandOver();
}

bool CLoginServer::ExchangeInformation()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    SendOwnInformation();
    std::shared_ptr<klhelper::BCommand> partner;
    if (!ReceiveFromPartner(partner) ||
        partner->GetCommandType() != login::KLCmdInfoBeforeAuthentication)
    {
        PostStatusError("IDS_STATUS_AUTHENTICATIONFAILED", L"", L"");
        klhelper::Log(L"Login.run: Read failed", klhelper::LogLevelInfo);
        return false;
    }
    ReadPartnerInformation(*partner);
    if (param->partnerID == 0)
    {
        klhelper::Log(L"CLogin::runServer(): Partner Kolmarinth ID == 0",
                      klhelper::LogLevelWarning);
    }
    AcceptRestoreToken();
    if (param->incoming.videoChat && !partner->GetParamBool(login::info::kVideoChatCapable).second)
    {
        m_videoChatRefused = true;
    }
    return true;
}

void CLoginServer::SendOwnInformation()
{
    klhelper::ISettings& settings = *m_settings;
    const IncomingLoginValues& in = GetConnectParam()->incoming;
    klhelper::BCommand info = CreateInfoBeforeAuthenticationCommand(settings);
    info.AddParam(login::info::kLanguage, TranslateStringID(L"IDS_LNG"));
    info.AddParamUInt(login::info::kClientId,
                      static_cast<std::uint32_t>(RunReadInt(settings, L"ClientIdOfSession")));
    login::AddBool(info, login::info::kVideoChatCapable, true);
    login::AddBool(info, login::info::kServerMark, true);
    info.AddParamUInt(login::info::kPlatformCode, 2);
    info.AddParamUInt(login::info::kPlatformNumber, 4096);
    info.AddParamUInt(login::info::kValue12, in.startValue16);
    login::AddBool(info, login::info::kVideoChat, in.videoChat);
    SendToPartner(info);
}

void CLoginServer::ReadPartnerInformation(const klhelper::BCommand& partner)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    param->partnerValue9 = partner.GetParamBool(login::info::kFlag9).second ? 1 : 0;
    param->partnerValue11 = partner.GetParamUInt(login::info::kFlagSet).second;
    const auto mode = partner.GetParamUInt(login::info::kMode);
    if (mode.first != 0)
    {
        std::uint32_t value = mode.second;
        if (value == 1 && partner.GetParamBool(login::info::kSendsFile).second)
        {
            value = 10;
            param->SetModeChangedFlag(true);
        }
        param->SetConnectionMode(value);
    }
    const auto name = partner.GetParamString(login::info::kPartnerName);
    if (name.first != 0)
    {
        param->partnerName = name.second;
    }
    m_partnerAccountID = partner.GetParamUInt(login::info::kAccountId).second;
    m_confirmationValue = partner.GetParamUInt(login::info::kConfirmationValue).second;
    if (partner.HasParam(login::info::kTokenSignature) &&
        partner.HasParam(login::info::kLoginToken))
    {
        m_partnerToken = std::make_shared<klencrypt::LoginToken>(
            partner.GetParamByteArray(login::info::kLoginToken),
            partner.GetParamByteArray(login::info::kTokenSignature));
        param->loginTokenValue = m_partnerToken->GetAccountID();
    }
    const auto narrow = partner.GetParamStringA(login::info::kNarrowText);
    if (narrow.first != 0)
    {
        param->partnerNarrowText = narrow.second;
    }
    const auto userName = partner.GetParamString(login::info::kUserName);
    if (userName.first != 0)
    {
        param->partnerText4 = userName.second;
    }
    const auto value12 = partner.GetParamUInt(login::info::kValue12);
    if (value12.first != 0)
    {
        param->partnerValue12 = value12.second;
    }
    const auto value15 = partner.GetParamUInt(login::info::kPlatformCode);
    if (value15.first != 0)
    {
        param->partnerValue15 = value15.second;
    }
    const auto value16 = partner.GetParamUInt(login::info::kPlatformNumber);
    if (value16.first != 0)
    {
        param->partnerValue16 = value16.second;
    }
    GetSocket()->SetSessionFlag(partner.GetParamBool(login::info::kSessionFlag).second);
    param->incoming.partnerValue23 = partner.GetParamUINT64(login::info::kValue23).second;
}

void CLoginServer::ShowPartnerVersionIsOld()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    std::wstring text = TranslateStringID(L"IDS_LOGIN_PARTNER_OLD_VERSION_TEXT");
    for (const std::int32_t number : {param->partnerVersionMajor, param->partnerVersionMinor})
    {
        const std::size_t at = text.find(L"%");
        if (at != std::wstring::npos && at + 2 < text.size() && text[at + 2] == L'%')
        {
            text.replace(at, 3, std::to_wstring(number));
        }
    }
    const auto box =
        CIPCMessageBox::Create(L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION", L"", IMessageBox::MBBtnOK, 0,
                               0, 0, 0, IMessageBox::kNoAnswer);
    box->SetMessage(text);
    box->Show();
    PostStatusError("IDS_STATUS_INCOMPATIBLE", L"", L"");
}

void CLoginServer::AcceptRestoreToken()
{
    klhelper::ISettings& settings = *m_settings;
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    if (param->connectionMode != 1 ||
        param->partnerID !=
            static_cast<std::uint32_t>(RunReadInt(settings, L"Restore_Session_Notify_ID")))
    {
        return;
    }
    const auto token = static_cast<std::uint32_t>(RunReadInt(settings, L"Restore_Session_Token"));
    if (token != 0)
    {
        const std::wstring text = settings.IsPropertyRegistered(L"Restore_Session_Token_Time")
                                      ? settings.GetString(L"Restore_Session_Token_Time")
                                      : std::wstring();
        std::int64_t issued = 0;
        if (!ParseRestoreTokenTime(text, issued))
        {
            klhelper::Log(klhelper::LogFormat(L"CLogin::runServer: Invalid token time: %1%") % text,
                          klhelper::LogLevelInfo);
        }
        else
        {
            const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
            if (issued >= now - 3600 && issued <= now)
            {
                param->incoming.restoreTokenAccepted = true;
                param->incoming.restoreToken = token;
            }
        }
    }
    // Used once, whatever the outcome.
    for (const wchar_t* key : {L"Restore_Session_Notify_ID", L"Restore_Session_Token"})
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

bool CLoginServer::ReadConnectionMode()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    for (;;)
    {
        std::shared_ptr<klhelper::BCommand> command;
        if (!ReceiveFromPartner(command))
        {
            PostStatusError("IDS_STATUS_AUTHENTICATIONFAILED", L"", L"");
            klhelper::Log(L"Login.run: Read failed", klhelper::LogLevelInfo);
            return false;
        }
        if (command->GetCommandType() != login::KLCmdConnectionMode)
        {
            klhelper::Log(klhelper::LogFormat(L"expected KLCmdConnectionMode, received %1%") %
                              static_cast<int>(command->GetCommandType()),
                          klhelper::LogLevelError);
            continue;
        }
        const auto mode = command->GetParamUInt(login::mode::kMode);
        if (mode.first == 0)
        {
            klhelper::Log(L"KLCmdConnectionMode: KLCmdConnectionMode_Mode missing",
                          klhelper::LogLevelError);
            continue;
        }
        param->SetConnectionMode(mode.second);
        klhelper::Log(klhelper::LogFormat(L"CLogin::run(): ConnectionMode == %1%") % mode.second,
                      klhelper::LogLevelInfo);
        if (mode.second == 1)
        {
            param->incoming.remoteControlMarker = 1;
        }
        return true;
    }
}

void CLoginServer::HandOver()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    SetHandedOver();
    namespace meetingresult = klnetwork::meetingauth::result;
    klhelper::BCommand result(meetingresult::kType, klnetwork::meetingauth::kClass, nullptr);
    result.AddParamUInt(klhelper::ipclink::ParamSessionId, GetSocket()->GetSocketID());
    result.AddParamUInt(meetingresult::kParamResult, 3);
    result.AddParamUInt(meetingresult::kParamConnectionMode, param->incoming.startValue11);
    result.AddParamUInt(meetingresult::kParamTimeLimit, param->incoming.startValue12);
    result.AddParamUInt(meetingresult::kParamAccessFlags, 25);
    if (param->partnerID == 777)
    {
        result.AddParam(meetingresult::kParamInterfaceKey,
                        MeetingHandOverKey(param->meetingPassword, param->incoming.meetingNumber));
    }
    if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
    {
        endpoint->SendCommand(result, ISettingsIpcEndpoint::kServiceProcessType);
    }
}

}  // namespace klshared

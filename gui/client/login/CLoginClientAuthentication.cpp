// The authentication step of the connecting side's login.
#include <mutex>

#include "app/mainwindow/TrayNotification.h"
#include "app/text/TranslateStringID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/client/login/CLoginClient.h"
#include "gui/client/login/ConnectErrors.h"
#include "gui/client/login/LoginClientCommands.h"
#include "gui/client/login/PasswordCache.h"
#include "gui/client/login/PasswordPrompt.h"
#include "session/authentication/CAuthenticationSRP_Active.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CGeneralSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{
using klshared::CConnectParam;
namespace login = klshared::login;

// Phase code of the beacon while the connecting side authenticates.
constexpr std::int32_t kAuthenticatingPhase = 8;

// How long the notice of a rejected quick access stays.
constexpr std::uint32_t kSmartAccessNoticeMs = 20000;

bool CachePasswords(klhelper::ISettings& settings)
{
    return settings.IsPropertyRegistered(L"CachePasswords") && settings.GetBool(L"CachePasswords");
}

// What the challenge says about the previous attempt and the allowed logons,
// noted in the prompt's record.
void ReadChallengeHints(const klhelper::BCommand& challenge, CConnectParam& param,
                        PasswordDialogStatus& record)
{
    if (challenge.GetParamUInt(login::auth::kAttemptsLeft).first != 0)
    {
        record.wrongPassword = true;
        param.password.clear();
        const std::uint32_t kind = challenge.GetParamUInt(login::auth::kLastFailure).second;
        record.promptText = kind == 2   ? L"IDS_AUTH_RETRY_DYN_OR_FIXED_PWD"
                            : kind == 1 ? L"IDS_AUTH_RETRY_PRES_PWD"
                                        : L"IDS_AUTH_RETRY";
    }
    const auto level = challenge.GetParamUInt(login::auth::kAuthenticationLevel);
    if (level.first != 0 && (level.second & 1) == 0)
    {
        record.osLogonAllowed = true;
        record.osLogonSelected = true;
        record.choice = false;
    }
    record.partnerFlag = challenge.GetParamBool(login::auth::kPasswordFlag).second;
}

// The server checks these two against the challenge and the secret as
// UTF-16LE text: the restore token's decimal text, the one-time password.
void AddRestoreResponses(klhelper::BCommand& answer, const klhelper::ByteArrayTuple& challenge,
                         CConnectParam& param, klhelper::ISettings& settings)
{
    if (param.outgoing.restoreMark)
    {
        // The token is the partner's: a restored session carries the one
        // its announcement named; otherwise the stored one.
        std::uint32_t token = param.outgoing.restoreValue;
        if (token == 0 && settings.IsPropertyRegistered(L"Restore_Session_Token"))
        {
            token = static_cast<std::uint32_t>(settings.GetInt(L"Restore_Session_Token"));
        }
        answer.AddParam(login::auth::kRestoreResponse,
                        loginclient::ChallengeDigest(challenge, std::to_wstring(token)));
        param.outgoing.restoreMark = false;
    }
    if (!param.outgoing.restoreText.empty())
    {
        answer.AddParam(login::auth::kOneTimeResponse,
                        loginclient::ChallengeDigest(challenge, param.outgoing.restoreText));
        param.outgoing.restoreText.clear();
    }
}

// The message box of a rejection the partner's access control decided.
void ShowAccessRejectedBox(bool smartAccess)
{
    const auto box = klshared::CIPCMessageBox::Create(
        smartAccess ? L"IDS_BUDDY_PRESENTATION_QUICK" : L"IDS_BUDDY_REMOTE_CONTROL_QUICK",
        smartAccess ? L"IDS_QUICK_ACCESS_REJECTED" : L"IDS_STATUS_AUTHENTICATION_NOINCOMMING",
        klshared::IMessageBox::MBBtnOK, 0, 0, 0, 0, klshared::IMessageBox::kNoAnswer);
    box->Show();
}
}  // namespace

bool CLoginClient::ShowPartnerMessage(const klhelper::BCommand& command)
{
    if (command.GetCommandType() != login::KLCmdShowMessage)
    {
        klhelper::Log(
            L"CLoginClient::AuthenticateClientShowMessageBox: Command is not of type "
            L"KLCmdShowMessage",
            klhelper::LogLevelError);
        return false;
    }
    const std::uint32_t number = command.GetParamUInt(login::message::kKind).second;
    const connecterrors::PartnerMessage message = connecterrors::PartnerMessageOf(number);
    const auto box = klshared::CIPCMessageBox::Create(
        L"IDS_PARTNER_MESSAGE_CAPTION", message.textId, klshared::IMessageBox::MBBtnOK, 0, 0, 0, 0,
        klshared::IMessageBox::kNoAnswer);
    if (message.textId.empty())
    {
        const std::wstring text = command.GetParamString(login::message::kText).second;
        if (text.empty())
        {
            klhelper::Log(
                L"CLoginClient::AuthenticateClientShowMessageBox: couldn't show "
                L"messagebox, no messagetext provided",
                klhelper::LogLevelError);
            return true;
        }
        box->SetMessage(text);
    }
    box->Show();
    if (!message.statusId.empty())
    {
        klshared::PostStatusError(message.statusId, L"", L"");
    }
    return true;
}

int CLoginClient::AuthenticateInstantSupport()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    SetAuthenticationMethod(std::make_unique<klauthentication::CAuthenticationSRP_Active>(
        param->password, std::to_wstring(param->supportSession.GetNumber())));
    const int result = RunAuthenticationMethod(
        [this](const std::shared_ptr<klhelper::BCommand>& in)
        { return login::IsLoginCommand(*in, login::KLCmdShowMessage) && ShowPartnerMessage(*in); });
    SetAuthenticationMethod(nullptr);
    return result;
}

std::shared_ptr<PasswordDialogStatus> CLoginClient::PreparePasswordRecord()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::wstring& filePassword = param->outgoing.connectionFilePassword;
    std::shared_ptr<PasswordDialogStatus> record;
    if (filePassword.empty() && param->password.empty() && CachePasswords(*m_settings))
    {
        record = PasswordCache::Find(param->partnerIDText);
        if (record)
        {
            record->SetAccessControl(param->accessControl);
            record->connectionMode = param->connectionMode;
        }
    }
    if (!record)
    {
        record = std::make_shared<PasswordDialogStatus>();
        record->connectionMode = param->connectionMode;
        record->SetAccessControl(param->accessControl);
        record->password = filePassword.empty() ? param->password : filePassword;
        record->choice = true;
    }
    record->promptText.clear();
    record->wrongPassword = false;
    record->emptyPasswordText = TranslateStringID(L"IDS_EMPTYPASSWORD");
    if (param->testConnection)
    {
        record->password.clear();
    }
    record->partnerText = GetPartnerVersionText();
    // What the record holds is what the login proves from now on.
    if (filePassword.empty())
    {
        param->password = record->password;
    }
    return record;
}

void CLoginClient::RememberPassword(const std::shared_ptr<PasswordDialogStatus>& record)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::uint32_t start = param->connectionStartType;
    if (CachePasswords(*m_settings) && param->outgoing.controlID.empty() &&
        (start == 1 || start == 2 || start == 7))
    {
        record->password = param->password;
        PasswordCache::Store(param->partnerIDText, record);
    }
}

bool CLoginClient::AskForMissingPassword(PasswordDialogStatus& record)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    // A connection file or a meeting brings its own secret; a password the
    // user entered already for this challenge is taken as it is.
    if (!param->password.empty() || !param->outgoing.connectionFilePassword.empty() ||
        param->connectionMode == 9 || param->outgoing.passwordEntered ||
        !PasswordPrompt::IsInstalled())
    {
        return true;
    }
    // The prompt also goes once the session has ended (the partner's side
    // ended it, or the link broke): no answer could reach the partner, and
    // the login says why it ended instead of waiting for the user.
    const std::shared_ptr<klshared::CGeneralSocket> socket = GetSocket();
    if (!PasswordPrompt::Ask(record, [this, socket] { return IsStopped() || socket->IsClosed(); }))
    {
        if (socket->IsClosed() && !IsStopped())
        {
            klhelper::Log(L"Login.AuthenticateClient: the session ended during the password prompt",
                          klhelper::LogLevelInfo);
            return false;
        }
        klhelper::Log(L"Login.AuthenticateClient: the user cancelled the password prompt",
                      klhelper::LogLevelInfo);
        m_passwordPromptCancelled = true;
        return false;
    }
    param->outgoing.passwordEntered = true;
    // What the user chose in the prompt is what the session allows.
    if (record.accessControl.GetProfile() != klclientbase::RCAccessControl::kUndefinedProfile)
    {
        param->accessControl = record.accessControl;
    }
    return true;
}

bool CLoginClient::AnswerChallenge(const klhelper::BCommand& challenge,
                                   PasswordDialogStatus& record)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    ReadChallengeHints(challenge, *param, record);
    if (!AskForMissingPassword(record))
    {
        return false;
    }
    if (param->outgoing.passwordEntered)
    {
        if (!record.osLogonSelected)
        {
            param->password = record.password;
        }
        param->outgoing.passwordEntered = false;
    }
    if (param->outgoing.nearbyRequest)
    {
        klhelper::Log(L"Login.AuthenticateClient: target did not support nearby access",
                      klhelper::LogLevelError);
        return false;
    }
    const klhelper::ByteArrayTuple bytes = challenge.GetParam(login::auth::kChallenge);
    klhelper::BCommand answer = login::CreateLoginCommand(login::KLCmdAuthenticate);
    const std::wstring& filePassword = param->outgoing.connectionFilePassword;
    if (!filePassword.empty())
    {
        answer.AddParamUInt(login::auth::kUsedType, loginclient::PasswordKindConnectionFile);
        answer.AddParam(login::auth::kControlPassword, filePassword);
        return SendToPartner(answer);
    }
    std::uint32_t kind = loginclient::PasswordKindNormal;
    std::wstring appended;
    if (param->connectionMode == 9)
    {
        if (param->meetingPassword.empty())
        {
            return false;
        }
        kind = loginclient::PasswordKindMeeting;
        appended = param->meetingPassword;
    }
    answer.AddParamUInt(login::auth::kUsedType, kind);
    answer.AddParam(login::auth::kPasswordResponse, loginclient::ChallengeDigest(bytes, appended));
    AddRestoreResponses(answer, bytes, *param, *m_settings);
    return SendToPartner(answer);
}

std::vector<std::shared_ptr<CLoginClient>> CLoginClient::OtherLoginsOfGroup() const
{
    std::vector<std::shared_ptr<CLoginClient>> others;
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    if (!param->accessKeyFlag)
    {
        return others;
    }
    for (const auto& login :
         klshared::LoginManager::GetInstance()->FindLoginsByKey(param->accessKey))
    {
        auto client = std::dynamic_pointer_cast<CLoginClient>(login);
        if (client && client.get() != this)
        {
            others.push_back(std::move(client));
        }
    }
    return others;
}

void CLoginClient::NotifySmartAccessRejected()
{
    // Every login of a group that is turned down gets this answer: only the
    // last one still running tells the user, and none once one of the group
    // got in. The test is the same in every mode, since this login itself
    // runs: it is the group's only login exactly when no other one runs.
    if (m_alreadyAsked || !OtherLoginsOfGroup().empty())
    {
        return;
    }
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    TrayNotification()
        .SetText(TranslateStringID(param->connectionMode == 1 ? L"IDS_QUICK_ACCESS_RC_REJECTED"
                                                              : L"IDS_QUICK_ACCESS_REJECTED"))
        .SetSecondaryText(param->partnerName)
        .SetTimeout(kSmartAccessNoticeMs)
        .SetFlagAndState()
        .Show();
}

void CLoginClient::MarkGroupAsAsked()
{
    if (!GetConnectParam()->accessKeyFlag || m_alreadyAsked.exchange(true))
    {
        return;
    }
    for (const std::shared_ptr<CLoginClient>& other : OtherLoginsOfGroup())
    {
        other->m_alreadyAsked = true;
    }
}

void CLoginClient::ReportRejection(const klhelper::BCommand& command, std::uint32_t reason)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const auto extra = command.GetParamUInt(login::auth::kBlockSecondsLeft);
    const connecterrors::Rejection rejection = connecterrors::RejectionOf(
        reason, extra.first != 0, extra.second, param->partnerIDText, param->connectionMode);
    if (!rejection.known)
    {
        return;
    }
    klshared::PostStatusError(rejection.statusId, rejection.statusArgument, L"");
    klhelper::Log(rejection.logLine, rejection.logLevel);
    if (rejection.effect == connecterrors::RejectionEffect::SmartAccessBox ||
        rejection.effect == connecterrors::RejectionEffect::AccessControlBox)
    {
        ShowAccessRejectedBox(rejection.effect == connecterrors::RejectionEffect::SmartAccessBox);
    }
    else if (rejection.effect == connecterrors::RejectionEffect::TrayNotification)
    {
        NotifySmartAccessRejected();
    }
}

void CLoginClient::RunPasswordProof(const klhelper::BCommand& command)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::wstring& password =
        param->connectionMode == 9 ? param->meetingPassword : param->password;
    SetAuthenticationMethod(std::make_unique<klauthentication::CAuthenticationSRP_Active>(
        password, command.GetParamString(login::auth::kSRPIdentifier).second));
    if (RunAuthenticationMethod(nullptr) != klauthentication::Authenticated)
    {
        // Without a password to prove, the partner would wait for our
        // values for ever: tell it the method ends here.
        klhelper::BCommand cancel = login::CreateLoginCommand(login::KLCmdAuthenticate);
        login::AddBool(cancel, login::auth::kCancel, true);
        SendToPartner(cancel);
    }
}

bool CLoginClient::AnswerAuthenticateCommand(const klhelper::BCommand& command,
                                             const std::shared_ptr<PasswordDialogStatus>& record,
                                             int& outcome)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    param->authenticationRejected = false;
    if (command.GetParamBool(login::auth::kRestartsElevated).second)
    {
        RememberPassword(record);
        outcome = command.GetParamBool(login::auth::kNoReconnect).second
                      ? AuthEndSilently
                      : AuthPartnerRestartsElevated;
        return true;
    }
    if (command.GetParamBool(login::auth::kElevationRefused).second)
    {
        outcome = AuthElevationRefused;
        return true;
    }
    const auto reason = command.GetParamUInt(login::auth::kRejectionReason);
    if (reason.first != 0)
    {
        param->authenticationRejected = true;
        ReportRejection(command, reason.second);
        outcome = AuthRejected;
        return true;
    }
    const auto result = command.GetParamUInt(login::auth::kResult);
    if (result.first != 0)
    {
        if (result.second != 0)
        {
            MarkGroupAsAsked();
            RememberPassword(record);
            outcome = AuthAuthenticated;
            return true;
        }
        klhelper::Log(L"Login.AuthenticateClient: not authenticated", klhelper::LogLevelInfo);
        // The partner blocks further tries after the last one it allows, and
        // says for how long beside the result.
        const auto blocked = command.GetParamUInt(login::auth::kBlockSecondsLeft);
        if (blocked.first != 0 && blocked.second != 0)
        {
            klshared::PostStatusError("IDS_STATUS_AUTHENTICATION_BLOCKED",
                                      std::to_wstring(blocked.second), L"");
        }
        else
        {
            klshared::PostStatusError("IDS_STATUS_AUTHENTICATIONREJECTED", L"", L"");
        }
        param->authenticationRejected = true;
        outcome = AuthRejected;
        return true;
    }
    if (command.GetParamBool(login::auth::kSRPFollows).second)
    {
        RunPasswordProof(command);
        return false;
    }
    if (command.GetParam(login::auth::kChallenge).Empty())
    {
        klhelper::Log(L"Login.AuthenticateClient: zero sized challenge parameter",
                      klhelper::LogLevelError);
        outcome = AuthFailed;
        return true;
    }
    if (!AnswerChallenge(command, *record))
    {
        if (m_passwordPromptCancelled)
        {
            klshared::PostStatusError("IDS_STATUS_AUTHENTICATIONCANCELED", L"", L"");
            outcome = AuthRejected;
            return true;
        }
        outcome = AuthFailed;
        return true;
    }
    return false;
}

int CLoginClient::AuthenticateClient()
{
    klhelper::Log(L"CLoginClient::AuthenticateClient()", klhelper::LogLevelInfo);
    const klshared::CGUIStateBeaconCommon beacon(kAuthenticatingPhase, 0, true);
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    if (param->outgoing.instantSupportFlags != 0 && !param->outgoing.restoreMark)
    {
        const int result = AuthenticateInstantSupport();
        if (result != klauthentication::Authenticated)
        {
            return result;
        }
    }
    const std::shared_ptr<PasswordDialogStatus> record = PreparePasswordRecord();
    for (;;)
    {
        SetAuthenticationMethod(nullptr);
        if (IsStopped())
        {
            klhelper::Log(L"Login.AuthenticateClient: terminated", klhelper::LogLevelInfo);
            return AuthFailed;
        }
        std::shared_ptr<klhelper::BCommand> command;
        if (!ReceiveFromPartner(command))
        {
            klhelper::Log(L"Login.AuthenticateClient: Read failed", klhelper::LogLevelInfo);
            return AuthFailed;
        }
        if (command->GetCommandType() == login::KLCmdShowMessage)
        {
            ShowPartnerMessage(*command);
            continue;
        }
        if (command->GetCommandType() != login::KLCmdAuthenticate)
        {
            klhelper::Log(
                klhelper::LogFormat(
                    L"Login.AuthenticateClient: expected KLCmdAuthenticate, received %1%") %
                    static_cast<int>(command->GetCommandType()),
                klhelper::LogLevelError);
            continue;
        }
        int outcome = AuthFailed;
        if (AnswerAuthenticateCommand(*command, record, outcome))
        {
            return outcome;
        }
    }
}

}  // namespace klgui

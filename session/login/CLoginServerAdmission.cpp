// The admission checks of the login server, before any password is asked.
#include <cstdio>

#include "app/text/TranslateStringID.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/account/LoginToken.h"
#include "network/ipc/terminal/HelperPrograms.h"
#include "session/channel/CGeneralSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/BlackWhiteListReadOnly.h"
#include "session/login/CLoginServer.h"
#include "session/login/DesktopRefusal.h"
#include "session/login/LoginCommands.h"
#include "settings/records/RCAccessControl.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
namespace
{
// Decides whether an incoming session may go on to authentication. CheckIfConnectionIsAllowed runs
// the checks one after another and stops at the first that refuses; the refusing check has by then
// told the partner the reason and posted a status here, so its caller only passes the verdict on.
// The checks read the same connection parameters, the settings and, for the lists, the partner's
// account token. Everything that can be decided from local data comes early, while the question to
// the interface process, which can wait for seconds, comes last and only if such a process is
// connected.
constexpr std::uint32_t kVisibilityTimeoutSeconds = 6;
constexpr std::uint32_t kAccountCheckTimeoutSeconds = 12;
// Compared with <=, so a partner of major version 9 still counts as old and one of 10 does not.
constexpr std::uint32_t kAdmissionOldMajor = 9;

// A key that is not registered reads as false. For the settings read this way here, a missing
// entry therefore means "not permitted".
bool AdmissionReadBool(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) && settings.GetBool(key);
}

bool AdmissionInterfaceConnected()
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    // The peer types are a bit mask, so other connected processes do not disturb the test. A
    // missing endpoint counts as no interface.
    return endpoint &&
           (endpoint->GetConnectedPeerTypes() & ISettingsIpcEndpoint::kInterfaceProcessType) != 0;
}
}  // namespace

// The level is used as a bit set: bit 1 admits the password methods and bit 4 the nearby method,
// so 5 admits both. An unregistered setting gives 0, which CheckIncomingAccepted turns into a
// refusal of every session.
std::uint32_t CLoginServer::AuthenticationLevel() const
{
    const wchar_t* key = L"Security\\Security_Limit_Authentication_Level";
    return m_settings->IsPropertyRegistered(key)
               ? static_cast<std::uint32_t>(m_settings->GetInt(key))
               : 0;
}

// Always returns false, so that a check can end with "return Refuse(...)". The text message, if
// there is one, goes out before the rejection, and the local status is posted even if sending
// fails, because the results of SendToPartner are not looked at.
bool CLoginServer::Refuse(std::uint32_t reason, std::uint32_t messageKind, const wchar_t* messageId,
                          const char* status)
{
    // With kind 0 the partner gets the bare reason. messageId is not touched then, which is why
    // callers may pass nullptr for it.
    if (messageKind != 0)
    {
        klhelper::BCommand message = login::CreateLoginCommand(login::KLCmdShowMessage);
        message.AddParamUInt(login::message::kKind, messageKind);
        message.AddParam(login::message::kText, TranslateStringID(messageId));
        SendToPartner(message);
    }
    klhelper::BCommand refusal = login::CreateLoginCommand(login::KLCmdAuthenticate);
    refusal.AddParamUInt(login::auth::kRejectionReason, reason);
    SendToPartner(refusal);
    PostStatusError(status, L"", L"");
    return false;
}

// For texts that are put together at run time and have no string ID of their own. The text is sent
// here first; Refuse then gets kind 0, so that it adds no second message and does not translate
// the null ID.
bool CLoginServer::RefuseWithText(std::uint32_t reason, const std::wstring& text,
                                  const char* status)
{
    klhelper::BCommand message = login::CreateLoginCommand(login::KLCmdShowMessage);
    message.AddParamUInt(login::message::kKind, login::MessageTextAsSent);
    message.AddParam(login::message::kText, text);
    SendToPartner(message);
    return Refuse(reason, 0, nullptr, status);
}

// Returns true when the session was refused, the opposite of the Check methods. Keep that in mind
// when moving it within the condition in CheckIfConnectionIsAllowed.
bool CLoginServer::RefuseWithoutHelperProgram()
{
    // Recorded by the interface's check at start; a process that runs no
    // such check (the desktop process) serves the session itself.
    const std::optional<klnetwork::MissingHelperProgram> missing =
        klnetwork::HelperProgramMissingAtStart();
    if (!missing)
    {
        return false;
    }
    // The partner learns that a program is missing here, not this
    // computer's files and folders.
    RefuseForReason(klnetwork::MissingHelperProgramText(*missing),
                    TranslateStringID(L"IDS_PARTNER_HELPER_PROGRAM_MISSING"));
    return true;
}

// Like RefuseWithoutHelperProgram it returns true for a refusal. An empty text from DesktopRefusal
// means that there is nothing against sharing.
bool CLoginServer::RefuseUnsharableDesktop()
{
    const std::wstring reason = DesktopRefusal();
    if (reason.empty())
    {
        return false;
    }
    // Here the partner gets the same text as the local log, whereas a missing helper program is
    // described to the partner in general words only.
    RefuseForReason(reason, reason);
    // The desktop process runs this login: after the rejection's own status,
    // which it replaces, the interface's main window says why.
    PostStatusError("IDS_STATUS_HELPERMISSING", reason, L"");
    return true;
}

// Keeps two texts apart: the reason goes to the log and to stderr on this machine, and partnerText
// is the only one that is sent.
void CLoginServer::RefuseForReason(const std::wstring& reason, const std::wstring& partnerText)
{
    const std::wstring line =
        (klhelper::LogFormat(L"Refused the incoming session of partner %1%: %2%") %
         GetConnectParam()->partnerID % reason)
            .Str();
    klhelper::Log(line, klhelper::LogLevelError);
    // The user at this machine sees it where the program was started.
    std::fputs((klhelper::WStringToUtf8(line) + "\n").c_str(), stderr);
    // stderr may have been given a buffer; the flush brings the line out now and not when the
    // process ends.
    std::fflush(stderr);
    // As a file transfer without an interface: nothing here can serve the
    // session, which the partner hears as reason 6 with the partner's text.
    RefuseWithText(login::RejectNotVisible, partnerText, "IDS_STATUS_AUTHENTICATIONREJECTED");
}

// Checks only a token that was presented; without one there is nothing to verify and the result is
// true. A token has to be valid and belong to the account the partner named: one for account 7
// fails if the partner claims account 8.
bool CLoginServer::ValidatePartnerBuddyLoginToken() const
{
    if (!m_partnerToken)
    {
        return true;
    }
    return m_partnerToken->IsValid() && m_partnerToken->GetAccountID() == m_partnerAccountID;
}

// Settles whether the partner's account is proven well enough to be compared with account entries
// in the lists. The account server is asked only if there is a token and the lists contain such
// entries, so other logins do not wait for it.
bool CLoginServer::CheckAccountForLists()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const BlackWhiteListReadOnly lists(m_settings);
    if (!m_partnerToken)
    {
        // An old meeting guest that names an account without proving it
        // cannot be checked against account entries.
        if (param->partnerVersionMajor <= static_cast<std::int32_t>(kAdmissionOldMajor) &&
            param->connectionMode == 9 && m_partnerAccountID != 0)
        {
            // One account entry is enough to refuse this guest, since the entry might concern the
            // account it names.
            return !lists.HasAccountEntries();
        }
        return true;
    }
    if (!lists.HasAccountEntries())
    {
        return true;
    }
    // The lists name accounts: the account server confirms the token's.
    namespace accountcheck = login::accountcheck;
    klhelper::BCommand question(accountcheck::kType, accountcheck::kClass, nullptr);
    question.AddParamUInt(accountcheck::kParamAccount, m_partnerToken->GetAccountID());
    question.AddParamUInt(accountcheck::kParamTokenValue, m_partnerToken->GetParameter10());
    question.AddParam(accountcheck::kParamToken, m_partnerToken->GetSerializedToken(), true);
    question.AddParam(accountcheck::kParamSignature, m_partnerToken->GetSignature(), true);
    // The question goes to the service process and waits at most 12 seconds. No answer has the
    // same effect as a negative one.
    const std::optional<klhelper::BCommand> answer =
        Ask(question, ISettingsIpcEndpoint::kServiceProcessType, kAccountCheckTimeoutSeconds);
    // The first members of the pairs are compared as well. Result 0 means confirmed, and without
    // the 4 beside it a parameter that is absent could be taken for that 0. A wrong type, a wrong
    // class or any other result refuses.
    return answer && answer->GetCommandType() == accountcheck::kType &&
           answer->GetParamUChar(klhelper::BCommand::kParamCommandClass) ==
               std::make_pair(1u, accountcheck::kClass) &&
           answer->GetParamUInt(accountcheck::kParamResult) == std::make_pair(4u, 0u);
}

// Entry point of the admission. True means that authentication may start; false means that the
// partner has already been rejected.
bool CLoginServer::CheckIfConnectionIsAllowed()
{
    klhelper::Log(L"CLogin::CheckIfConnectionIsAllowed()", klhelper::LogLevelInfo);
    const std::shared_ptr<CGeneralSocket> socket = GetSocket();
    // The || stops at the first refusal, so the partner gets one rejection and later checks cost
    // nothing. The last two calls return true when they refuse and so stand without a negation.
    if (!CheckPartnerCompatibility(socket) || !CheckIncomingAccepted() || !CheckPartnerLists() ||
        RefuseWithoutHelperProgram() || RefuseUnsharableDesktop())
    {
        return false;
    }
    // Without an interface process there is no window whose visibility could be asked for, and the
    // session is admitted. CheckPartnerCompatibility has already turned away the mode 5 sessions
    // that need the interface.
    if (!AdmissionInterfaceConnected())
    {
        return true;
    }
    return CheckInterfaceVisible(socket);
}

// Refuses sessions that this version cannot or may not serve, judged by connection mode and
// partner version. The order decides which reason the partner hears if several apply.
bool CLoginServer::CheckPartnerCompatibility(const std::shared_ptr<CGeneralSocket>& socket)
{
    klhelper::ISettings& settings = *m_settings;
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::uint32_t mode = param->connectionMode;
    if (param->GetModeChangedFlag())
    {
        const klclientbase::RCAccessControl incoming = klclientbase::RCAccessControlSettings::Load(
            klclientbase::RCAccessControlSettings::Server, &settings);
        // Only the access value 0 lets the session through; every other value refuses, including
        // those that might stand for something milder than a denial.
        if (incoming.getAccess(klclientbase::RCAccessControl::ShareFilesWithMe) != 0)
        {
            klhelper::Log(
                L"CLogin::CheckIfConnectionIsAllowed: ShareFilesWithMe not allowed - "
                L"incoming SendFile denied!",
                klhelper::LogLevelInfo);
            return Refuse(login::RejectFileSharing, login::MessageFileSendingDenied,
                          L"IDS_SENDFILE_INCOMING_DENIED", "IDS_STATUS_AUTHENTICATIONREJECTED");
        }
    }
    // Mode 10 is exempt unless the mode was changed. An old partner with major version 8 passes in
    // mode 10 with the flag clear, but is refused in mode 10 with the flag set and in every other
    // mode.
    if (param->oldPartnerVersion && param->partnerVersionMajor >= 5 &&
        (mode != 10 || param->GetModeChangedFlag()))
    {
        // Stored on the socket before the rejection is sent, so the value is in place by the time
        // the partner can react.
        socket->SetSessionValue(63, 1);
        klhelper::Log(klhelper::LogFormat(L"Login.CheckIfConnectionIsAllowed: Partners version of "
                                          L"Kolmarinth (%1%.%2%) cannot connect to this "
                                          L"Kolmarinth") %
                          param->partnerVersionMajor % param->partnerVersionMinor,
                      klhelper::LogLevelInfo);
        return Refuse(login::RejectIncompatible, login::MessageIncompatibleVersion,
                      L"IDS_PARTNER_NEW_MAJOR_VERSION", "IDS_STATUS_INCOMPATIBLE");
    }
    if (m_videoChatRefused)
    {
        klhelper::Log(
            L"Login.CheckIfConnectionIsAllowed: Incoming video chat was blocked due to "
            L"uncompatible client",
            klhelper::LogLevelInfo);
        return Refuse(login::RejectIncompatible, login::MessageVideoChatBlocked,
                      L"IDS_INCOMING_BLOCKED_VIDEOCHAT", "IDS_STATUS_AUTHENTICATIONFAILED");
    }
    // A mode 5 session needs a connected interface process. Partners with a major version below 5
    // are not stopped here.
    if (mode == 5 && !AdmissionInterfaceConnected() && param->partnerVersionMajor >= 5)
    {
        Refuse(login::RejectNotVisible, login::MessageNoInterfaceForFileTransfer,
               L"IDS_FT_NOGUIISRUNNING", "IDS_STATUS_AUTHENTICATIONREJECTED");
        klhelper::Log(L"Login: connection not allowed, kl not visible", klhelper::LogLevelInfo);
        return false;
    }
    return true;
}

// Applies the general switches of this machine: incoming sessions at all, hosting of meetings, and
// direct LAN connections. These refusals carry a reason but no message text.
bool CLoginServer::CheckIncomingAccepted()
{
    klhelper::ISettings& settings = *m_settings;
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::uint32_t mode = param->connectionMode;
    const std::uint32_t level = AuthenticationLevel();
    // Level 5 has both method bits set, so only a different level is worth a line in the log.
    if (level != 5)
    {
        klhelper::Log(
            L"Login.CheckIfConnectionIsAllowed: Security Access Level is " + std::to_wstring(level),
            klhelper::LogLevelInfo);
    }
    const wchar_t* hostKey = L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess";
    // An unregistered key leaves hosting permitted, unlike the switches read through
    // AdmissionReadBool. Every registered value other than 0 denies it.
    const bool meetingHostingDenied =
        settings.IsPropertyRegistered(hostKey) && settings.GetInt(hostKey) != 0;
    // Mode 9 ignores Security_AcceptIncoming and obeys the hosting setting instead, while level 0
    // refuses all modes. With the switch off, level 1 and hosting permitted, a mode 9 session
    // passes and a mode 1 session is refused.
    if ((!AdmissionReadBool(settings, L"Security_AcceptIncoming") && mode != 9) || level == 0 ||
        (mode == 9 && meetingHostingDenied))
    {
        Refuse(login::RejectNotAccepted, 0, nullptr, "IDS_STATUS_AUTHENTICATIONFAILED");
        klhelper::Log(L"Login.CheckIfConnectionIsAllowed: incoming connections denied",
                      klhelper::LogLevelInfo);
        return false;
    }
    if (param->lanConnection && !AdmissionReadBool(settings, L"General_DirectLAN"))
    {
        Refuse(login::RejectDirectLan, 0, nullptr, "IDS_STATUS_AUTHENTICATIONFAILED");
        klhelper::Log(L"Login.CheckIfConnectionIsAllowed: DirectLANConnections not accepted",
                      klhelper::LogLevelInfo);
        return false;
    }
    return true;
}

// Compares the partner with the black and white lists, then verifies its account. The lists count
// only in the full-featured edition, but a presented token is validated in every edition.
bool CLoginServer::CheckPartnerLists()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::uint32_t mode = param->connectionMode;
    if (klhelper::IsEditionFullFeatured())
    {
        const BlackWhiteListReadOnly lists(m_settings);
        // Without a token the company is 0, and the list check has to rely on the partner's ID,
        // login token value and name.
        const std::uint32_t company = m_partnerToken ? m_partnerToken->GetParameter10() : 0;
        if (!lists.IsAllowed(mode, param->partnerID, param->loginTokenValue, param->partnerName,
                             company))
        {
            klhelper::Log(klhelper::LogFormat(L"Login.CheckIfConnectionIsAllowed: Partner %1% "
                                              L"(%2%) %3%") %
                              param->partnerID % param->partnerName %
                              (lists.IsWhitelistActive() ? L"not whitelisted" : L"blacklisted"),
                          klhelper::LogLevelInfo);
            return Refuse(login::RejectListed, 0, nullptr,
                          "IDS_STATUS_AUTHENTICATION_BLACKLISTEDSERVER");
        }
    }
    // The token is validated first, so CheckAccountForLists works either with a valid token or
    // with none and never asks the server about a bad one.
    if (!ValidatePartnerBuddyLoginToken() ||
        (klhelper::IsEditionFullFeatured() && !CheckAccountForLists()))
    {
        Refuse(login::RejectAccountNotVerified, 0, nullptr, "IDS_STATUS_AUTHENTICATIONREJECTED");
        klhelper::Log(L"Login: connection not allowed, buddy account verification failed",
                      klhelper::LogLevelInfo);
        return false;
    }
    return true;
}

// Asks the interface process whether its window is visible and refuses unless it says yes. Call it
// only after AdmissionInterfaceConnected returned true, because the endpoint is dereferenced for
// its process type.
bool CLoginServer::CheckInterfaceVisible(const std::shared_ptr<CGeneralSocket>& socket)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    namespace mainwindow = klhelper::ipccontrol::mainwindow;
    klhelper::BCommand question(klhelper::ipclink::Control_MainWindowCreated,
                                klhelper::ipclink::ClassControl, nullptr);
    question.AddParamUInt(mainwindow::kRequest, mainwindow::kAnswerVisibility);
    question.AddParamUInt(mainwindow::kAnswerMask, GetSettingsIpcEndpoint()->GetOwnProcessType());
    const std::optional<klhelper::BCommand> answer =
        Ask(question, ISettingsIpcEndpoint::kInterfaceProcessType, kVisibilityTimeoutSeconds);
    if (answer)
    {
        const auto visible = answer->GetParamBool(mainwindow::kVisible);
        // A first member of 0 means that the answer lacks the parameter. Both that and an explicit
        // "not visible" lead to the refusal below; only a missing answer is logged as a timeout.
        if (visible.first != 0 && visible.second)
        {
            return true;
        }
    }
    else
    {
        klhelper::Log(L"Login.CheckIfConnectionIsAllowed: GUI check timed out or cancelled",
                      klhelper::LogLevelError);
    }
    socket->SetSessionValue(62, 1);
    Refuse(login::RejectNotVisible, 0, nullptr, "IDS_STATUS_AUTHENTICATIONREJECTED");
    klhelper::Log(klhelper::LogFormat(L"Login.CheckIfConnectionIsAllowed: Incoming connection "
                                      L"from %1% denied, because Kolmarinth is not visible") %
                      param->partnerID,
                  klhelper::LogLevelError);
    return false;
}

}  // namespace klshared

// The login server's authentication of the partner: the challenge loop over
// the machine's secrets, the blocking after failed attempts and the result.
#include <mutex>

#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/IpcSessionManagerCommands.h"
#include "crypto/account/SRP.h"
#include "crypto/hashes/CMD5Hash.h"
#include "crypto/keys/PrivateKeyBlobDecryption.h"
#include "crypto/random/RandomBytes.h"
#include "session/authentication/AskForConfirmationServer.h"
#include "session/authentication/AuthenticationNearbyPassive.h"
#include "session/authentication/AuthenticationPublicKey.h"
#include "session/authentication/CAuthenticationSRP_Passive.h"
#include "session/authentication/ConfirmationTexts.h"
#include "session/channel/CGeneralSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/BlockInformationProxy.h"
#include "session/login/CLoginServer.h"
#include "session/login/LoginAttemptRecords.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "session/securenetwork/SecureNetwork.h"
#include "settings/records/SRPPasswordHelper.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
namespace
{
using klauthentication::AuthenticationStepResult;

// Authenticates the partner after admission and reports the result. AuthenticateServer is the
// entry: it waits for its turn, fetches the records of earlier attempts, refuses a blocked partner
// and then chooses between SRP from the start, confirmation by the user, a meeting without
// password and the challenge loop. The loop sends a challenge, lets CheckChallengeAnswer match the
// reply with a secret of this machine, and counts each wrong answer in the LoginAttemptRecords
// that are handed from method to method. One-time secrets live in the incoming values of the
// connection parameters and are erased there on use. Success in each branch ends in
// OnAuthenticated followed by Succeeded on the records.
constexpr std::int32_t kAuthenticatingPhase = 7;
constexpr std::uint32_t kWarningTimeoutSeconds = 300;
constexpr std::uint32_t kBlockedPartnerReportDestination = 20;
// Password kinds: which secret succeeded.
constexpr std::uint32_t kKindDynamic = 1;
// Each kind is a bit of its own, because ShowConnectionWarningIfNecessary tests it against the
// mask of kinds that need a warning. A new kind has to take a free bit.
constexpr std::uint32_t kKindPermanent = 2;
constexpr std::uint32_t kKindStartSRP = 4;
constexpr std::uint32_t kKindRestore = 16;
constexpr std::uint32_t kKindOneTime = 32;
constexpr std::uint32_t kKindPredefined = 64;

// Guards g_tickSeconds, which all logins of the process share.
std::mutex g_tickMutex;
CLoginServer::TickSeconds g_tickSeconds;

// The source is copied under the lock and called outside it. A source that takes its time, or that
// itself sets a new source, then cannot hold up or deadlock other logins. Without a source the
// platform's tick count is used.
std::uint32_t NowSeconds()
{
    CLoginServer::TickSeconds source;
    {
        std::lock_guard<std::mutex> lock(g_tickMutex);
        source = g_tickSeconds;
    }
    return source ? source() : static_cast<std::uint32_t>(klhelper::GetTickCountSec());
}

// The expected response is the MD5 of the challenge followed by the password, in that order. The
// password itself never travels, and a response fits only the challenge it was made for.
bool CheckMD5Response(const klhelper::ByteArrayTuple& challenge,
                      const klhelper::ByteArrayTuple& response, const std::wstring& password)
{
    // An unset secret must not match. Without this test a response made from the challenge and an
    // empty string would be accepted.
    if (password.empty())
    {
        return false;
    }
    klhelper::CMD5Hash md5;
    md5.Update(challenge.Data(), challenge.Length());
    md5.UpdateString(password);
    return md5.Verify(response);
}

klhelper::ByteArrayTuple NewChallenge()
{
    return klencrypt::CreateRandomBytesTuple(login::auth::kChallengeLength);
}
}  // namespace

// Replaces the clock for block times in the whole process, not just for one login. An empty
// function brings the platform's clock back.
void CLoginServer::SetTickSecondsSource(TickSeconds source)
{
    std::lock_guard<std::mutex> lock(g_tickMutex);
    g_tickSeconds = std::move(source);
}

// The remaining block time is sent only if it is not 0, so the partner can tell a plain failure
// from one that has blocked it.
void CLoginServer::SendResult(bool authenticated, std::uint32_t blockedSeconds)
{
    klhelper::BCommand result = login::CreateLoginCommand(login::KLCmdAuthenticate);
    result.AddParamUInt(login::auth::kResult, authenticated ? 1 : 0);
    if (blockedSeconds != 0)
    {
        result.AddParamUInt(login::auth::kBlockSecondsLeft, blockedSeconds);
    }
    SendToPartner(result);
}

// Blocks the partner and tells both sides for how long. One reading of the clock serves both
// calls; with two, the seconds reported could already be fewer than the block just set.
void CLoginServer::BlockAfterLastAttempt(LoginAttemptRecords& block)
{
    const std::uint32_t now = NowSeconds();
    block.Block(now);
    const std::uint32_t seconds = block.BlockedSecondsLeft(now);
    // Said here before the partner can hear it, so that whoever waits for
    // the partner's answer finds this machine's word already given.
    PostStatusError("IDS_STATUS_PARTNER_BLOCKED", std::to_wstring(seconds), L"");
    SendResult(false, seconds);
}

// The list that every challenge announces to the partner. Level 1 gives the five password types,
// level 4 only the nearby type and level 5 all six; the public key type depends on the account
// rights and not on the level.
std::vector<std::uint32_t> CLoginServer::GetAcceptedAuthenticationTypes() const
{
    std::vector<std::uint32_t> types;
    const std::uint32_t level = AuthenticationLevel();
    if ((level & 1) != 0)
    {
        // This assignment replaces the whole vector, so it has to stay ahead of the push_back
        // calls.
        types = {login::AuthenticationPassword, login::AuthenticationMeetingPassword,
                 login::AuthenticationOneTimePassword, login::AuthenticationRestoreToken,
                 login::AuthenticationControlPassword};
    }
    const wchar_t* rightsKey = L"OwningManagerAccountRights";
    // Only bit 2 of the rights counts: a value of 3 offers the public key type, a value of 1 does
    // not.
    if (m_settings->IsPropertyRegistered(rightsKey) && (m_settings->GetInt(rightsKey) & 2) != 0)
    {
        types.push_back(login::AuthenticationPublicKey);
    }
    if ((level & 4) != 0)
    {
        types.push_back(login::AuthenticationNearby);
    }
    return types;
}

// Builds the command for one round of the loop. The reason tells the partner why its last answer
// failed: 1 for a machine password used in a meeting, 3 for a wrong password, 4 for a refused
// public key. 0 marks the first round, which mentions neither a failure nor the attempts left.
klhelper::BCommand CLoginServer::CreateChallengeCommand(std::int32_t attemptsLeft,
                                                        std::uint32_t reason,
                                                        const klhelper::ByteArrayTuple& challenge)
{
    klhelper::BCommand command = login::CreateLoginCommand(login::KLCmdAuthenticate);
    command.AddParam(login::auth::kChallenge, challenge);
    command.AddParamUInt(login::auth::kAuthenticationLevel, AuthenticationLevel());
    command.AddParamUInt(login::auth::kAlwaysZero, 0);
    login::SetAcceptedTypes(command, GetAcceptedAuthenticationTypes());
    switch (reason)
    {
        case 1:
            command.AddParamUInt(login::auth::kLastFailure,
                                 login::FailureMachinePasswordForMeeting);
            PostStatusProgress("IDS_STATUS_AUTH_REJ_REMOTE_PW_USED", L"", L"");
            break;
        case 3:
            command.AddParamUInt(login::auth::kLastFailure, login::FailureWrongPassword);
            break;
        case 4:
            command.AddParamUInt(login::auth::kLastFailure, login::FailurePublicKeyRefused);
            break;
        default:
            break;
    }
    if (reason != 0)
    {
        // The cast cannot wrap, since RunMainAuthenticationLoop calls this only while attempts are
        // left.
        command.AddParamUInt(login::auth::kAttemptsLeft, static_cast<std::uint32_t>(attemptsLeft));
    }
    return command;
}

// Takes the type that the partner states, and only without one infers it from the parameters in
// the response. AuthenticationInvalid means that nothing usable was found. A stated type is
// returned without a look at the security level, so the methods that check the secret have to test
// the level themselves.
std::uint32_t CLoginServer::GetAuthenticationType(const klhelper::BCommand& response) const
{
    const auto stated = response.GetParamUInt(login::auth::kUsedType);
    if (stated.first != 0 && stated.second != 0)
    {
        return stated.second;
    }
    // A type that is present but 0 is worth a warning; one that is absent is inferred silently.
    if (response.HasParam(login::auth::kUsedType))
    {
        klhelper::Log(
            L"CLoginServer::GetAuthenticationType: Got command with "
            L"AuthenticationType::Invalid, using heuristic",
            klhelper::LogLevelWarning);
    }
    if (response.HasParam(login::auth::kOperatingSystemLogin))
    {
        return login::AuthenticationOperatingSystem;
    }
    // From here on only password types are possible, so a level without bit 1 ends the inference.
    if ((AuthenticationLevel() & 1) == 0)
    {
        klhelper::Log(
            L"CLogin:The Security Limit Access Level denied incoming connection with "
            L"Kolmarinth Password Log in",
            klhelper::LogLevelInfo);
        return login::AuthenticationInvalid;
    }
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const std::uint32_t mode = param->connectionMode;
    if (mode == 9)
    {
        return login::AuthenticationMeetingPassword;
    }
    const bool password = response.HasParam(login::auth::kPasswordResponse);
    const bool control = response.HasParam(login::auth::kControlPassword);
    const bool restore = response.HasParam(login::auth::kRestoreResponse);
    const bool oneTime = response.HasParam(login::auth::kOneTimeResponse);
    // Outside mode 1 the one-time secrets play no part. If both a control and an ordinary password
    // response are present, the control password wins.
    if ((password || control) && mode != 1)
    {
        return control ? login::AuthenticationControlPassword : login::AuthenticationPassword;
    }
    // Sorts out responses without usable content. A restore response alone is enough in mode 1,
    // but counts as empty in mode 5.
    if (!password && !control && !(mode == 1 && (restore || oneTime)))
    {
        klhelper::Log(L"Login.AuthenticateServer: zero sized auth response",
                      klhelper::LogLevelError);
        return login::AuthenticationInvalid;
    }
    // In mode 1 the order is restore token, one-time password, control password, ordinary
    // password. The first two also need the secret to be still present here: once the token is
    // spent, a response with both restore and password parameters is taken as a password.
    if (param->incoming.restoreTokenAccepted && restore)
    {
        return login::AuthenticationRestoreToken;
    }
    if (oneTime && !param->incoming.oneTimePassword.empty())
    {
        return login::AuthenticationOneTimePassword;
    }
    if (control)
    {
        return login::AuthenticationControlPassword;
    }
    if (password)
    {
        return login::AuthenticationPassword;
    }
    klhelper::Log(L"Unknown authentication Type, can't guess correct type.",
                  klhelper::LogLevelError);
    return login::AuthenticationInvalid;
}

// Returns Authenticated, Denied or Failed. The order matters: first the turns, then the records,
// then the block check, and only then a method. Fetching a record before the turn is held could
// miss a failure that a parallel login is just writing.
AuthenticationStepResult CLoginServer::AuthenticateServer()
{
    klhelper::Log(L"CLogin::AuthenticateServer()", klhelper::LogLevelInfo);
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    // Logins of one partner take turns: each works on the partner's block
    // record from fetch to write-back alone.
    const std::shared_ptr<void> turn = LoginManager::GetInstance()->WaitForPartnerTurn(
        param->partnerID, [this] { return IsStopped(); });
    // Without a turn the records must not be touched, so the login ends here and nothing is sent.
    if (!turn)
    {
        return klauthentication::Failed;
    }
    // On the LAN the partner ID is only the partner's claim: its address
    // answers for the attempts as well, whatever ID it claims.
    const std::uint32_t address = param->lanConnection ? param->incoming.directLanValue : 0;
    // Declared outside the if so that the turn is held until the method returns. The partner's
    // turn is taken before the address's in every login; with a mixed order two logins could each
    // hold one and wait for the other.
    std::shared_ptr<void> addressTurn;
    if (address != 0)
    {
        addressTurn = LoginManager::GetInstance()->WaitForAddressTurn(
            address, [this] { return IsStopped(); });
        if (!addressTurn)
        {
            return klauthentication::Failed;
        }
    }
    const std::shared_ptr<BlockInformationProxy> partnerRecord =
        BlockInformationProxy::Fetch(param->partnerID);
    // Off the LAN, or with address value 0, there is no address record, and the partner's record
    // alone decides.
    const std::shared_ptr<BlockInformationProxy> addressRecord =
        address != 0
            ? BlockInformationProxy::Fetch(address, BlockInformationProxy::Key::PartnerAddress)
            : nullptr;
    if (!partnerRecord || (address != 0 && !addressRecord))
    {
        // Without the records the allowed attempts are unknown.
        SendResult(false);
        return klauthentication::Failed;
    }
    LoginAttemptRecords block(partnerRecord, addressRecord);
    if (RefuseWhileBlocked(block))
    {
        return klauthentication::Failed;
    }
    // Lives until the method returns and so spans whichever branch below is taken. A blocked
    // partner does not get this far.
    const CGUIStateBeaconCommon beacon(kAuthenticatingPhase, 0, true);
    // An accepted restore token skips SRP from the start, because the token is checked only in the
    // challenge loop.
    if (param->incoming.srpFromStart && !param->incoming.restoreTokenAccepted)
    {
        // A result is final. An empty one means that SRP succeeded in mode 10 and the remaining
        // steps still have to run.
        if (const std::optional<AuthenticationStepResult> result = AuthenticateSRPFromStart(block))
        {
            return *result;
        }
    }
    const std::uint32_t authenticationMode = param->incoming.authenticationMode;
    // In these two modes the user decides, and the partner is not asked for a password in the
    // loop.
    if (authenticationMode == 2 || authenticationMode == 4)
    {
        return ConfirmByUser(block);
    }
    // A meeting without a password has no secret to challenge for, so the partner is authenticated
    // at once.
    if (param->connectionMode == 9 && param->meetingPassword.empty())
    {
        OnAuthenticated();
        block.Succeeded();
        return klauthentication::Authenticated;
    }
    return RunMainAuthenticationLoop(block);
}

// Returns true if the partner was refused. The try is not counted and does not lengthen the block;
// the partner only learns how many seconds remain.
bool CLoginServer::RefuseWhileBlocked(LoginAttemptRecords& block)
{
    const std::uint32_t secondsLeft = block.BlockedSecondsLeft(NowSeconds());
    if (secondsLeft == 0)
    {
        return false;
    }
    klhelper::BCommand blocked = login::CreateLoginCommand(login::KLCmdAuthenticate);
    blocked.AddParamUInt(login::auth::kRejectionReason, login::RejectNotAccepted);
    blocked.AddParamUInt(login::auth::kBlockSecondsLeft, secondsLeft);
    SendToPartner(blocked);
    klhelper::Log(L"Login.AuthenticateServer: still blocked", klhelper::LogLevelInfo);
    return true;
}

// Runs the SRP exchange that the partner asked for at the start, outside the challenge loop. It
// gives a final result, or an empty one if AuthenticateServer is to carry on.
std::optional<AuthenticationStepResult> CLoginServer::AuthenticateSRPFromStart(
    LoginAttemptRecords& block)
{
    // Asked before the exchange, so a partner turned away by the user never gets to try a
    // password. Such a refusal is not counted as a failed attempt.
    if (!ShowConnectionWarningIfNecessary(kKindStartSRP))
    {
        SendResult(false);
        return klauthentication::Denied;
    }
    // Runs the method that is already in place: unlike the other users of RunAuthenticationMethod,
    // this one sets none beforehand.
    const AuthenticationStepResult result = RunAuthenticationMethod(nullptr);
    SetAuthenticationMethod(nullptr);
    if (result != klauthentication::Authenticated)
    {
        // A failed password like any other: counted, and the last
        // allowed one blocks the partner.
        const std::int32_t attemptsLeft = block.AttemptsLeft();
        block.CountFailure();
        klhelper::Log(klhelper::LogFormat(L"Authentication failed, retries = %1%") % attemptsLeft,
                      klhelper::LogLevelInfo);
        // Read again, because CountFailure has changed the records; the value read before it
        // serves only the log. If 1 attempt was left, the log says 1 and the partner is blocked
        // here.
        if (block.AttemptsLeft() <= 0)
        {
            BlockAfterLastAttempt(block);
        }
        else
        {
            SendResult(false);
        }
        return result;
    }
    // A correct password alone does not finish the login outside mode 10: the confirmation step
    // follows and sends the positive result.
    if (GetConnectParam()->connectionMode != 10)
    {
        return ConfirmByUser(block);
    }
    return std::nullopt;
}

// Each round sends a new challenge and judges one answer. Wrong answers are counted in the records
// and in the local counter, and running out of attempts blocks the partner. A lost connection
// leaves the loop early and neither counts nor blocks.
AuthenticationStepResult CLoginServer::RunMainAuthenticationLoop(LoginAttemptRecords& block)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    std::int32_t attemptsLeft = block.AttemptsLeft();
    std::uint32_t lastReason = 0;
    bool first = true;
    while (attemptsLeft > 0)
    {
        // A new challenge for each round, so the response of an earlier round does not fit.
        const klhelper::ByteArrayTuple challenge = NewChallenge();
        // Round one tells nothing. Later a lastReason of 0 becomes 3: after a wrong password the
        // next challenge says "wrong password", whereas a refused public key keeps its 4.
        const std::uint32_t told = first ? 0 : (lastReason == 0 ? 3 : lastReason);
        first = false;
        klhelper::BCommand command = CreateChallengeCommand(attemptsLeft, told, challenge);
        if (!SendToPartner(command))
        {
            klhelper::Log(L"CLogin::AuthenticateServer() socket was closed!",
                          klhelper::LogLevelError);
            return klauthentication::Failed;
        }
        std::shared_ptr<klhelper::BCommand> response;
        if (!ReceiveFromPartner(response))
        {
            PostStatusError("IDS_STATUS_AUTHENTICATIONCANCELED", L"", L"");
            klhelper::Log(L"Login.AuthenticateServer: error reading challenge response",
                          klhelper::LogLevelInfo);
            return klauthentication::Denied;
        }
        // Another command uses up a round of this loop but is not written to the records. A
        // partner that sends nothing else still runs out of rounds.
        if (response->GetCommandType() != login::KLCmdAuthenticate)
        {
            klhelper::Log(klhelper::LogFormat(L"expected KLCmdAuthenticate, received %1%") %
                              static_cast<int>(response->GetCommandType()),
                          klhelper::LogLevelError);
            lastReason = 0;
            --attemptsLeft;
            continue;
        }
        const ChallengeAnswerOutcome answer = CheckChallengeAnswer(*response, challenge, block);
        // The outcome is already final and anything due to the partner or the records has been
        // done, so it is returned without counting a failure.
        if (answer.endsLoop)
        {
            return *answer.endsLoop;
        }
        lastReason = answer.reason;
        if (!answer.succeeded)
        {
            block.CountFailure();
            klhelper::Log(
                klhelper::LogFormat(L"Authentication failed, retries = %1%") % attemptsLeft,
                klhelper::LogLevelInfo);
            --attemptsLeft;
            continue;
        }
        // Only a correct answer brings up the warning. If the user refuses, the break leads to the
        // same ending as spent attempts: the partner is blocked and the login denied.
        if (!ShowConnectionWarningIfNecessary(answer.kind))
        {
            break;
        }
        OnAuthenticated();
        // Set whenever this machine has a valid dynamic password and the mode is not 9, whichever
        // secret the partner actually used. Do not read the flag as proof of the method.
        const std::optional<SRPPasswordData> dynamic = GetDynamicPassword();
        if (dynamic && CSRPPasswordHelper::IsValid(*dynamic) && param->connectionMode != 9)
        {
            param->incoming.dynamicPasswordUsed = true;
        }
        block.Succeeded();
        return klauthentication::Authenticated;
    }
    klhelper::Log(L"Login.AuthenticateServer: authentication failed", klhelper::LogLevelInfo);
    // Also reached without a single round if the records allow no attempt at the start.
    BlockAfterLastAttempt(block);
    return klauthentication::Denied;
}

// Turns one response into an outcome for the loop: endsLoop carries a final result, succeeded and
// kind describe an accepted secret, and reason says what the next challenge should report.
CLoginServer::ChallengeAnswerOutcome CLoginServer::CheckChallengeAnswer(
    const klhelper::BCommand& response, const klhelper::ByteArrayTuple& challenge,
    LoginAttemptRecords& block)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    ChallengeAnswerOutcome outcome;
    const std::uint32_t type = GetAuthenticationType(response);
    switch (type)
    {
        case login::AuthenticationInvalid:
            break;
        case login::AuthenticationMeetingPassword:
            if ((AuthenticationLevel() & 1) != 0 &&
                CheckMD5Response(challenge, response.GetParam(login::auth::kPasswordResponse),
                                 param->meetingPassword))
            {
                outcome.succeeded = true;
            }
            else
            {
                // The answer has failed as a meeting password. The machine's passwords are tried
                // only to find out whether the partner mixed them up; a match still does not admit
                // it, but yields reason 1 as a hint.
                std::uint32_t ignored = 0;
                if (AuthenticateWithMachinePasswords(response, challenge, ignored) ==
                    klauthentication::Authenticated)
                {
                    outcome.reason = 1;
                }
            }
            break;
        case login::AuthenticationOperatingSystem:
            klhelper::Log(L"Windows-Login not available", klhelper::LogLevelError);
            break;
        case login::AuthenticationPublicKey:
        {
            const AuthenticationStepResult result = RunPublicKeyAuthentication();
            // Failed ends the login at once. A refusal counts as a failed attempt and allows
            // another round.
            if (result == klauthentication::Failed)
            {
                outcome.endsLoop = klauthentication::Failed;
                break;
            }
            outcome.succeeded = result == klauthentication::Authenticated;
            if (!outcome.succeeded)
            {
                outcome.reason = 4;
            }
            break;
        }
        case login::AuthenticationNearby:
            // In other editions a nearby answer gets no check at all and is left as an
            // unsuccessful attempt.
            if (klhelper::IsEditionFullFeatured())
            {
                // Whatever the outcome, the attempt ends the loop.
                outcome.endsLoop = FinishAuthentication(RunNearbyAuthentication(), block);
            }
            break;
        case login::AuthenticationPassword:
        case login::AuthenticationControlPassword:
        case login::AuthenticationRestoreToken:
        case login::AuthenticationOneTimePassword:
        {
            // All four types share this call, which goes by the parameters in the response and not
            // by the type. The type stated by the partner therefore does not choose the secret.
            const int result = AuthenticateWithMachinePasswords(response, challenge, outcome.kind);
            if (result == klauthentication::Failed)
            {
                outcome.endsLoop = klauthentication::Failed;
                break;
            }
            outcome.succeeded = result == klauthentication::Authenticated;
            break;
        }
        default:
            klhelper::Log(klhelper::LogFormat(L"CLoginServer::RunMainAuthenticationLoop: "
                                              L"Invalid authentication method: %1%") %
                              type,
                          klhelper::LogLevelError);
            break;
    }
    return outcome;
}

// Lets a temporary method object talk to the partner and clears it afterwards, so that it does not
// stay in place for a later round.
AuthenticationStepResult CLoginServer::RunPublicKeyAuthentication()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    const auto id = [this](const wchar_t* key)
    {
        // An ID that is not registered is passed as 0.
        return m_settings->IsPropertyRegistered(key)
                   ? static_cast<std::uint32_t>(m_settings->GetInt(key))
                   : 0u;
    };
    SetAuthenticationMethod(std::make_unique<AuthenticationPublicKey_Passive>(
        id(L"ClientIdOfSession"), id(L"ClientIDOfServer"), id(L"ClientIDOfTSUser"),
        param->partnerID));
    const AuthenticationStepResult result = RunAuthenticationMethod(nullptr);
    SetAuthenticationMethod(nullptr);
    return result;
}

// The method gets the warning as a callback and can raise it itself. The loop does not do so for
// this type, since the outcome ends it before that step.
AuthenticationStepResult CLoginServer::RunNearbyAuthentication()
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    SetAuthenticationMethod(std::make_unique<AuthenticationNearbyPassive>(
        std::make_unique<AskForConfirmationConfig>(CreateIncomingConfirmationConfig(*param)),
        m_confirmationValue,
        [this](std::uint32_t admissionKind)
        { return ShowConnectionWarningIfNecessary(admissionKind); },
        m_settings));
    const AuthenticationStepResult result = RunAuthenticationMethod(nullptr);
    SetAuthenticationMethod(nullptr);
    return result;
}

// Tries the secrets of this machine in a fixed order: one-time secrets in mode 1, control
// password, predefined password, dynamic password, permanent passwords. Denied allows another
// round, Failed ends the login, and kind has a meaning only with Authenticated.
int CLoginServer::AuthenticateWithMachinePasswords(const klhelper::BCommand& response,
                                                   const klhelper::ByteArrayTuple& challenge,
                                                   std::uint32_t& kind)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    // Needed although GetAuthenticationType tests the level too, because that test is skipped when
    // the partner states its type.
    if ((AuthenticationLevel() & 1) == 0)
    {
        klhelper::Log(
            L"CLogin:The Security Limit Access Level denied incoming connection with "
            L"Kolmarinth Password Log in",
            klhelper::LogLevelInfo);
        return klauthentication::Denied;
    }
    const bool password = response.HasParam(login::auth::kPasswordResponse);
    const bool control = response.HasParam(login::auth::kControlPassword);
    const bool mode1 = param->connectionMode == 1;
    // A response without any secret is no wrong password but a broken exchange, hence Failed and
    // not Denied.
    if (!password && !control &&
        !(mode1 && (response.HasParam(login::auth::kRestoreResponse) ||
                    response.HasParam(login::auth::kOneTimeResponse))))
    {
        klhelper::Log(L"Login.AuthenticateServer: zero sized auth response",
                      klhelper::LogLevelError);
        return klauthentication::Failed;
    }
    // A one-time secret that does not fit is no final refusal; the machine's other passwords are
    // still tried.
    if (mode1 &&
        AuthenticateOneTimeSecret(response, challenge, kind) == klauthentication::Authenticated)
    {
        return klauthentication::Authenticated;
    }
    const std::vector<SRPPasswordData> permanent = GetPermanentPasswords();
    // A control password is checked only against the permanent passwords, and its verdict is
    // final.
    if (control)
    {
        return ControlPasswordAuthenticationServer(
                   response.GetParamString(login::auth::kControlPassword).second, permanent)
                   ? klauthentication::Authenticated
                   : klauthentication::Denied;
    }
    if (klhelper::IsEditionCustomized())
    {
        if (const std::optional<SRPPasswordData> predefined = GetCPHPassword())
        {
            // A predefined password takes the place of all others: if it does not fit, neither the
            // dynamic nor the permanent passwords are tried.
            if (!AuthenticateSRPPassword(*predefined))
            {
                return klauthentication::Denied;
            }
            kind = kKindPredefined;
            return klauthentication::Authenticated;
        }
    }
    // Each password tried here is an SRP exchange of its own with the partner, so the order also
    // fixes the sequence of messages on the wire.
    const std::optional<SRPPasswordData> dynamic = GetDynamicPassword();
    if (dynamic && AuthenticateSRPPassword(*dynamic))
    {
        kind = kKindDynamic;
        return klauthentication::Authenticated;
    }
    // Set before the loop and left so even if no password fits; the caller reads it only after a
    // success.
    kind = kKindPermanent;
    for (const SRPPasswordData& data : permanent)
    {
        if (AuthenticateSRPPassword(data))
        {
            return klauthentication::Authenticated;
        }
    }
    return klauthentication::Denied;
}

// Each of these secrets is erased before its response is compared, so one wrong answer spends it
// as well. The reference writes through to the connection parameters, where GetAuthenticationType
// sees the change in the next round.
int CLoginServer::AuthenticateOneTimeSecret(const klhelper::BCommand& response,
                                            const klhelper::ByteArrayTuple& challenge,
                                            std::uint32_t& kind)
{
    IncomingLoginValues& in = GetConnectParam()->incoming;
    if (in.restoreTokenAccepted && response.HasParam(login::auth::kRestoreResponse))
    {
        // Used once.
        in.restoreTokenAccepted = false;
        // The hash is made over the decimal digits: a token of 1234 goes in as the text "1234".
        // The copy is needed because the stored number is cleared next.
        const std::wstring token = std::to_wstring(in.restoreToken);
        in.restoreToken = 0;
        if (CheckMD5Response(challenge, response.GetParam(login::auth::kRestoreResponse), token))
        {
            kind = kKindRestore;
            return klauthentication::Authenticated;
        }
        // Returns without a look at the one-time password, which stays unspent for a later round.
        return klauthentication::Denied;
    }
    if (!in.oneTimePassword.empty() && response.HasParam(login::auth::kOneTimeResponse))
    {
        // Takes the password out and leaves an empty one behind in a single step.
        const std::wstring secret = std::exchange(in.oneTimePassword, std::wstring());
        if (CheckMD5Response(challenge, response.GetParam(login::auth::kOneTimeResponse), secret))
        {
            kind = kKindOneTime;
            return klauthentication::Authenticated;
        }
    }
    return klauthentication::Denied;
}

// The partner sends this password encrypted, but only salts and verifiers are stored here. After
// decryption the method plays both sides of SRP locally, the client with the clear password and
// the server with a stored verifier; equal secrets prove that the password fits.
bool CLoginServer::ControlPasswordAuthenticationServer(
    const std::wstring& encrypted, const std::vector<SRPPasswordData>& passwords)
{
    if (passwords.empty())
    {
        klhelper::Log(L"LoginServer.ControlPasswordAuthenticationServer: no fixed password set",
                      klhelper::LogLevelError);
        return false;
    }
    std::wstring clear;
    // The key is tested first, so decryption is never tried with an empty one.
    if (m_controlKey.Empty() || !klhelper::DecryptWithPrivateKeyBlob(
                                    encrypted, clear, m_controlKey.Data(), m_controlKey.Length()))
    {
        klhelper::Log(
            L"LoginServer.ControlPasswordAuthenticationServer: could not decrypt "
            L"control password",
            klhelper::LogLevelError);
        return false;
    }
    if (clear.empty())
    {
        klhelper::Log(
            L"LoginServer.ControlPasswordAuthenticationServer: decrypted control "
            L"password is empty",
            klhelper::LogLevelError);
        return false;
    }
    const std::wstring identifier = CSRPPasswordHelper::GetMyIdentifier(*m_settings);
    klencrypt::SRP client(clear, klhelper::ByteArrayTuple());
    // One client value serves all stored passwords; the loop varies only the verifier and the
    // salt.
    const klhelper::ByteArrayTuple a = client.CreateClientPublicValue();
    for (const SRPPasswordData& data : passwords)
    {
        klhelper::ByteArrayTuple b;
        klhelper::ByteArrayTuple serverSecret;
        klhelper::ByteArrayTuple clientSecret;
        // The steps build on each other: the server's value b goes into the client's computation.
        // If one fails, the next password is tried.
        if (klencrypt::SRP::CreateChallengeAndSecret(a, data.verifier, b, serverSecret) &&
            client.FinishLogin(b, data.salt, identifier, clientSecret) &&
            klencrypt::SRP::SecretsMatch(serverSecret, clientSecret))
        {
            return true;
        }
    }
    return false;
}

// Runs one SRP exchange with the partner for one stored password. False covers a wrong password, a
// failed exchange and a lost connection alike, so the caller simply moves on to its next password.
bool CLoginServer::AuthenticateSRPPassword(const SRPPasswordData& data)
{
    // Tested before anything is sent, so an unusable entry costs the partner no exchange.
    if (!CSRPPasswordHelper::IsValid(data))
    {
        return false;
    }
    klhelper::BCommand announce = login::CreateLoginCommand(login::KLCmdAuthenticate);
    // The partner has to learn that SRP follows, and under which identifier, before the method's
    // own messages arrive.
    login::AddBool(announce, login::auth::kSRPFollows, true);
    announce.AddParam(login::auth::kSRPIdentifier,
                      CSRPPasswordHelper::GetMyIdentifier(*m_settings));
    if (!SendToPartner(announce))
    {
        return false;
    }
    SetAuthenticationMethod(std::make_unique<CAuthenticationSRP_Passive>(data.verifier, data.salt));
    const AuthenticationStepResult result = RunAuthenticationMethod(nullptr);
    SetAuthenticationMethod(nullptr);
    return result == klauthentication::Authenticated;
}

// True means that the login may go on, either because no warning is needed or because the user
// agreed. May wait up to 300 seconds for the interface.
bool CLoginServer::ShowConnectionWarningIfNecessary(std::uint32_t kind)
{
    const IncomingLoginValues& in = GetConnectParam()->incoming;
    // All bits of kind must be in the mask. With warningKinds 3, kind 2 asks the user, while kind
    // 4 passes without a question, as does kind 0.
    if (!in.hasWarningKinds || kind == 0 || (kind & in.warningKinds) != kind)
    {
        return true;
    }
    namespace warning = login::connectionwarning;
    klhelper::BCommand question(warning::kType, warning::kClass, nullptr);
    question.AddParamUInt(warning::kParamKind, warning::kKindConnectionWarning);
    const std::optional<klhelper::BCommand> answer =
        Ask(question, ISettingsIpcEndpoint::kInterfaceProcessType, kWarningTimeoutSeconds);
    // Nobody let the partner in: refused, like a refusal by the user.
    if (!answer)
    {
        klhelper::Log(L"CLoginServer::ShowConnectionWarningIfNecessary: no answer, refused",
                      klhelper::LogLevelWarning);
        return false;
    }
    const auto decision = answer->GetParamUInt(warning::kParamDecision);
    const auto marked = answer->GetParamBool(warning::kParamMarked);
    // An answer that lacks either parameter is treated as a refusal.
    if (decision.first == 0 || marked.first == 0)
    {
        return false;
    }
    const std::shared_ptr<CGeneralSocket> socket = GetSocket();
    // Session value 117 records the outcome: 3 for a marked answer whatever the decision,
    // otherwise 1 for accepted and 2 for refused.
    if (marked.second)
    {
        socket->SetSessionValue(117, 3);
    }
    // Only decision 1 admits the partner; any other number refuses.
    if (decision.second == 1)
    {
        if (!marked.second)
        {
            socket->SetSessionValue(117, 1);
        }
        return true;
    }
    // A marked refusal keeps the value 3 and is not reported.
    if (!marked.second)
    {
        socket->SetSessionValue(117, 2);
        ReportBlockedPartner(in.requestNumber, GetConnectParam()->partnerID);
    }
    return false;
}

void CLoginServer::ReportBlockedPartner(std::uint32_t requestNumber, std::uint32_t partnerID)
{
    // The account server keeps the partners that users turned away after a
    // warning; the report is sent and forgotten, only a failure is logged.
    namespace blocked = login::blockedpartner;
    klhelper::BCommand report(blocked::kType, blocked::kClass, nullptr);
    report.AddParamUInt(blocked::kParamRequestNumber, requestNumber);
    report.AddParamUInt(blocked::kParamPartner, partnerID);
    // The handler captures nothing, so it can still run after this login object is gone.
    SecureNetwork::GetInstance()->SendSecureCommand(
        kBlockedPartnerReportDestination, report,
        [](const boost::system::error_code& error, const klhelper::BCommand&)
        {
            if (error)
            {
                klhelper::Log(klhelper::LogFormat(L"CLoginServer::ShowConnectionWarningIfNecessary "
                                                  L"ScammerBlocked command error: category %1% "
                                                  L"value %2%") %
                                  error.category().name() % error.value(),
                              klhelper::LogLevelWarning);
            }
        });
}

// Leaves the decision to the user. The warning goes in as a callback, so the confirmation can
// raise it for the kind of admission it arrives at.
AuthenticationStepResult CLoginServer::ConfirmByUser(LoginAttemptRecords& block)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    AskForConfirmationServer confirmation(m_settings);
    std::shared_ptr<klhelper::BCommand> out;
    const AuthenticationStepResult result = confirmation.Confirm(
        CreateConfirmationConfig(*param),
        [this](std::uint32_t kind) { return ShowConnectionWarningIfNecessary(kind); },
        m_confirmationValue, out);
    // Sent before FinishAuthentication, so that on success the partner receives this command ahead
    // of the positive result.
    if (out)
    {
        SendToPartner(*out);
    }
    return FinishAuthentication(result, block);
}

// Common ending for methods that are not repeated. Any result but Authenticated is passed back as
// it is: nothing is sent and no failure is counted.
AuthenticationStepResult CLoginServer::FinishAuthentication(AuthenticationStepResult result,
                                                            LoginAttemptRecords& block)
{
    if (result == klauthentication::Authenticated)
    {
        OnAuthenticated();
        block.Succeeded();
    }
    return result;
}

// Tells the partner, the local status and the service process that the login succeeded. The
// callers clear the attempt records themselves, right after this call.
void CLoginServer::OnAuthenticated()
{
    SendResult(true);
    PostStatusInfo("IDS_STATUS_AUTHENTICATED", L"", L"");
    // Without an endpoint the service process is not told, and the login still counts as
    // successful.
    if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
    {
        namespace autolock = klhelper::ipcsessionmanager::autolock;
        klhelper::BCommand screenSaver(autolock::kType, klhelper::ipclink::ClassSessionManager,
                                       nullptr);
        // An unregistered setting counts as an inactive screen saver.
        const bool active = m_settings->IsPropertyRegistered(L"ScreenSaverActive") &&
                            m_settings->GetBool(L"ScreenSaverActive");
        login::AddBool(screenSaver, autolock::kLockOnSessionEnd, active);
        screenSaver.AddParamUInt(klhelper::ipclink::ParamSessionId, GetSessionID());
        endpoint->SendCommand(screenSaver, ISettingsIpcEndpoint::kServiceProcessType);
    }
    klhelper::Log(L"DisplayWakeup > 10.6", klhelper::LogLevelInfo);
}

}  // namespace klshared

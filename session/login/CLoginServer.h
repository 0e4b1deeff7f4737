#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/CEvent.h"
#include "core/wire/BCommand.h"
#include "session/login/CLogin.h"

namespace klhelper
{
class ISettings;
}

namespace klencrypt
{
class LoginToken;
}

namespace klshared
{

class LoginAttemptRecords;
struct SRPPasswordData;

// The receiving side's half of the partner login for one session that the
// network side started with the server-login flag (meeting joins): version
// and information exchange, admission checks, authentication against the
// machine's secrets with blocking after failures, the connection mode and
// the hand-over of the session to the network side.
//
// Threads: Create and Start on the caller's thread; runServer on the login
// thread; the answers of other processes arrive on the IPC thread and only
// store the answer and set the response event; Stop on any thread (once),
// ending every wait with 4. Created only through Create.
class CLoginServer : public CLogin
{
public:
    // Seconds of the monotonic clock that the blocking compares; tests move
    // a manual clock. Process-wide; null restores the real clock.
    using TickSeconds = std::function<std::uint32_t()>;
    static void SetTickSecondsSource(TickSeconds source);

    static std::shared_ptr<CLoginServer> Create(std::weak_ptr<ISessionManager> owner,
                                                std::shared_ptr<klhelper::ISettings> settings);
    ~CLoginServer() override;

    // Reads the session start (class 2, type 1) into new connect parameters
    // and starts the login thread.
    void Start(const klhelper::BCommand& startCommand, std::uint32_t sessionID);
    void Stop() override;

    CLoginServer(std::weak_ptr<ISessionManager> owner,
                 std::shared_ptr<klhelper::ISettings> settings);

    // --- The steps, each on the login thread.
    bool CheckIfConnectionIsAllowed();
    bool ValidatePartnerBuddyLoginToken() const;
    // With the lists in force: whether the partner's account may be checked
    // against their account entries (asks the account server when needed).
    bool CheckAccountForLists();
    klauthentication::AuthenticationStepResult AuthenticateServer();
    std::vector<std::uint32_t> GetAcceptedAuthenticationTypes() const;
    std::uint32_t GetAuthenticationType(const klhelper::BCommand& response) const;

private:
    void ReadStartParameters(const klhelper::BCommand& startCommand);
    void runServer();
    bool ExchangeInformation();
    void SendOwnInformation();
    // Takes the partner's information command into the connect parameters.
    void ReadPartnerInformation(const klhelper::BCommand& partner);
    // The message box and status of a partner too old for this version.
    void ShowPartnerVersionIsOld();
    void AcceptRestoreToken();
    bool ReadConnectionMode();
    void HandOver();
    void SendLoginStateNotice(std::uint32_t state);

    // The admission checks in their order; each is true when the login may
    // go on and false after it refused the partner.
    bool CheckPartnerCompatibility(const std::shared_ptr<CGeneralSocket>& socket);
    bool CheckIncomingAccepted();
    bool CheckPartnerLists();
    // Asks the interface whether it is visible: a hidden one refuses.
    bool CheckInterfaceVisible(const std::shared_ptr<CGeneralSocket>& socket);

    // A question to another process; the answer, or nothing after a
    // time-out, a cancellation or Stop.
    std::optional<klhelper::BCommand> Ask(const klhelper::BCommand& question, std::uint32_t mask,
                                          std::uint32_t timeoutSeconds);
    bool Refuse(std::uint32_t reason, std::uint32_t messageKind, const wchar_t* messageId,
                const char* status);
    // The refusal with a message of this side's own words.
    bool RefuseWithText(std::uint32_t reason, const std::wstring& text, const char* status);
    // Refuses the login when a helper program that serves incoming
    // sessions cannot run, or when this process cannot share its desktop
    // (DesktopRefusal.h); true when it did.
    bool RefuseWithoutHelperProgram();
    bool RefuseUnsharableDesktop();
    // The refusal of a session nothing here can serve: the partner reads
    // `partnerText`, this machine's user sees `reason` on standard error.
    void RefuseForReason(const std::wstring& reason, const std::wstring& partnerText);

    // Tells the partner how long it stays blocked; true when it is.
    bool RefuseWhileBlocked(LoginAttemptRecords& block);
    // The SRP login the partner started with; nothing when the login goes
    // on with the challenge steps.
    std::optional<klauthentication::AuthenticationStepResult> AuthenticateSRPFromStart(
        LoginAttemptRecords& block);
    klauthentication::AuthenticationStepResult RunMainAuthenticationLoop(
        LoginAttemptRecords& block);
    // What one answer to a challenge came to: whether it succeeded, which
    // secret did (the admission kind), the reason the next challenge tells,
    // or the result that ends the loop at once.
    struct ChallengeAnswerOutcome
    {
        bool succeeded = false;
        std::uint32_t kind = 0;
        std::uint32_t reason = 3;
        std::optional<klauthentication::AuthenticationStepResult> endsLoop;
    };
    ChallengeAnswerOutcome CheckChallengeAnswer(const klhelper::BCommand& response,
                                                const klhelper::ByteArrayTuple& challenge,
                                                LoginAttemptRecords& block);
    klauthentication::AuthenticationStepResult RunPublicKeyAuthentication();
    klauthentication::AuthenticationStepResult RunNearbyAuthentication();
    int AuthenticateWithMachinePasswords(const klhelper::BCommand& response,
                                         const klhelper::ByteArrayTuple& challenge,
                                         std::uint32_t& kind);
    int AuthenticateOneTimeSecret(const klhelper::BCommand& response,
                                  const klhelper::ByteArrayTuple& challenge, std::uint32_t& kind);
    bool ControlPasswordAuthenticationServer(const std::wstring& encrypted,
                                             const std::vector<SRPPasswordData>& passwords);
    bool AuthenticateSRPPassword(const SRPPasswordData& data);
    klhelper::BCommand CreateChallengeCommand(std::int32_t attemptsLeft, std::uint32_t reason,
                                              const klhelper::ByteArrayTuple& challenge);
    std::vector<SRPPasswordData> GetPermanentPasswords();
    std::optional<SRPPasswordData> GetCPHPassword();
    std::optional<SRPPasswordData> GetDynamicPassword();
    bool ShowConnectionWarningIfNecessary(std::uint32_t kind);
    // Tells the account server (secure-channel ID 20, class 27) that the
    // user turned the partner away after the connection warning.
    void ReportBlockedPartner(std::uint32_t requestNumber, std::uint32_t partnerID);
    klauthentication::AuthenticationStepResult ConfirmByUser(LoginAttemptRecords& block);
    klauthentication::AuthenticationStepResult FinishAuthentication(
        klauthentication::AuthenticationStepResult result, LoginAttemptRecords& block);
    void OnAuthenticated();
    // The result of a login; a login that failed for the last time tells
    // the partner for how many seconds it is blocked now (beside the result,
    // which a partner that knows nothing of it reads alone).
    void SendResult(bool authenticated, std::uint32_t blockedSeconds = 0);
    // Blocks the partner after its last failed attempt, tells it the
    // seconds and says at this machine that further tries are blocked.
    void BlockAfterLastAttempt(LoginAttemptRecords& block);
    std::uint32_t AuthenticationLevel() const;

    const std::shared_ptr<klhelper::ISettings> m_settings;
    klhelper::ByteArrayTuple m_controlKey;
    klhelper::CEvent m_responseEvent{true};
    std::mutex m_responseMutex;
    std::optional<klhelper::BCommand> m_response;
    bool m_videoChatRefused = false;
    std::shared_ptr<klencrypt::LoginToken> m_partnerToken;
    std::uint32_t m_partnerAccountID = 0;
    std::uint32_t m_confirmationValue = 0;
};

// The 48-byte key of a meeting hand-over: PBKDF2 with HMAC-SHA1 over the
// meeting password (UTF-16LE, no terminator), salted with the meeting number
// (4 bytes little-endian), 1,000 iterations.
klhelper::ByteArrayTuple MeetingHandOverKey(const std::wstring& meetingPassword,
                                            std::uint32_t meetingNumber);

}  // namespace klshared

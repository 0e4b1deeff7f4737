#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "gui/contacts/account/requests/ErrorCode.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klencrypt
{
class SRP;
}

namespace klhelper
{
class BCommand;
}

namespace klguibackend
{
namespace Detail
{

class ISender;
class LoginKey;

// One sign-in of the account at the contact-list server: an SRP exchange
// that proves the password or a login token, the legacy password step when
// the server asks for it in answer to the start of a password login, and a
// two-factor step that asks the user for a code. Every message is a login
// command (type 4, class 3) sent with ISender::SendRequest.
//
// The account makes one per attempt and starts it; it hears exactly one
// outcome: the result callable on success, or with session number 0, an
// empty proof and no answer when the user cancelled the two-factor prompt;
// the error callable otherwise (category 1 with the codes below, or the
// server's failure as category 2).
//
// Threads: the start step and the two-factor answer run on the login
// dispatcher, the answers on the sender's dispatcher, the prompt on the
// prompt dispatcher; in the program all three are the main thread. There is
// no lock: each step runs only after the previous message was answered. The
// callables run on the thread of the step that ends the attempt and may
// release the login. The posted steps and the sender's callables keep it
// alive until the attempt ends.
//
// The password, the token and the session proof are never logged.
class AccountLogin : public std::enable_shared_from_this<AccountLogin>
{
public:
    // The codes of the failures the login raises itself (category 1).
    enum Failure : int
    {
        // The server wants a two-factor code and the key has no prompt.
        FailureNoTwoFactorPrompt = 1,
        FailureTimeout = 2,
        // No sender, no key or online-state code 0.
        FailureNotUsable = 3,
        // Neither a usable token nor a usable password, or no identity.
        FailureNoCredentials = 4,
        FailureSendRefused = 6,
        // Machine ID 0, an unknown or out-of-turn step, a cryptography error.
        FailureUnexpected = 7
    };

    // Session number, session proof (empty after the legacy step or a
    // cancel) and the server's final answer (null after a cancel).
    using ResultCallable = std::function<void(std::uint32_t sessionNumber,
                                              const klhelper::ByteArrayTuple& sessionProof,
                                              const std::shared_ptr<klhelper::BCommand>& answer)>;
    using ErrorCallable = std::function<void(const ErrorCode& error)>;

    // `onlineState` is the visibility to show, 1 to 4 (0: not usable).
    AccountLogin(std::shared_ptr<ISender> sender,
                 std::shared_ptr<klclientbase::IDispatcher> promptDispatcher,
                 std::shared_ptr<klclientbase::IDispatcher> loginDispatcher,
                 std::shared_ptr<LoginKey> loginKey, std::uint32_t onlineState);
    virtual ~AccountLogin();
    AccountLogin(const AccountLogin&) = delete;
    AccountLogin& operator=(const AccountLogin&) = delete;

    // Posts the start step to the login dispatcher. Once per login; the
    // login must be owned by a shared pointer.
    void Start(ResultCallable onResult, ErrorCallable onError);

    // The completion the two-factor prompt calls, once: posts the answer
    // step to the login dispatcher. A call while no code is asked for is
    // ignored (logged).
    void RespondToTfaChallenge(std::int32_t code, bool cancelled);

private:
    // The login command last sent, so that an answer is taken only for the
    // step it may follow.
    enum class Sent
    {
        Nothing,
        Start,
        Proof,
        Legacy,
        TwoFactorAnswer
    };

    void StartInternal();
    void Send(klhelper::BCommand& command, Sent step);
    void OnResponseSuccess(const std::shared_ptr<klhelper::BCommand>& answer);
    void OnResponseError(const std::shared_ptr<klhelper::BCommand>& answer, const ErrorCode& error);
    void HandleChallenge(const klhelper::BCommand& answer);
    void HandleLegacyLogin();
    void HandleTfaChallenge();
    void AnswerTfaChallenge(std::int32_t code, bool cancelled);
    void Succeed(std::uint32_t sessionNumber, const klhelper::ByteArrayTuple& sessionProof,
                 const std::shared_ptr<klhelper::BCommand>& answer);
    void Error(const ErrorCode& error);
    void Fail(int code) { Error(ErrorCode(code, ErrorCode::CategoryBackend)); }

    // The parameters every login command carries after its first ones.
    void AddMachineId(klhelper::BCommand& command) const;
    void AddFeatures(klhelper::BCommand& command) const;
    void AddClientTail(klhelper::BCommand& command) const;

    const std::shared_ptr<ISender> m_sender;
    const std::shared_ptr<klclientbase::IDispatcher> m_promptDispatcher;
    const std::shared_ptr<klclientbase::IDispatcher> m_loginDispatcher;
    const std::shared_ptr<LoginKey> m_loginKey;
    const std::uint32_t m_onlineState;
    ResultCallable m_onResult;
    ErrorCallable m_onError;
    std::unique_ptr<klencrypt::SRP> m_srp;
    std::uint32_t m_sessionNumber = 0;
    klhelper::ByteArrayTuple m_sessionProof;

    std::uint32_t m_machineId = 0;
    std::uint32_t m_tokenId = 0;
    Sent m_sent = Sent::Nothing;
    bool m_awaitingCode = false;
    bool m_finished = false;
};

}  // namespace Detail
}  // namespace klguibackend

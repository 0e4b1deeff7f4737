#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "session/authentication/IAuthenticationMethod.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

class CConnectParam;

// What the user is asked when an incoming connection waits for the user's
// consent, carried to the interface as a message-box command (type 17, no
// class).
struct AskForConfirmationConfig
{
    bool askAnyway = false;           // 0: ask even where the level forbids it
    bool noAdmissionCheck = false;    // 1: consent alone lets the partner in
    std::string partnerText;          // 2: narrow, no terminator
    std::wstring partnerDisplayText;  // 3
    std::wstring question;            // 4
    std::wstring title;               // 5
    std::wstring nearbySecret;        // 6: expected by nearby access
    std::uint32_t firstCode = 0;      // 7
    std::uint32_t rejectionCode = 0;  // 8: sent to a refused partner
    std::uint32_t thirdCode = 0;      // 9

    klhelper::BCommand ToCommand() const;
    static AskForConfirmationConfig FromCommand(const klhelper::BCommand& command);
    // The question of the login server for this session.
    static AskForConfirmationConfig ForLogin(const CConnectParam& param);
};

// Asks the machine's user to let an incoming partner in, over the IPC link,
// and turns the answer into an authentication result. Blocks the calling
// (login) thread until the answer or the time-out; stateless between calls.
class AskForConfirmationServer
{
public:
    static constexpr std::uint32_t kReplyTimeoutSeconds = 60;
    static constexpr std::uint32_t kAccept = 1;
    static constexpr std::uint32_t kRefuse = 2;
    using AdmissionCheck = std::function<bool(std::uint32_t)>;

    explicit AskForConfirmationServer(std::shared_ptr<klhelper::ISettings> settings);

    // Authenticated on consent (and admission), Denied with a rejection for
    // the partner in `out` when asking is forbidden or the user refuses,
    // Failed otherwise.
    klauthentication::AuthenticationStepResult Confirm(const AskForConfirmationConfig& config,
                                                       const AdmissionCheck& admission,
                                                       std::uint32_t confirmationValue,
                                                       std::shared_ptr<klhelper::BCommand>& out);
    // The user's choice; 0 without an answer.
    std::uint32_t ExecuteQuickAccessMsgBox(const AskForConfirmationConfig& config,
                                           std::uint32_t confirmationValue);

private:
    const std::shared_ptr<klhelper::ISettings> m_settings;
};

}  // namespace klshared

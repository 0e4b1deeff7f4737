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

// What the user is asked when an incoming connection waits for the user's
// consent, carried to the interface as a message-box command (type 17, no
// class; the numbers are the parameters). Built by ConfirmationTexts.h.
struct AskForConfirmationConfig
{
    // 0: a smart-access request, asked even where the level forbids asking.
    bool askAnyway = false;
    // 1: a presentation; consent alone lets the partner in.
    bool noAdmissionCheck = false;
    std::string partnerText;          // 2: narrow, no terminator
    std::wstring partnerDisplayText;  // 3: the partner's name in the box
    std::wstring question;            // 4
    std::wstring title;               // 5
    std::wstring nearbySecret;        // 6: expected by nearby access
    // 7: the message box's kind: 9 access, remote control and files, 8 a
    // presentation, 0 another request.
    std::uint32_t firstCode = 0;
    // 8: sent to a refused partner: 4 access, 5 a presentation, else 0.
    std::uint32_t rejectionCode = 0;
    // 9: the partner's number, shown in the box in decimal.
    std::uint32_t thirdCode = 0;

    klhelper::BCommand ToCommand() const;
    static AskForConfirmationConfig FromCommand(const klhelper::BCommand& command);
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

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
// class; each field its parameter of the same name). Built by
// ConfirmationTexts.h.
struct AskForConfirmationConfig
{
    static constexpr std::uint8_t kParamAskAnyway = 0;
    static constexpr std::uint8_t kParamNoAdmissionCheck = 1;
    static constexpr std::uint8_t kParamPartnerText = 2;
    static constexpr std::uint8_t kParamPartnerDisplayText = 3;
    static constexpr std::uint8_t kParamQuestion = 4;
    static constexpr std::uint8_t kParamTitle = 5;
    static constexpr std::uint8_t kParamNearbySecret = 6;
    static constexpr std::uint8_t kParamFirstCode = 7;
    static constexpr std::uint8_t kParamRejectionCode = 8;
    static constexpr std::uint8_t kParamThirdCode = 9;

    // A smart-access request, asked even where the level forbids asking.
    bool askAnyway = false;
    // A presentation; consent alone lets the partner in.
    bool noAdmissionCheck = false;
    std::string partnerText;          // narrow, no terminator
    std::wstring partnerDisplayText;  // the partner's name in the box
    std::wstring question;
    std::wstring title;
    std::wstring nearbySecret;  // expected by nearby access
    // The message box's kind: 9 access, remote control and files, 8 a
    // presentation, 0 another request.
    std::uint32_t firstCode = 0;
    // Sent to a refused partner: 4 access, 5 a presentation, else 0.
    std::uint32_t rejectionCode = 0;
    // The partner's number, shown in the box in decimal.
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
    // The question to the interface (type 26, class 1) and its answer.
    static constexpr std::uint8_t kParamConfirmationValue = 1;
    static constexpr std::uint8_t kParamConfig = 2;
    static constexpr std::uint8_t kParamChoice = 3;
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

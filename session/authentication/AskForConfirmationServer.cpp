#include "session/authentication/AskForConfirmationServer.h"

#include <mutex>

#include "core/logging/Logging.h"
#include "core/threads/CEvent.h"
#include "session/login/LoginCommands.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
namespace
{
constexpr std::uint8_t kMessageBoxType = 17;
constexpr std::uint8_t kQuestionType = 26;
constexpr std::uint32_t kSmartAccessBit = 4;
constexpr std::uint32_t kAdmissionKind = 4;
constexpr std::uint32_t kForbiddenReason = 4;

bool ConfirmBool(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParamBool(number).second;
}

klhelper::BCommand Rejection(std::uint32_t reason)
{
    klhelper::BCommand command = login::CreateLoginCommand(login::KLCmdAuthenticate);
    command.AddParamUInt(login::auth::kRejectionReason, reason);
    return command;
}
}  // namespace

klhelper::BCommand AskForConfirmationConfig::ToCommand() const
{
    klhelper::BCommand command(kMessageBoxType);
    login::AddBool(command, kParamAskAnyway, askAnyway);
    login::AddBool(command, kParamNoAdmissionCheck, noAdmissionCheck);
    command.AddParam(kParamPartnerText, partnerText);
    command.AddParam(kParamPartnerDisplayText, partnerDisplayText);
    command.AddParam(kParamQuestion, question);
    command.AddParam(kParamTitle, title);
    command.AddParam(kParamNearbySecret, nearbySecret);
    command.AddParamUInt(kParamFirstCode, firstCode);
    command.AddParamUInt(kParamRejectionCode, rejectionCode);
    command.AddParamUInt(kParamThirdCode, thirdCode);
    return command;
}

AskForConfirmationConfig AskForConfirmationConfig::FromCommand(const klhelper::BCommand& command)
{
    AskForConfirmationConfig config;
    config.askAnyway = ConfirmBool(command, kParamAskAnyway);
    config.noAdmissionCheck = ConfirmBool(command, kParamNoAdmissionCheck);
    config.partnerText = command.GetParamStringA(kParamPartnerText).second;
    config.partnerDisplayText = command.GetParamString(kParamPartnerDisplayText).second;
    config.question = command.GetParamString(kParamQuestion).second;
    config.title = command.GetParamString(kParamTitle).second;
    config.nearbySecret = command.GetParamString(kParamNearbySecret).second;
    config.firstCode = command.GetParamUInt(kParamFirstCode).second;
    config.rejectionCode = command.GetParamUInt(kParamRejectionCode).second;
    config.thirdCode = command.GetParamUInt(kParamThirdCode).second;
    return config;
}

AskForConfirmationServer::AskForConfirmationServer(std::shared_ptr<klhelper::ISettings> settings)
    : m_settings(std::move(settings))
{
}

klauthentication::AuthenticationStepResult AskForConfirmationServer::Confirm(
    const AskForConfirmationConfig& config, const AdmissionCheck& admission,
    std::uint32_t confirmationValue, std::shared_ptr<klhelper::BCommand>& out)
{
    const wchar_t* levelKey = L"Security\\Security_Limit_Authentication_Level";
    const std::uint32_t level = m_settings && m_settings->IsPropertyRegistered(levelKey)
                                    ? static_cast<std::uint32_t>(m_settings->GetInt(levelKey))
                                    : 0;
    if ((level & kSmartAccessBit) == 0 && !config.askAnyway)
    {
        out = std::make_shared<klhelper::BCommand>(Rejection(kForbiddenReason));
        PostStatusError("IDS_STATUS_AUTHENTICATIONREJECTED", L"", L"");
        klhelper::Log(
            L"AskForConfirmationServer: The Security Limit Access Level denied incoming "
            L"Smart Access connections",
            klhelper::LogLevelInfo);
        return klauthentication::Denied;
    }
    switch (ExecuteQuickAccessMsgBox(config, confirmationValue))
    {
        case kAccept:
            return config.noAdmissionCheck || (admission && admission(kAdmissionKind))
                       ? klauthentication::Authenticated
                       : klauthentication::Failed;
        case kRefuse:
            out = std::make_shared<klhelper::BCommand>(Rejection(config.rejectionCode));
            PostStatusError("IDS_STATUS_AUTHENTICATIONREJECTED", L"", L"");
            klhelper::Log(L"AskForConfirmationServer: smart access rejected",
                          klhelper::LogLevelInfo);
            return klauthentication::Denied;
        default:
            return klauthentication::Failed;
    }
}

std::uint32_t AskForConfirmationServer::ExecuteQuickAccessMsgBox(
    const AskForConfirmationConfig& config, std::uint32_t confirmationValue)
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        return 0;
    }
    klhelper::BCommand question(kQuestionType, 1, nullptr);
    question.AddParamUInt(kParamConfirmationValue, confirmationValue);
    question.AddParam(kParamConfig, config.ToCommand().Serialize());
    struct Answer
    {
        klhelper::CEvent done{false};
        std::mutex mutex;
        std::uint32_t choice = 0;
    };
    const auto answer = std::make_shared<Answer>();
    endpoint->SendCommandWithResponse(
        question, ISettingsIpcEndpoint::kInterfaceProcessType,
        [answer](const klhelper::BCommand& reply, ISettingsIpcEndpoint::ResponseResult result)
        {
            if (result == ISettingsIpcEndpoint::ResponseAnswered)
            {
                std::lock_guard<std::mutex> lock(answer->mutex);
                answer->choice = reply.GetParamUInt(kParamChoice).second;
            }
            answer->done.Set(1, true);
        },
        kReplyTimeoutSeconds);
    answer->done.Wait();
    std::lock_guard<std::mutex> lock(answer->mutex);
    return answer->choice;
}

}  // namespace klshared

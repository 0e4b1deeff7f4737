#include "gui/contacts/account/AccountLogin.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/identity/ProductEdition.h"
#include "core/io/IDispatcher.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/SRP.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/hashes/CMD5Hash.h"
#include "gui/contacts/account/AccountLoginCommands.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/account/requests/Sender.h"
#include "gui/contacts/account/requests/ServerErrorTexts.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/FeatureMasks.h"

namespace klguibackend
{
namespace Detail
{
namespace
{
using klhelper::BCommand;
using klhelper::ByteArrayTuple;

constexpr std::uint8_t kLoginCommand = accountlogin::kType;
constexpr std::uint32_t kLoginMode = 3;

// The steps of a command or an answer (accountlogin::kParamStep).
constexpr std::uint8_t kStepStart = 1;
constexpr std::uint8_t kStepProof = 2;
constexpr std::uint8_t kStepLegacy = 3;
constexpr std::uint8_t kStepSignedIn = 4;
constexpr std::uint8_t kStepTwoFactor = 5;
constexpr std::uint8_t kStepTwoFactorAnswer = 6;

// Parameter 208 of the proof: which kind of key proved the account.
constexpr std::uint32_t kKeyKindStored = 2047;
constexpr std::uint32_t kKeyKindDetachedMeeting = 129;
constexpr std::uint32_t kKeyKindDetached = 1;

std::uint32_t ReadMachineId()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(L"ClientIdOfSession"))
    {
        return 0;
    }
    return static_cast<std::uint32_t>(settings->GetInt(L"ClientIdOfSession"));
}

void AddStep(BCommand& command, std::uint8_t step)
{
    klhelper::AddParamUInt8(command, accountlogin::kParamStep, step);
}

std::wstring ReplacePlaceholder(std::wstring text, const std::wstring& value)
{
    const std::wstring placeholder = L"%1%";
    const std::size_t at = text.find(placeholder);
    if (at != std::wstring::npos)
    {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

}  // namespace

AccountLogin::AccountLogin(std::shared_ptr<ISender> sender,
                           std::shared_ptr<klclientbase::IDispatcher> promptDispatcher,
                           std::shared_ptr<klclientbase::IDispatcher> loginDispatcher,
                           std::shared_ptr<LoginKey> loginKey, std::uint32_t onlineState)
    : m_sender(std::move(sender)),
      m_promptDispatcher(std::move(promptDispatcher)),
      m_loginDispatcher(std::move(loginDispatcher)),
      m_loginKey(std::move(loginKey)),
      m_onlineState(onlineState)
{
}

AccountLogin::~AccountLogin() = default;

void AccountLogin::Start(ResultCallable onResult, ErrorCallable onError)
{
    klhelper::Log(L"AccountLogin::Start: Trying account authentication", klhelper::LogLevelInfo);
    m_onResult = std::move(onResult);
    m_onError = std::move(onError);
    if (!m_loginDispatcher)
    {
        // Nowhere to run the start step: the attempt ends here.
        Fail(FailureNotUsable);
        return;
    }
    m_loginDispatcher->Post([self = shared_from_this()] { self->StartInternal(); });
}

void AccountLogin::StartInternal()
{
    if (!m_sender || !m_loginKey || m_onlineState == 0)
    {
        Fail(FailureNotUsable);
        return;
    }
    m_machineId = ReadMachineId();
    if (m_machineId == 0)
    {
        klhelper::Log(L"AccountLogin::Start: AccountQuorlix ID is 0", klhelper::LogLevelCritical);
        Fail(FailureUnexpected);
        return;
    }
    std::wstring secret;
    if (m_loginKey->HasTokenCredential())
    {
        const klguibackend::Account::LoginToken token = m_loginKey->GetLoginToken();
        secret = token.token;
        m_tokenId = token.tokenId;
    }
    else if (m_loginKey->HasPasswordCredential())
    {
        secret = m_loginKey->GetPassword();
    }
    else
    {
        Fail(FailureNoCredentials);
        return;
    }
    const std::wstring name = m_loginKey->GetAccountName();
    const std::uint32_t accountId = m_loginKey->GetAccountId();
    if (name.empty() && accountId == 0)
    {
        Fail(FailureNoCredentials);
        return;
    }

    BCommand start(kLoginCommand);
    start.AddParamUInt(accountlogin::kParamMode, kLoginMode);
    AddStep(start, kStepStart);
    if (!name.empty())
    {
        start.AddParam(accountlogin::kParamAccountName, name);
    }
    else
    {
        start.AddParamUInt(accountlogin::kParamAccountId, accountId);
    }
    AddMachineId(start);
    AddFeatures(start);
    start.AddParam(accountlogin::kParamLanguage, TranslateStringID(L"IDS_LNG"));
    klhelper::AddParamUInt8(start, accountlogin::kParamClientFlag, 1);
    if (m_tokenId != 0)
    {
        start.AddParamUInt(accountlogin::kParamTokenId, m_tokenId);
    }
    try
    {
        m_srp = std::make_unique<klencrypt::SRP>(secret, ByteArrayTuple());
        start.AddParam(accountlogin::kParamSrpValue, m_srp->CreateClientPublicValue());
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(
            L"AccountLogin::Start: encryption error " + klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        Fail(FailureUnexpected);
        return;
    }
    Send(start, Sent::Start);
}

void AccountLogin::Send(BCommand& command, Sent step)
{
    m_sent = step;
    auto self = shared_from_this();
    const bool sent = m_sender->SendRequest(
        command,
        [self](const std::shared_ptr<BCommand>& answer, const std::wstring&)
        { self->OnResponseSuccess(answer); },
        [self](const std::shared_ptr<BCommand>& answer, const ErrorCode& error)
        { self->OnResponseError(answer, error); },
        [self](std::uint8_t) { self->Fail(FailureTimeout); });
    if (!sent)
    {
        Fail(FailureSendRefused);
    }
}

void AccountLogin::OnResponseSuccess(const std::shared_ptr<BCommand>& answer)
{
    const Sent answered = m_sent;
    m_sent = Sent::Nothing;
    const auto step = answer ? answer->GetParamUChar(accountlogin::kParamStep)
                             : std::pair<std::uint32_t, std::uint8_t>();
    if (step.first != 1)
    {
        Fail(FailureUnexpected);
        return;
    }
    switch (step.second)
    {
        case kStepStart:
            HandleChallenge(*answer);
            return;
        case kStepLegacy:
            // The legacy command sends an unsalted digest of the password:
            // it is taken only where a real server asks for it, in answer
            // to the start of a password login, so that a forged answer
            // cannot turn an SRP login into it.
            if (answered != Sent::Start || m_tokenId != 0)
            {
                klhelper::Log(L"AccountLogin::OnResponseSuccess: legacy login refused here",
                              klhelper::LogLevelCritical);
                Fail(FailureUnexpected);
                return;
            }
            HandleLegacyLogin();
            return;
        case kStepSignedIn:
        {
            klhelper::Log(L"AccountLogin::OnResponseSuccess: Authentication successful",
                          klhelper::LogLevelInfo);
            const auto number = answer->GetParamUInt(accountlogin::kParamSessionNumber);
            Succeed(number.first != 0 ? number.second : 0, m_sessionProof, answer);
            return;
        }
        case kStepTwoFactor:
            HandleTfaChallenge();
            return;
        default:
            Fail(FailureUnexpected);
            return;
    }
}

void AccountLogin::HandleChallenge(const BCommand& answer)
{
    const std::uint32_t accountId = answer.GetParamUInt(accountlogin::kParamAccountId).second;
    m_sessionNumber = answer.GetParamUInt(accountlogin::kParamSessionNumber).second;
    const ByteArrayTuple salt = answer.GetParam(accountlogin::kParamSrpValue);
    const ByteArrayTuple serverPublicValue = answer.GetParam(accountlogin::kParamServerPublicValue);
    klhelper::Log(L"AccountLogin::HandleChallenge: Try V2Login", klhelper::LogLevelInfo);
    if (!m_srp)
    {
        Fail(FailureUnexpected);
        return;
    }
    try
    {
        // The account ID in decimal, never the name the user typed: the
        // verifier was made with it. Written unsigned, as the server does.
        ByteArrayTuple proof;
        if (!m_srp->FinishLogin(serverPublicValue, salt, std::to_wstring(accountId), proof))
        {
            Fail(FailureUnexpected);
            return;
        }
        m_sessionProof = proof;
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"AccountLogin::HandleChallenge: encryption error " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        Fail(FailureUnexpected);
        return;
    }

    BCommand proof(kLoginCommand);
    AddMachineId(proof);
    if (m_tokenId != 0)
    {
        proof.AddParamUInt(accountlogin::kParamTokenId, m_tokenId);
    }
    AddFeatures(proof);
    proof.AddParamUInt(accountlogin::kParamOnlineState, m_onlineState);
    AddStep(proof, kStepProof);
    proof.AddParam(accountlogin::kParamSessionProof, m_sessionProof);
    AddClientTail(proof);
    proof.AddParamUInt(accountlogin::kParamSessionNumber, m_sessionNumber);
    const std::uint32_t keyKind = !m_loginKey->IsDetached()         ? kKeyKindStored
                                  : klhelper::IsEditionPocketmeet() ? kKeyKindDetachedMeeting
                                                                    : kKeyKindDetached;
    proof.AddParamUInt(accountlogin::kParamKeyKind, keyKind);
    proof.AddParamUInt(accountlogin::kParamMode, kLoginMode);
    Send(proof, Sent::Proof);
}

void AccountLogin::HandleLegacyLogin()
{
    klhelper::Log(L"AccountLogin::HandleLegacyLogin: Try LegacyLogin", klhelper::LogLevelInfo);
    if (!m_loginKey)
    {
        Fail(FailureUnexpected);
        return;
    }
    klhelper::CMD5Hash md5;
    std::uint32_t length = 0;
    if (!md5.UpdateString(m_loginKey->GetPassword()))
    {
        Fail(FailureUnexpected);
        return;
    }
    const std::shared_ptr<std::uint8_t> digest = md5.Final(length);

    BCommand legacy(kLoginCommand);
    legacy.AddParam(accountlogin::kParamPasswordDigest, digest.get(),
                    static_cast<std::int32_t>(length));
    legacy.AddParam(accountlogin::kParamAccountName, m_loginKey->GetAccountName());
    AddMachineId(legacy);
    legacy.AddParamUInt(accountlogin::kParamOnlineState, m_onlineState);
    klhelper::AddParamUInt8(legacy, accountlogin::kParamClientFlag, 1);
    AddFeatures(legacy);
    legacy.AddParam(accountlogin::kParamLanguage, TranslateStringID(L"IDS_LNG"));
    AddStep(legacy, kStepLegacy);
    legacy.AddParamUInt(accountlogin::kParamMode, kLoginMode);
    // No SRP took place: the success hands on an empty proof.
    m_sessionProof = ByteArrayTuple();
    Send(legacy, Sent::Legacy);
}

void AccountLogin::HandleTfaChallenge()
{
    const klguibackend::Account::TwoFactorPrompt prompt =
        m_loginKey ? m_loginKey->GetTwoFactorPrompt() : klguibackend::Account::TwoFactorPrompt();
    if (!prompt || !m_promptDispatcher)
    {
        Fail(FailureNoTwoFactorPrompt);
        return;
    }
    klhelper::Log(L"AccountLogin::HandleTfaChallenge: trying TFA Code", klhelper::LogLevelInfo);
    m_awaitingCode = true;
    // No time-out of its own: the user takes as long as the user takes.
    m_promptDispatcher->Post(
        [self = shared_from_this(), prompt]
        {
            prompt([self](std::int32_t code, bool cancelled)
                   { self->RespondToTfaChallenge(code, cancelled); });
        });
}

void AccountLogin::RespondToTfaChallenge(std::int32_t code, bool cancelled)
{
    m_loginDispatcher->Post([self = shared_from_this(), code, cancelled]
                            { self->AnswerTfaChallenge(code, cancelled); });
}

void AccountLogin::AnswerTfaChallenge(std::int32_t code, bool cancelled)
{
    if (!m_awaitingCode || m_finished)
    {
        klhelper::Log(L"AccountLogin::RespondToTfaChallenge: no code was asked for",
                      klhelper::LogLevelWarning);
        return;
    }
    m_awaitingCode = false;
    if (cancelled)
    {
        Succeed(0, ByteArrayTuple(), nullptr);
        return;
    }
    BCommand answer(kLoginCommand);
    AddMachineId(answer);
    AddFeatures(answer);
    answer.AddParamUInt(accountlogin::kParamOnlineState, m_onlineState);
    AddStep(answer, kStepTwoFactorAnswer);
    answer.AddParam(accountlogin::kParamSessionProof, m_sessionProof);
    answer.AddParamUInt(accountlogin::kParamTwoFactorCode, static_cast<std::uint32_t>(code));
    AddClientTail(answer);
    answer.AddParamUInt(accountlogin::kParamSessionNumber, m_sessionNumber);
    answer.AddParamUInt(accountlogin::kParamMode, kLoginMode);
    Send(answer, Sent::TwoFactorAnswer);
}

void AccountLogin::OnResponseError(const std::shared_ptr<BCommand>& answer, const ErrorCode& error)
{
    m_sent = Sent::Nothing;
    ErrorCode result = error;
    if (error.GetCategory() == ErrorCode::CategoryServer)
    {
        switch (error.GetCode())
        {
            case 24:
            case 60:
            case 66:
                break;
            case 34:
                result.SetText(
                    ReplacePlaceholder(TranslateStringID(L"IDS_BUDDY_SERVERERROR_34"),
                                       TranslateStringID(L"IDS_RESEND_VALIDATION_MAIL")));
                break;
            case 40:
            case 41:
                result.SetText(ReplacePlaceholder(
                    ServerErrorText(error.GetCode()),
                    answer ? answer->GetParamString(accountlogin::kParamServerText).second
                           : std::wstring()));
                break;
            default:
                klhelper::Log(L"AccountLogin::OnResponseError: Unexpected error code",
                              klhelper::LogLevelCritical);
                break;
        }
    }
    else
    {
        klhelper::Log(L"AccountLogin::OnResponseError: Unexpected error category",
                      klhelper::LogLevelCritical);
    }
    Error(result);
}

void AccountLogin::Succeed(std::uint32_t sessionNumber, const ByteArrayTuple& sessionProof,
                           const std::shared_ptr<BCommand>& answer)
{
    if (m_finished)
    {
        return;
    }
    m_finished = true;
    ResultCallable onResult = std::move(m_onResult);
    m_onError = nullptr;
    if (onResult)
    {
        onResult(sessionNumber, sessionProof, answer);
    }
}

void AccountLogin::Error(const ErrorCode& error)
{
    if (m_finished)
    {
        return;
    }
    m_finished = true;
    klhelper::Log(
        klhelper::LogFormat(L"AccountLogin::Error: Authentication failed with error %1%") %
            error.GetCode(),
        klhelper::LogLevelError);
    ErrorCallable onError = std::move(m_onError);
    m_onResult = nullptr;
    if (onError)
    {
        onError(error);
    }
}

void AccountLogin::AddMachineId(BCommand& command) const
{
    command.AddParamUInt(accountlogin::kParamMachineId, m_machineId);
}

void AccountLogin::AddFeatures(BCommand& command) const
{
    const auto settings = klshared::GetUserSettings();
    command.AddParamUInt(accountlogin::kParamSupportedFeatures,
                         klclientbase::GetSupportedFeatures(settings));
    command.AddParamUInt(accountlogin::kParamSupportedFeatures2,
                         klclientbase::GetSupportedFeatures2(settings));
}

void AccountLogin::AddClientTail(BCommand& command) const
{
    klhelper::AddParamUInt8(command, accountlogin::kParamClientFlag, 1);
    command.AddParam(accountlogin::kParamLanguage, TranslateStringID(L"IDS_LNG"));
}

}  // namespace Detail
}  // namespace klguibackend

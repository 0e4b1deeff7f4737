#include "session/authentication/CAuthenticationSRP_Passive.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/account/SRP.h"
#include "session/login/LoginCommands.h"

namespace klshared
{
namespace
{
using klauthentication::AuthenticationStepResult;

AuthenticationStepResult FailPassive(const wchar_t* text)
{
    klhelper::Log(text, klhelper::LogLevelError);
    return klauthentication::Failed;
}
}  // namespace

CAuthenticationSRP_Passive::CAuthenticationSRP_Passive(const klhelper::ByteArrayTuple& verifier,
                                                       const klhelper::ByteArrayTuple& salt)
    : m_verifier(verifier), m_salt(salt)
{
}

AuthenticationStepResult CAuthenticationSRP_Passive::Step(
    const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out)
{
    out.reset();
    switch (m_state)
    {
        case StepStart:
            return StepStartInternal(out);
        case StepReceiveClientData:
            return StepReceiveClientDataInternal(in, out);
        case StepReceiveVerifyClientSecret:
            return StepVerifyClientSecretInternal(in);
        default:
            klhelper::Log(
                klhelper::LogFormat(L"CAuthenticationSRP_Passive, invalid step %1%") % m_state,
                klhelper::LogLevelError);
            return klauthentication::Failed;
    }
}

AuthenticationStepResult CAuthenticationSRP_Passive::StepStartInternal(
    std::shared_ptr<klhelper::BCommand>& out)
{
    m_state = StateFailed;
    if (m_verifier.Empty() || m_salt.Empty())
    {
        return FailPassive(L"CAuthenticationSRP_Passive, Step_Start: PasswordVerifier/Salt empty!");
    }
    out.reset();
    m_state = StepReceiveClientData;
    return klauthentication::Continue;
}

AuthenticationStepResult CAuthenticationSRP_Passive::StepReceiveClientDataInternal(
    const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out)
{
    m_state = StateFailed;
    if (!in)
    {
        return FailPassive(L"CAuthenticationSRP_Passive, Step_Receive_ClientData: cmdIn empty!");
    }
    const klhelper::ByteArrayTuple clientData = in->GetParam(login::auth::kSRPClientData);
    if (clientData.Empty())
    {
        return FailPassive(
            L"CAuthenticationSRP_Passive, Step_Receive_ClientData: clientData empty!");
    }
    klhelper::ByteArrayTuple serverChallenge;
    klhelper::ByteArrayTuple secret;
    if (!klencrypt::SRP::CreateChallengeAndSecret(clientData, m_verifier, serverChallenge, secret))
    {
        return FailPassive(
            L"CAuthenticationSRP_Passive, Step_Receive_ClientData: CreateChallengeAndSecret "
            L"failed!");
    }
    m_serverSecret = secret;
    out = std::make_shared<klhelper::BCommand>(login::CreateLoginCommand(login::KLCmdAuthenticate));
    out->AddParam(login::auth::kSRPServerChallenge, serverChallenge);
    out->AddParam(login::auth::kSRPSalt, m_salt);
    m_state = StepReceiveVerifyClientSecret;
    return klauthentication::Continue;
}

AuthenticationStepResult CAuthenticationSRP_Passive::StepVerifyClientSecretInternal(
    const std::shared_ptr<klhelper::BCommand>& in)
{
    m_state = StateFailed;
    if (!in)
    {
        return FailPassive(
            L"CAuthenticationSRP_Passive, Step_Receive_VerifyClientSecret: cmdIn empty!");
    }
    const klhelper::ByteArrayTuple clientSecret = in->GetParam(login::auth::kSRPClientSecret);
    if (clientSecret.Empty())
    {
        return FailPassive(
            L"CAuthenticationSRP_Passive, Step_Receive_VerifyClientSecret: clientSecret empty!");
    }
    if (m_serverSecret.Empty())
    {
        return klauthentication::Failed;
    }
    if (clientSecret.Length() != m_serverSecret.Length())
    {
        return FailPassive(
            L"CAuthenticationSRP_Passive, Step_Receive_VerifyClientSecret: "
            L"clientSecret.len!=serverSecret.len");
    }
    if (!klencrypt::SRP::SecretsMatch(m_serverSecret, clientSecret))
    {
        return FailPassive(
            L"CAuthenticationSRP_Passive, Step_Receive_VerifyClientSecret: "
            L"clientSecret!=serverSecret");
    }
    m_state = StateAuthenticated;
    return klauthentication::Authenticated;
}

}  // namespace klshared

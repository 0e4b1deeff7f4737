#include "session/authentication/CAuthenticationSRP_Active.h"

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/account/SRP.h"
#include "session/login/LoginCommands.h"

namespace klauthentication
{
namespace
{
AuthenticationStepResult FailActive(const wchar_t* text)
{
    klhelper::Log(text, klhelper::LogLevelError);
    return Failed;
}
}  // namespace

CAuthenticationSRP_Active::CAuthenticationSRP_Active(const std::wstring& password,
                                                     const std::wstring& serverIdentifier)
    : m_srp(std::make_unique<klencrypt::SRP>(password, klhelper::ByteArrayTuple())),
      m_password(password),
      m_serverIdentifier(serverIdentifier)
{
}

CAuthenticationSRP_Active::~CAuthenticationSRP_Active() = default;

AuthenticationStepResult CAuthenticationSRP_Active::Step(
    const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out)
{
    out.reset();
    switch (m_state)
    {
        case StepStart:
            return StepStartInternal(out);
        case StepReceiveServerChallenge:
            return StepReceiveServerChallengeInternal(in, out);
        default:
            klhelper::Log(
                klhelper::LogFormat(L"CAuthenticationSRP_Active, invalid step %1%") % m_state,
                klhelper::LogLevelError);
            return Failed;
    }
}

AuthenticationStepResult CAuthenticationSRP_Active::StepStartInternal(
    std::shared_ptr<klhelper::BCommand>& out)
{
    // A failure here leaves the state at the start.
    if (m_password.empty())
    {
        return FailActive(L"CAuthenticationSRP_Active, Step_Start: password is empty!");
    }
    if (m_serverIdentifier.empty())
    {
        return FailActive(L"CAuthenticationSRP_Active, Step_Start: server identifier is empty!");
    }
    const klhelper::ByteArrayTuple clientData = m_srp->CreateClientPublicValue();
    if (clientData.Empty())
    {
        return FailActive(L"CAuthenticationSRP_Active, Step_Start: clientData empty!");
    }
    out = std::make_shared<klhelper::BCommand>(
        klshared::login::CreateLoginCommand(klshared::login::KLCmdAuthenticate));
    out->AddParam(klshared::login::auth::kSRPClientData, clientData);
    m_state = StepReceiveServerChallenge;
    return Continue;
}

AuthenticationStepResult CAuthenticationSRP_Active::StepReceiveServerChallengeInternal(
    const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out)
{
    m_state = StateFailed;
    if (!in)
    {
        return FailActive(L"CAuthenticationSRP_Active, Step_Receive_ServerChallenge: cmdIn empty!");
    }
    const klhelper::ByteArrayTuple challenge =
        in->GetParam(klshared::login::auth::kSRPServerChallenge);
    if (challenge.Empty())
    {
        return FailActive(
            L"CAuthenticationSRP_Active, Step_Receive_ServerChallenge: serverChallenge empty!");
    }
    const klhelper::ByteArrayTuple salt = in->GetParam(klshared::login::auth::kSRPSalt);
    if (salt.Empty())
    {
        return FailActive(L"CAuthenticationSRP_Active, Step_Receive_ServerChallenge: salt empty!");
    }
    klhelper::ByteArrayTuple secret;
    if (!m_srp->FinishLogin(challenge, salt, m_serverIdentifier, secret))
    {
        return FailActive(
            L"CAuthenticationSRP_Active, Step_Receive_ServerChallenge: FinishLogin() failed!");
    }
    out = std::make_shared<klhelper::BCommand>(
        klshared::login::CreateLoginCommand(klshared::login::KLCmdAuthenticate));
    out->AddParam(klshared::login::auth::kSRPClientSecret, secret);
    m_state = StateDone;
    return Authenticated;
}

}  // namespace klauthentication

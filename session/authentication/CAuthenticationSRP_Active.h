#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/authentication/IAuthenticationMethod.h"

namespace klencrypt
{
class SRP;
}

namespace klauthentication
{

// The connecting side's password proof by SRP: sends A, answers the server's
// B and salt with its 32-byte session key and reports Authenticated once the
// key is out; whether the password was right arrives later, in the server's
// verdict.
//
// Runs on its login's thread only.
class CAuthenticationSRP_Active : public IAuthenticationMethod
{
public:
    enum State : std::int32_t
    {
        StepStart = 0,
        StepReceiveServerChallenge = 1,
        StateDone = 3,
        StateFailed = 4
    };

    CAuthenticationSRP_Active(const std::wstring& password, const std::wstring& serverIdentifier);
    ~CAuthenticationSRP_Active() override;

    AuthenticationStepResult Step(const std::shared_ptr<klhelper::BCommand>& in,
                                  std::shared_ptr<klhelper::BCommand>& out) override;

    std::int32_t GetState() const { return m_state; }

private:
    AuthenticationStepResult StepStartInternal(std::shared_ptr<klhelper::BCommand>& out);
    AuthenticationStepResult StepReceiveServerChallengeInternal(
        const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out);

    std::int32_t m_state = StepStart;
    const std::unique_ptr<klencrypt::SRP> m_srp;
    const std::wstring m_password;
    const std::wstring m_serverIdentifier;
};

}  // namespace klauthentication

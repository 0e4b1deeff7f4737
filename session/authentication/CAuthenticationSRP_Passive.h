#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"
#include "session/authentication/IAuthenticationMethod.h"

namespace klshared
{

// The receiving side's password proof by SRP: holds only the verifier and
// salt of one stored password. Waits for the client's A, answers B and the
// salt, and accepts when the client's session key equals its own (compared
// in constant time). The server sends no proof of its own: the peers expect
// none.
//
// Runs on its login's thread only.
class CAuthenticationSRP_Passive : public klauthentication::IAuthenticationMethod
{
public:
    enum State : std::int32_t
    {
        StepStart = 0,
        StepReceiveClientData = 1,
        StepReceiveVerifyClientSecret = 2,
        StateAuthenticated = 3,
        StateFailed = 4
    };

    CAuthenticationSRP_Passive(const klhelper::ByteArrayTuple& verifier,
                               const klhelper::ByteArrayTuple& salt);

    klauthentication::AuthenticationStepResult Step(
        const std::shared_ptr<klhelper::BCommand>& in,
        std::shared_ptr<klhelper::BCommand>& out) override;

    std::int32_t GetState() const { return m_state; }

private:
    klauthentication::AuthenticationStepResult StepStartInternal(
        std::shared_ptr<klhelper::BCommand>& out);
    klauthentication::AuthenticationStepResult StepReceiveClientDataInternal(
        const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out);
    klauthentication::AuthenticationStepResult StepVerifyClientSecretInternal(
        const std::shared_ptr<klhelper::BCommand>& in);

    std::int32_t m_state = StepStart;
    const klhelper::ByteArrayTuple m_verifier;
    const klhelper::ByteArrayTuple m_salt;
    klhelper::ByteArrayTuple m_serverSecret;
};

}  // namespace klshared

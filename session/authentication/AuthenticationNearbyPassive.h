#pragma once

#include <cstdint>
#include <memory>

#include "session/authentication/AskForConfirmationServer.h"
#include "session/authentication/IAuthenticationMethod.h"

namespace klshared
{

// The receiving side of nearby access: the partner presents the access
// record of its invitation (parameter 27 of its KLCmdAuthenticate); when
// its secret is the one expected for this session, the machine's user
// decides. One attempt; login thread.
class AuthenticationNearbyPassive : public klauthentication::IAuthenticationMethod
{
public:
    static constexpr std::uint8_t kRecordParam = 27;

    AuthenticationNearbyPassive(std::unique_ptr<AskForConfirmationConfig> config,
                                std::uint32_t confirmationValue,
                                AskForConfirmationServer::AdmissionCheck admission,
                                std::shared_ptr<klhelper::ISettings> settings);
    ~AuthenticationNearbyPassive() override;

    klauthentication::AuthenticationStepResult Step(
        const std::shared_ptr<klhelper::BCommand>& in,
        std::shared_ptr<klhelper::BCommand>& out) override;

private:
    std::int32_t m_state = 0;
    const std::unique_ptr<AskForConfirmationConfig> m_config;
    const std::uint32_t m_confirmationValue;
    const AskForConfirmationServer::AdmissionCheck m_admission;
    const std::shared_ptr<klhelper::ISettings> m_settings;
};

}  // namespace klshared

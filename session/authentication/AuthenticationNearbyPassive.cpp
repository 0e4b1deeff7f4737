#include "session/authentication/AuthenticationNearbyPassive.h"

#include "core/logging/Logging.h"
#include "session/connect/NearbyAccess.h"

namespace klshared
{

AuthenticationNearbyPassive::AuthenticationNearbyPassive(
    std::unique_ptr<AskForConfirmationConfig> config, std::uint32_t confirmationValue,
    AskForConfirmationServer::AdmissionCheck admission,
    std::shared_ptr<klhelper::ISettings> settings)
    : m_config(std::move(config)),
      m_confirmationValue(confirmationValue),
      m_admission(std::move(admission)),
      m_settings(std::move(settings))
{
}

AuthenticationNearbyPassive::~AuthenticationNearbyPassive() = default;

klauthentication::AuthenticationStepResult AuthenticationNearbyPassive::Step(
    const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out)
{
    switch (m_state)
    {
        case 0:
            m_state = 1;
            return klauthentication::Continue;
        case 1:
        {
            if (!in)
            {
                klhelper::Log(L"AuthenticationNearbyPassive, Step_AskForConfirmation: empty cmdIn",
                              klhelper::LogLevelError);
                return klauthentication::Failed;
            }
            const NearbyAccess record(in->GetParam(kRecordParam));
            if (!record.IsSet())
            {
                klhelper::Log(
                    L"AuthenticationNearbyPassive, Step_Start: no access protocol "
                    L"specified!",
                    klhelper::LogLevelError);
                return klauthentication::Failed;
            }
            if (record.GetSharedSecret().empty())
            {
                klhelper::Log(L"AuthenticationNearbyPassive, Step_Start: shared secret is empty!",
                              klhelper::LogLevelError);
                return klauthentication::Failed;
            }
            if (!m_config || m_config->nearbySecret.empty())
            {
                klhelper::Log(
                    L"AuthenticationNearbyPassive, Step_Start: no secret expected for "
                    L"this session",
                    klhelper::LogLevelError);
                return klauthentication::Failed;
            }
            m_state = 2;
            if (record.GetSharedSecret() != m_config->nearbySecret)
            {
                return klauthentication::Denied;
            }
            AskForConfirmationServer confirmation(m_settings);
            return confirmation.Confirm(*m_config, m_admission, m_confirmationValue, out);
        }
        default:
            klhelper::Log(
                klhelper::LogFormat(L"AuthenticationNearbyPassive: unexpected state %1%") % m_state,
                klhelper::LogLevelError);
            return klauthentication::Failed;
    }
}

}  // namespace klshared

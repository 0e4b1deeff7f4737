#include "tests/support/network/LoopbackSecureMachine.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "crypto/keys/CryptoKeyRSA.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/channel/SecureChannelTimers.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"

namespace kltest
{

namespace
{

class RouterPath : public klnetwork::IKeepAliveRouterPath
{
public:
    explicit RouterPath(LoopbackSecureMachine::RouterSend send) : m_send(std::move(send)) {}

    bool SendRouterCommand(std::uint32_t destination, std::uint32_t /*sender*/,
                           const klhelper::BCommand& command, AckHandler&& handler,
                           std::chrono::seconds replyTimeout) override
    {
        return m_send(destination, command, std::move(handler), replyTimeout);
    }

private:
    const LoopbackSecureMachine::RouterSend m_send;
};

// The servers' machines keep this computer's time (UTC), as the router does.
class SystemRouterClock : public klnetwork::IRouterClockSource
{
public:
    void GetRouterTime(std::function<void(const boost::posix_time::ptime&)> callback) override
    {
        callback(boost::posix_time::microsec_clock::universal_time());
    }
};

}  // namespace

LoopbackSecureMachine::LoopbackSecureMachine(std::uint32_t id, RouterSend send)
    : m_id(id),
      m_settings(std::make_shared<klnetwork::MachineSettings>()),
      m_context(std::make_shared<klnetwork::SecureNetworkContext>(
          klencrypt::CreateSystemSecureChannelTimers()))
{
    m_settings->SetProperty(klhelper::BaseSettingsKeys::ClientID,
                            klhelper::PropertyValue(static_cast<int>(id)), true,
                            klhelper::ChangedByLogic);
    m_settings->SetProperty(klhelper::BaseSettingsKeys::UseTestMasterKeys,
                            klhelper::PropertyValue(true), true, klhelper::ChangedByLogic);
    klnetwork::NetworkSideNeighbours neighbours;
    neighbours.settings = m_settings;
    neighbours.routerPath = std::make_shared<RouterPath>(std::move(send));
    neighbours.routerClock = std::make_shared<SystemRouterClock>();
    m_context->SetNeighbours(neighbours);
    // The certificate request takes this key instead of making one.
    klencrypt::CertificateData keyOnly;
    keyOnly.privateKey = std::make_shared<klencrypt::CryptoKeyRSA>(true);
    Network()->SetCertificateData(keyOnly);
}

LoopbackSecureMachine::~LoopbackSecureMachine()
{
    m_context->Shutdown();
}

std::shared_ptr<klnetwork::SecureNetwork> LoopbackSecureMachine::Network() const
{
    return std::make_shared<klnetwork::SecureNetwork>(m_context);
}

void LoopbackSecureMachine::Receive(const klhelper::BCommand& command, std::uint32_t senderID,
                                    const std::shared_ptr<klhelper::CRCmdAck>& ack)
{
    Network()->ReceiveCommand(command, m_id, senderID, ack);
}

}  // namespace kltest

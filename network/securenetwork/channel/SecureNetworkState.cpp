#include "network/securenetwork/channel/SecureNetworkState.h"

#include "crypto/securechannel/SecureNetworkRequest.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "network/securenetwork/channel/SecureNetworkRetryLogic.h"

namespace klencrypt
{

SecureNetworkState::SecureNetworkState(std::shared_ptr<SecureChannelTimers> timerSource)
    : timers(std::move(timerSource))
{
}

SecureNetworkState::~SecureNetworkState() = default;

void SecureNetworkState::CreateChannelObjects()
{
    retryLogic = std::make_shared<SecureNetworkRetryLogic>();
    implementation = SecureNetworkImplementation::Create(timers);
}

}  // namespace klencrypt

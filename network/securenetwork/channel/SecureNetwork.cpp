/*
 * Forwards the secure channel's public calls to the shared implementation and handles the state
 * beside it: revocation result, CA certificate, delayed functions and shutdown. The class itself
 * holds only a pointer to that state, so shutting down one facade stops all that share it.
 * certificateMutex guards the certificate fields, lifetimeMutex the set of running timers; the
 * stop flag is set under both, with lifetimeMutex taken first. Sending passes shared_from_this, so
 * a shared pointer must own the facade before anything is sent.
 */
#include "network/securenetwork/channel/SecureNetwork.h"

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "crypto/securechannel/SecureNetworkRequest.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "network/securenetwork/channel/SecureNetworkRetryLogic.h"
#include "network/securenetwork/channel/SecureNetworkState.h"

namespace klencrypt
{

SecureNetwork::SecureNetwork(std::shared_ptr<SecureNetworkState> state) : m_state(std::move(state))
{
}

SecureNetwork::~SecureNetwork() = default;

std::shared_ptr<SecureNetworkImplementation> SecureNetwork::GetImplementation() const
{
    return m_state->implementation;
}

void SecureNetwork::SendSecureCommand(std::uint32_t destination, const klhelper::BCommand& command,
                                      Completion completion)
{
    GetImplementation()->SendSecureCommand(shared_from_this(), destination, command,
                                           std::move(completion));
}

void SecureNetwork::SendSecurePayload(std::uint32_t destination,
                                      klhelper::SecureNetworkCommands::PayloadType payloadType,
                                      const klhelper::ByteArrayTuple& payload,
                                      Completion completion)
{
    GetImplementation()->SendSecurePayload(shared_from_this(), destination, payloadType, payload,
                                           std::move(completion));
}

boost::signals2::connection SecureNetwork::RegisterCommandReceiver(int commandClass,
                                                                   DataReceiver receiver)
{
    return GetImplementation()->RegisterCommandReceiver(commandClass, std::move(receiver));
}

boost::signals2::connection SecureNetwork::RegisterDestinationReceiver(std::uint32_t destination,
                                                                       DataReceiver receiver)
{
    return GetImplementation()->RegisterDestinationReceiver(destination, std::move(receiver));
}

void SecureNetwork::Shutdown()
{
    GetImplementation()->Shutdown();
    std::shared_ptr<SecureNetworkRequest> request;
    std::set<std::shared_ptr<SecureChannelTimers::ScheduledCall>> timers;
    {
        std::lock_guard<std::mutex> lifetimeLock(m_state->lifetimeMutex);
        std::lock_guard<std::mutex> certificateLock(m_state->certificateMutex);
        // Set in the same locked step that empties the timer set: a concurrent RunAfter either
        // gets its timer in before the swap, to be cancelled below, or sees the flag and does not
        // keep it.
        m_state->stopped = true;
        request = std::move(m_state->pendingCertificateRequest);
        m_state->pendingCertificateRequest.reset();
        timers.swap(m_state->runningTimers);
    }
    m_state->retryLogic->Stop();
    // Outside the mutexes: each time-out runs now, a request that nobody
    // else holds finishes with false.
    for (const auto& timer : timers)
    {
        // Cancelling runs the call made in RunAfter, which locks lifetimeMutex and erases from the
        // shared set. The loop walks the local set, so its iterators stay valid.
        timer->Cancel();
    }
    timers.clear();
    request.reset();
}

klhelper::ByteArrayTuple SecureNetwork::GetRevocationCheckResult()
{
    std::lock_guard<std::mutex> lock(m_state->certificateMutex);
    return m_state->revocationCheckResult;
}

void SecureNetwork::SetRevocationCheckResult(const klhelper::ByteArrayTuple& result)
{
    std::lock_guard<std::mutex> lock(m_state->certificateMutex);
    m_state->revocationCheckResult = result;
}

Certificate SecureNetwork::GetCACertificate()
{
    std::lock_guard<std::mutex> lock(m_state->certificateMutex);
    return m_state->caCertificate;
}

void SecureNetwork::SetCACertificate(const Certificate& certificate)
{
    std::lock_guard<std::mutex> lock(m_state->certificateMutex);
    m_state->caCertificate = certificate;
}

// The call is built before its handle exists, so it finds the handle through a holder that is
// filled in once Schedule returns. The holder is weak so that the call does not keep its own
// handle alive. When the state is already stopped, the function runs inside RunAfter itself, on
// the calling thread.
void SecureNetwork::RunAfter(std::uint32_t seconds, std::function<void()> function)
{
    if (!function)
    {
        return;
    }
    // The call removes its own handle from the set; it runs on expiry and
    // on cancellation alike (Shutdown, or at once when not kept).
    auto holder = std::make_shared<std::weak_ptr<SecureChannelTimers::ScheduledCall>>();
    // Weak, because the state owns the timer set, whose handles own this call; a strong pointer
    // would close a cycle.
    std::weak_ptr<SecureNetworkState> weakState = m_state;
    auto call = m_state->timers->Schedule(
        std::chrono::seconds(seconds),
        [weakState, holder, function](bool)
        {
            if (const auto state = weakState.lock())
            {
                // Keeps the handle alive past the erase, so its destructor, which cancels, does
                // not run under lifetimeMutex. If the handle is already being destroyed, this is
                // null and there is nothing to erase.
                std::shared_ptr<SecureChannelTimers::ScheduledCall> self = holder->lock();
                std::lock_guard<std::mutex> lock(state->lifetimeMutex);
                if (self)
                {
                    state->runningTimers.erase(self);
                }
            }
            // Runs after the lock is released, and even when the state is gone.
            function();
        });
    *holder = call;
    // Declared after the handle, so it is released first: destroying a handle that was not kept
    // runs the call, which locks this mutex again.
    std::lock_guard<std::mutex> lock(m_state->lifetimeMutex);
    if (!m_state->stopped)
    {
        m_state->runningTimers.insert(call);
    }
    // Not kept after Shutdown: released at the end of this call, it runs now.
}

void SecureNetwork::ReceiveCommand(const klhelper::BCommand& command, std::uint32_t /*receiverID*/,
                                   std::uint32_t senderID,
                                   const std::shared_ptr<klhelper::CRCmdAck>& ack)
{
    GetImplementation()->ReceiveCommand(command, shared_from_this(), senderID, ack);
}

void SecureNetwork::DispatchReceivedData(const SecureNetworkData& data)
{
    GetImplementation()->DispatchReceivedData(data);
}

void SecureNetwork::GetPublicKeyForMachine(std::uint32_t machineID, KeyCallback callback)
{
    GetImplementation()->GetCertificateForMachine(
        shared_from_this(), machineID,
        [callback](const Certificate& certificate)
        {
            if (!callback)
            {
                return;
            }
            // An invalid certificate becomes an empty key, so the callback has one form of failure
            // to test.
            callback(certificate.IsValid() ? certificate.GetPublicKey().first
                                           : std::shared_ptr<CryptoKey>());
        });
}

void SecureNetwork::GetOwnPrivateKey(KeyCallback callback)
{
    CallbackWithCertificateData(
        [callback](const CertificateData& data, const klhelper::ByteArrayTuple&, const Certificate&)
        {
            if (callback)
            {
                // Failure needs no branch of its own: empty certificate data has a null key, which
                // is passed on.
                callback(data.privateKey);
            }
        });
}

void SecureNetwork::ResetConnections()
{
    GetImplementation()->ResetConnections();
}

}  // namespace klencrypt

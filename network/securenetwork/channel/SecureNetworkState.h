#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/certificates/Certificate.h"
#include "network/securenetwork/channel/CertificateData.h"
#include "network/securenetwork/channel/SecureChannelTimers.h"

namespace klencrypt
{

class SecureNetworkImplementation;
class SecureNetworkRetryLogic;
class SecureNetworkRequest;

// The state that every secure-network facade of one process shares: the
// implementation (with the connection map), the retry logic, the machine's
// certificate state and the running time-outs. A process has one (the
// network side's context); a test may make one per simulated machine.
//
// Locking: `lifetimeMutex` guards `runningTimers` and the writes of
// `stopped`; `certificateMutex` guards the certificate items. When both are
// taken, the lifetime mutex comes first. `implementation` and `retryLogic`
// are set once, by the binding's one-time initialisation under both
// mutexes, before any facade uses them.
struct SecureNetworkState
{
    // How long a revocation-check result must stay valid to be used.
    static constexpr int kRevocationMarginSeconds = 300;

    explicit SecureNetworkState(std::shared_ptr<SecureChannelTimers> timerSource);
    virtual ~SecureNetworkState();
    SecureNetworkState(const SecureNetworkState&) = delete;
    SecureNetworkState& operator=(const SecureNetworkState&) = delete;

    // Makes the implementation and the retry logic (under both mutexes).
    void CreateChannelObjects();

    const std::shared_ptr<SecureChannelTimers> timers;
    std::shared_ptr<SecureNetworkImplementation> implementation;
    std::shared_ptr<SecureNetworkRetryLogic> retryLogic;

    std::mutex lifetimeMutex;
    std::atomic<bool> stopped{false};
    std::set<std::shared_ptr<SecureChannelTimers::ScheduledCall>> runningTimers;

    std::mutex certificateMutex;
    CertificateData ownCertificateData;
    Certificate caCertificate;
    klhelper::ByteArrayTuple revocationCheckResult;
    std::shared_ptr<SecureNetworkRequest> pendingCertificateRequest;
};

}  // namespace klencrypt

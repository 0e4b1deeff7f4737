// The facade's part of the machine certificate's life: having a certificate
// that covers the current IDs and a fresh revocation-check result before a
// handshake uses them.
#include <algorithm>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateValidityResult.h"
#include "crypto/securechannel/SecureNetworkRequest.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "network/securenetwork/channel/SecureNetworkState.h"

namespace klencrypt
{

namespace
{
void AnswerEmpty(const SecureNetwork::CertificateDataCallback& callback)
{
    if (callback)
    {
        callback(CertificateData(), klhelper::ByteArrayTuple(), Certificate());
    }
}

std::vector<std::uint32_t> SortedIDs(std::vector<std::uint32_t> ids, std::uint32_t ownID)
{
    ids.push_back(ownID);
    std::sort(ids.begin(), ids.end());
    return ids;
}
}  // namespace

void SecureNetwork::CallbackWithCertificateData(CertificateDataCallback callback)
{
    CallbackWithCertificateData(std::move(callback), true);
}

void SecureNetwork::CallbackWithCertificateData(CertificateDataCallback callback, bool fetchTime)
{
    if (!fetchTime)
    {
        CallbackWithCertificateDataInternal(boost::posix_time::not_a_date_time, std::move(callback),
                                            false);
        return;
    }
    auto self = shared_from_this();
    GetCurrentTime([self, callback](const boost::posix_time::ptime& now)
                   { self->CallbackWithCertificateDataInternal(now, callback, true); });
}

void SecureNetwork::CallbackWithCertificateDataInternal(const boost::posix_time::ptime& now,
                                                        CertificateDataCallback callback,
                                                        bool requestIfNeeded)
{
    ContinueWithCertificateData(now, callback, requestIfNeeded, Allowance{true, true});
}

void SecureNetwork::ContinueAfterTime(const CertificateDataCallback& callback, bool requestIfNeeded,
                                      Allowance allowance)
{
    auto self = shared_from_this();
    GetCurrentTime(
        [self, callback, requestIfNeeded, allowance](const boost::posix_time::ptime& now)
        { self->ContinueWithCertificateData(now, callback, requestIfNeeded, allowance); });
}

void SecureNetwork::ContinueWithCertificateData(const boost::posix_time::ptime& now,
                                                const CertificateDataCallback& callback,
                                                bool requestIfNeeded, Allowance allowance)
{
    if (!requestIfNeeded || now.is_not_a_date_time())
    {
        AnswerEmpty(callback);
        return;
    }
    CertificateData data = GetCertificateData();
    if (!data.IsUsable())
    {
        if (!allowance.certificateRequest)
        {
            // The authority rejected the certificate it has just issued:
            // asking again would only repeat that.
            AnswerEmpty(callback);
            return;
        }
        auto self = shared_from_this();
        RequestNewCertificate(
            [self, callback](bool succeeded) {
                self->ContinueAfterTime(callback, succeeded, Allowance{true, false});
            });
        return;
    }

    const CertificateMachine machine(data.certificate);
    const std::vector<std::uint32_t> covered =
        SortedIDs(machine.GetProviderIDs().first, machine.GetQuorlixID().first);
    const std::vector<std::uint32_t> wanted = SortedIDs(GetProviderIDs(), GetOwnQuorlixID());
    if (!std::includes(covered.begin(), covered.end(), wanted.begin(), wanted.end()))
    {
        klhelper::Log(
            L"SecureNetwork::CallbackWithCertificateDataInternal: requesting new "
            L"certificate, quorlixids changed",
            klhelper::LogLevelInfo);
        data.certificate = Certificate();
        SetCertificateData(data);
        auto self = shared_from_this();
        RequestNewCertificate(
            [self, callback](bool) {
                self->ContinueAfterTime(callback, true, Allowance{true, false});
            });
        return;
    }

    const klhelper::ByteArrayTuple result = GetRevocationCheckResult();
    const Certificate caCertificate = GetCACertificate();
    if (!result.Empty() &&
        CertificateValidityResult(result).Check(
            data.certificate, caCertificate,
            now + boost::posix_time::seconds(SecureNetworkState::kRevocationMarginSeconds)))
    {
        if (callback)
        {
            callback(data, result, caCertificate);
        }
        return;
    }
    if (!allowance.revocationCheck)
    {
        // The authority's fresh result does not reach past the margin
        // either: asking again would only repeat the answer.
        AnswerEmpty(callback);
        return;
    }
    auto self = shared_from_this();
    const Allowance next{false, allowance.certificateRequest};
    GetImplementation()->RequestRevocationCheck(
        self, data,
        [self, callback, next](bool checked) { self->ContinueAfterTime(callback, checked, next); });
}

void SecureNetwork::RequestNewCertificate(std::function<void(bool)> completion)
{
    if (!completion)
    {
        klhelper::Log(L"SecureNetwork::RequestNewCertificate: no callback",
                      klhelper::LogLevelCritical);
        return;
    }
    std::shared_ptr<SecureNetworkRequest> request;
    bool isNew = false;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(m_state->certificateMutex);
        stopped = m_state->stopped;
        if (!stopped && !m_state->ownCertificateData.certificate.IsValid())
        {
            if (!m_state->pendingCertificateRequest)
            {
                m_state->pendingCertificateRequest = std::make_shared<SecureNetworkRequest>();
                isNew = true;
            }
            request = m_state->pendingCertificateRequest;
        }
    }
    if (!request)
    {
        completion(!stopped);
        return;
    }
    if (isNew)
    {
        GetImplementation()->RequestNewCertificate(shared_from_this(), GetOwnQuorlixID(),
                                                   GetProviderIDs(),
                                                   GetCertificateData().privateKey, request);
    }
    std::weak_ptr<SecureNetworkState> weakState = m_state;
    std::weak_ptr<SecureNetworkRequest> weakRequest = request;
    request->Connect(
        [weakState, weakRequest, completion](bool outcome)
        {
            if (const auto state = weakState.lock())
            {
                std::lock_guard<std::mutex> lock(state->certificateMutex);
                if (state->pendingCertificateRequest == weakRequest.lock())
                {
                    state->pendingCertificateRequest.reset();
                }
            }
            completion(outcome);
        });
}

}  // namespace klencrypt

// The implementation's requests to the certificate authority (ID 14): a
// new machine certificate, the revocation check and other machines'
// certificates.
#include <algorithm>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/certificates/CertificateCreatorMachine.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/securechannel/SecureNetworkRequest.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"

namespace klencrypt
{

namespace cmd = klhelper::SecureNetworkCommands;
using klhelper::BCommand;

namespace
{

// A result parameter counts only when it is exactly 4 bytes long.
std::uint32_t ResultOf(const BCommand& answer)
{
    return answer.GetParamUInt(cmd::authority::kParamResult).second;
}

// The command type alone is not enough: the class parameter must also read as the pair of 1 and
// the channel's class, otherwise the callers treat the answer as invalid.
bool IsAnswer(const BCommand& answer, std::uint8_t type)
{
    return answer.GetCommandType() == type && answer.GetParamUChar(BCommand::kParamCommandClass) ==
                                                  std::make_pair(1u, cmd::kCommandClass);
}

// Makes ID lists comparable whatever their order and duplicates: {7, 3, 7} and {3, 7} both become
// {3, 7}. unique drops only neighbouring duplicates, so the sort has to come first.
std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Whether the authority signed what was asked: a machine certificate of the
// requested IDs carrying the public key of the key that was sent.
bool IsIssuedCertificate(const CertificateMachine& certificate, std::uint32_t machineID,
                         const std::vector<std::uint32_t>& providerIDs,
                         const std::shared_ptr<CryptoKey>& privateKey)
{
    // The null test on the key protects the export further down, which dereferences it. One
    // missing or extra provider ID is enough to refuse the certificate.
    if (!certificate.IsValid() || !privateKey || certificate.GetQuorlixID().first != machineID ||
        Sorted(certificate.GetProviderIDs().first) != Sorted(providerIDs))
    {
        return false;
    }
    // Ties the certificate to the key kept here; one issued for another key could not be used with
    // it.
    const auto publicKey = certificate.GetPublicKey().first;
    return publicKey &&
           publicKey->ExportEncryptionKey().ContentEquals(privateKey->ExportEncryptionKey());
}

}  // namespace

// Starts the first of at most two attempts. The retry flag is true here and false in the second,
// so ReceivedNewCertificate either starts one more attempt or completes the request, never both.
void SecureNetworkImplementation::RequestNewCertificate(
    const NetworkPtr& network, std::uint32_t machineID,
    const std::vector<std::uint32_t>& providerIDs, const std::shared_ptr<CryptoKey>& privateKey,
    const std::shared_ptr<SecureNetworkRequest>& request)
{
    RequestNewCertificateInternal(network, machineID, providerIDs, privateKey, request, true);
}

void SecureNetworkImplementation::RequestNewCertificateInternal(
    const NetworkPtr& network, std::uint32_t machineID,
    const std::vector<std::uint32_t>& providerIDs, const std::shared_ptr<CryptoKey>& privateKey,
    const std::shared_ptr<SecureNetworkRequest>& request, bool retry)
{
    std::pair<Certificate, std::shared_ptr<CryptoKey>> created;
    try
    {
        CertificateCreatorMachine creator(machineID, providerIDs);
        created = creator.CreateCertificate(true, privateKey);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"SecureNetworkImplementation::RequestNewCertificateInternal",
                               error);
        // A local failure takes the same path as a failed send, so it too gets the second attempt,
        // and the request is still completed when that fails.
        ReceivedNewCertificate(MakeSecureNetworkError(SecureNetworkError::WrongData), BCommand(),
                               request, privateKey, network, machineID, providerIDs, retry);
        return;
    }
    BCommand signRequest(cmd::CertificateSignRequest, cmd::kCommandClass, nullptr);
    signRequest.AddParam(cmd::authority::kParamCertificate, created.first.Serialize());
    auto self = shared_from_this();
    // The key returned with the created certificate, not the one passed in: the answer is checked
    // against it, and it is stored beside the issued certificate.
    const std::shared_ptr<CryptoKey> key = created.second;
    // Sent as a plain router command, because the secure channel is authenticated with the very
    // certificate that this exchange is meant to get. The captured pointers keep the
    // implementation, the facade and the request alive until the answer.
    network->SendBCommand(
        kCertificateAuthorityID, signRequest,
        [self, request, key, network, machineID, providerIDs, retry](
            const boost::system::error_code& error, const BCommand& answer)
        {
            self->ReceivedNewCertificate(error, answer, request, key, network, machineID,
                                         providerIDs, retry);
        },
        true);
}

// Ends in one of three ways: the issued certificate is stored and the request completes with true,
// a second attempt starts, or the request completes with false. For example, a transport error
// followed by a signing refusal gives two sends and a single Complete(false).
void SecureNetworkImplementation::ReceivedNewCertificate(
    const boost::system::error_code& error, const BCommand& answer,
    const std::shared_ptr<SecureNetworkRequest>& request,
    const std::shared_ptr<CryptoKey>& privateKey, const NetworkPtr& network,
    std::uint32_t machineID, const std::vector<std::uint32_t>& providerIDs, bool retry)
{
    if (error)
    {
        if (retry)
        {
            // A failed send says nothing against the stored certificate, so that stays in place.
            // The second attempt takes its key from the current certificate data, which may differ
            // from the key just tried.
            RequestNewCertificateInternal(network, machineID, providerIDs,
                                          network->GetCertificateData().privateKey, request, false);
            return;
        }
        klhelper::LogErrorCode(L"SecureNetworkImplementation::ReceivedNewCertificate: Error",
                               error);
        request->Complete(false);
        return;
    }
    if (IsAnswer(answer, cmd::CertificateSignResponse) &&
        ResultOf(answer) == cmd::authority::kResultSigned)
    {
        const CertificateMachine issued(answer.GetParam(cmd::authority::kParamIssued));
        // A result of "signed" is not enough: a certificate for other IDs or another key falls
        // through to the retry below.
        if (IsIssuedCertificate(issued, machineID, providerIDs, privateKey))
        {
            // Stored before Complete, so that whoever waits on the request finds the new
            // certificate when told of success.
            network->SetCertificateData(CertificateData{issued, privateKey});
            request->Complete(true);
            return;
        }
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::ReceivedNewCertificate(): "
                                          L"Invalid response: %1%") %
                          answer.ToString(),
                      klhelper::LogLevelError);
    }
    else if (IsAnswer(answer, cmd::CertificateSignResponse))
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::ReceivedNewCertificate: "
                                          L"Received sign error: %1%") %
                          ResultOf(answer),
                      klhelper::LogLevelError);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::ReceivedNewCertificate(): "
                                          L"Invalid response: %1%") %
                          answer.ToString(),
                      klhelper::LogLevelError);
    }
    if (retry)
    {
        // After a refused or unusable answer the certificate is blanked but the key is kept. The
        // data is then not usable until a new certificate arrives, and the second attempt is made
        // with the same stored key.
        CertificateData current = network->GetCertificateData();
        current.certificate = Certificate();
        network->SetCertificateData(current);
        RequestNewCertificateInternal(network, machineID, providerIDs, current.privateKey, request,
                                      false);
        return;
    }
    request->Complete(false);
}

// Lets concurrent callers share one check: the first creates the pending request and sends, later
// ones only connect their completion to it. A joining caller's data is not sent, so the outcome it
// gets is that of the certificate the first caller passed.
void SecureNetworkImplementation::RequestRevocationCheck(const NetworkPtr& network,
                                                         const CertificateData& data,
                                                         std::function<void(bool)> completion)
{
    std::shared_ptr<SecureNetworkRequest> request;
    {
        std::unique_lock<std::mutex> lock(m_revocationMutex);
        if (m_pendingRevocationCheck)
        {
            request = m_pendingRevocationCheck;
            // The local shared pointer keeps the request alive once the mutex is free, even if the
            // answer takes it out of m_pendingRevocationCheck meanwhile.
            lock.unlock();
            request->Connect(completion);
            return;
        }
        request = std::make_shared<SecureNetworkRequest>();
        m_pendingRevocationCheck = request;
        // Connected before the command goes out, so even an answer that comes at once reaches this
        // completion.
        request->Connect(completion);
    }
    BCommand check(cmd::RevocationCheckRequest, cmd::kCommandClass, nullptr);
    check.AddParam(cmd::authority::kParamCertificate, data.certificate.Serialize());
    auto self = shared_from_this();
    // Sent with the mutex released, because the answer's handler locks m_revocationMutex and would
    // deadlock if it ran inside this call.
    network->SendBCommand(
        kCertificateAuthorityID, check,
        [self, network](const boost::system::error_code& error, const BCommand& answer)
        { self->ReceivedNewRevocationCheck(error, answer, network); },
        true);
}

void SecureNetworkImplementation::ReceivedNewRevocationCheck(const boost::system::error_code& error,
                                                             const BCommand& answer,
                                                             const NetworkPtr& network)
{
    // outcome is what the waiting callers are told, stored is whether a result was kept. They
    // differ in one case: a certificate rejected by the authority gives outcome true with stored
    // false.
    bool outcome = false;
    bool stored = false;
    if (error)
    {
        klhelper::Log(
            klhelper::LogFormat(L"SecureNetworkImplementation::ReceivedNewRevocationCheck:"
                                L" Error: %1%") %
                error.message(),
            klhelper::LogLevelError);
    }
    else if (IsAnswer(answer, cmd::RevocationCheckResponse) &&
             ResultOf(answer) == cmd::authority::kResultValid)
    {
        const Certificate caCertificate(answer.GetParam(cmd::authority::kParamCaCertificate));
        const Certificate root = network->GetRootCertificate();
        // The CA certificate comes with the answer itself, so it counts only once the built-in
        // root confirms it. Other machines' certificates are later verified against it.
        if (caCertificate.IsValid() &&
            CertificateVerifier().Verify(caCertificate, root,
                                         std::make_shared<CertificateValidatorCA>()))
        {
            network->SetRevocationCheckResult(
                answer.GetParam(cmd::authority::kParamValidityResult));
            network->SetCACertificate(caCertificate);
            outcome = true;
            stored = true;
        }
        else
        {
            klhelper::Log(
                L"SecureNetworkImplementation::ReceivedNewRevocationCheck: could not "
                L"verify caCertificate with root cert!",
                klhelper::LogLevelCritical);
        }
    }
    else if (IsAnswer(answer, cmd::RevocationCheckResponse))
    {
        const std::uint32_t result = ResultOf(answer);
        klhelper::Log(
            klhelper::LogFormat(L"SecureNetworkImplementation::ReceivedNewRevocationCheck:"
                                L" Received sign error: %1%") %
                result,
            klhelper::LogLevelError);
        if (result == 1 || result == 2 || result == 4)
        {
            // Rejected by the authority: a new certificate with a new key.
            network->SetCertificateData(CertificateData());
            // True lets the waiting callers carry on with the now empty certificate data; other
            // result codes leave that data alone and report false.
            outcome = true;
        }
    }
    else
    {
        klhelper::Log(
            klhelper::LogFormat(L"SecureNetworkImplementation::ReceivedNewRevocationCheck()"
                                L": Invalid response: %1%") %
                answer.ToString(),
            klhelper::LogLevelError);
    }
    // Applies to each failure, a transport error included: an earlier result and CA certificate
    // are dropped rather than kept in use. GetCertificateCallbackHelper then has only an empty CA
    // certificate to verify with until a check succeeds.
    if (!stored)
    {
        network->SetRevocationCheckResult(klhelper::ByteArrayTuple());
        network->SetCACertificate(Certificate());
    }
    std::shared_ptr<SecureNetworkRequest> request;
    {
        std::lock_guard<std::mutex> lock(m_revocationMutex);
        // Taken out before Complete, so a completion that asks for another check starts a fresh
        // one instead of joining this finished one. Complete runs outside the mutex, which
        // RequestRevocationCheck would lock.
        request = std::move(m_pendingRevocationCheck);
        m_pendingRevocationCheck.reset();
    }
    if (request)
    {
        request->Complete(outcome);
    }
}

// Asks over the secure channel, unlike the two requests above, and leaves judging the answer to
// GetCertificateCallbackHelper. Without a callback nothing is sent.
void SecureNetworkImplementation::GetCertificateForMachine(
    const NetworkPtr& network, std::uint32_t machineID,
    std::function<void(const Certificate&)> callback)
{
    if (!callback)
    {
        klhelper::Log(L"SecureNetworkImplementation::GetCertificateForMachine: no callback",
                      klhelper::LogLevelCritical);
        return;
    }
    BCommand request(cmd::MachineCertificateRequest, cmd::kCommandClass, nullptr);
    klhelper::AddParamUInt32(request, cmd::authority::kParamMachineId, machineID);
    network->SendSecureCommand(
        kCertificateAuthorityID, request,
        [callback, network, machineID](const boost::system::error_code& error,
                                       const BCommand& answer)
        { GetCertificateCallbackHelper(callback, network, machineID, error, answer); });
}

// Checks the answer in steps, from transport error to signature. Every path calls the callback
// exactly once, with an empty certificate unless all the checks pass.
void SecureNetworkImplementation::GetCertificateCallbackHelper(
    const std::function<void(const Certificate&)>& callback, const NetworkPtr& network,
    std::uint32_t machineID, const boost::system::error_code& error, const BCommand& answer)
{
    const auto invalid = [&callback] { callback(Certificate()); };
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::"
                                          L"GetCertificateCallbackHelper(): Error: %1%") %
                          error.message(),
                      klhelper::LogLevelError);
        invalid();
        return;
    }
    if (!IsAnswer(answer, cmd::MachineCertificateResponse))
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::"
                                          L"GetCertificateCallbackHelper(): Invalid reponse: %1%") %
                          answer.ToString(),
                      klhelper::LogLevelError);
        invalid();
        return;
    }
    if (ResultOf(answer) != cmd::authority::kResultFound)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::"
                                          L"GetCertificateCallbackHelper(): CAProvider could not "
                                          L"provide key and returened error: %1%") %
                          ResultOf(answer),
                      klhelper::LogLevelError);
        invalid();
        return;
    }
    CertificateMachine certificate;
    // Malformed certificate bytes can throw here; catching that keeps the promise that the
    // callback runs.
    try
    {
        certificate = CertificateMachine(answer.GetParam(cmd::authority::kParamIssued));
    }
    catch (const klhelper::CException& failure)
    {
        klhelper::LogException(
            L"SecureNetworkImplementation::GetCertificateCallbackHelper(): "
            L"Could not parse Certificate in response",
            failure);
        invalid();
        return;
    }
    if (!certificate.IsValid())
    {
        klhelper::Log(
            L"SecureNetworkImplementation::GetCertificateCallbackHelper(): "
            L"CertificateInvalid",
            klhelper::LogLevelError);
        invalid();
        return;
    }
    // The validator takes its expected IDs from the certificate itself, so it cannot tell whose
    // certificate was asked for. The comparison with machineID does that: when 500 was asked for,
    // a properly signed certificate for 501 is refused before Verify runs.
    const auto validator = std::make_shared<CertificateValidatorMachine>(
        certificate.GetQuorlixID().first, certificate.GetProviderIDs().first);
    if (certificate.GetQuorlixID().first != machineID ||
        !CertificateVerifier().Verify(certificate, network->GetCACertificate(), validator))
    {
        klhelper::Log(
            L"SecureNetworkInternal::GetCertificateCallbackHelper(): Certificate could "
            L"not be verified",
            klhelper::LogLevelError);
        invalid();
        return;
    }
    callback(certificate);
}

}  // namespace klencrypt

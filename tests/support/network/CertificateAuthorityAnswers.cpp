/*
 * Builds the replies of a certificate authority from one root key and root certificate. Signing
 * stores each issued certificate in a map by its Quorlix ID, and a certificate request is answered
 * from that map, so a machine is found only after an earlier signing succeeded. The clock passed
 * in dates the revocation results. Public result fields and a hook let a test change the outcome
 * between calls.
 */
#include "tests/support/network/CertificateAuthorityAnswers.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/wire/BCommandValues.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/certificates/CertificationAuthority.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"

namespace kltest
{

namespace cmd = klhelper::SecureNetworkCommands;
using klhelper::BCommand;

namespace
{

BCommand AuthorityAnswer(std::uint8_t type, std::uint32_t result)
{
    BCommand answer(type, cmd::kCommandClass, nullptr);
    klhelper::AddParamUInt32(answer, cmd::authority::kParamResult, result);
    return answer;
}

}  // namespace

CertificateAuthorityAnswers::CertificateAuthorityAnswers(
    std::shared_ptr<klencrypt::CryptoKeyRSA> rootKey, klencrypt::Certificate root, Clock now)
    : m_rootKey(std::move(rootKey)), m_root(std::move(root)), m_now(std::move(now))
{
}

// Raises the two counters of plain requests; calling the answering methods directly leaves those
// counters unchanged.
std::optional<BCommand> CertificateAuthorityAnswers::AnswerPlain(const BCommand& command)
{
    if (command.GetParamUChar(BCommand::kParamCommandClass).second != cmd::kCommandClass)
    {
        return std::nullopt;
    }
    if (command.GetCommandType() == cmd::CertificateSignRequest)
    {
        ++signRequests;
        return AnswerSignRequest(command);
    }
    if (command.GetCommandType() == cmd::RevocationCheckRequest)
    {
        ++revocationRequests;
        return AnswerRevocationCheck(command);
    }
    return std::nullopt;
}

BCommand CertificateAuthorityAnswers::AnswerSignRequest(const BCommand& request)
{
    const klencrypt::CertificateMachine asked(request.GetParam(cmd::authority::kParamCertificate));
    // The key is recorded before the outcome is decided, so a refused request leaves its key too,
    // but an unreadable certificate leaves none.
    if (asked.IsValid())
    {
        requestKeys.push_back(asked.GetPublicKey().first->ExportEncryptionKey());
    }
    BCommand answer = AuthorityAnswer(cmd::CertificateSignResponse, signResult);
    if (!asked.IsValid() || signResult != 1)
    {
        return answer;
    }
    const auto validator = std::make_shared<klencrypt::CertificateValidatorMachine>(
        asked.GetQuorlixID().first, asked.GetProviderIDs().first);
    // The request stands in both certificate places, checked with its own IDs. A failure here is
    // answered with result 2 and no issued certificate.
    if (!klencrypt::CertificateVerifier().Verify(asked, asked, validator))
    {
        return AuthorityAnswer(cmd::CertificateSignResponse, 2);
    }
    // The hook works on a copy made after the check, so its change cannot make the request itself
    // fail. The validator below takes its IDs from the changed copy.
    klencrypt::Certificate toSign = asked;
    if (alterSigned)
    {
        alterSigned(toSign);
    }
    const klencrypt::Certificate issued =
        klencrypt::CertificationAuthority(m_rootKey, m_root)
            .SignCertificate(toSign,
                             std::make_shared<klencrypt::CertificateValidatorMachine>(
                                 klencrypt::CertificateMachine(toSign).GetQuorlixID().first,
                                 klencrypt::CertificateMachine(toSign).GetProviderIDs().first));
    // A second certificate issued for the same ID replaces the first.
    m_issued[klencrypt::CertificateMachine(issued).GetQuorlixID().first] = issued;
    answer.AddParam(cmd::authority::kParamIssued, issued.Serialize());
    return answer;
}

BCommand CertificateAuthorityAnswers::AnswerRevocationCheck(const BCommand& request)
{
    BCommand answer = AuthorityAnswer(cmd::RevocationCheckResponse, revocationResult);
    const klencrypt::Certificate certificate(request.GetParam(cmd::authority::kParamCertificate));
    if (!certificate.IsValid())
    {
        return answer;
    }
    BCommand result(40, cmd::kCommandClass, nullptr);
    // With the default 3600 seconds and a clock at 12:00:00, the text ends in T130000.
    result.AddParam(1, boost::posix_time::to_iso_string(
                           m_now() + boost::posix_time::seconds(validity.count())));
    result.AddParamGUID(2, certificate.GetCertificateID().first.bytes);
    // Parameter 3 lists the parameters that the signature in 5 covers, itself included. Parameters
    // 1 to 4 must therefore all be added before Sign runs; changing one afterwards would no longer
    // match the signature.
    const std::uint8_t fields[] = {1, 2, 3, 4};
    result.AddParam(3, fields, sizeof(fields));
    result.AddParamGUID(4, m_root.GetCertificateID().first.bytes);
    result.AddParam(5, klencrypt::SignatureRSA_SHA2_512(m_rootKey).Sign(
                           klencrypt::GetSignableBytes(result, 3)));
    answer.AddParam(cmd::authority::kParamValidityResult, result.Serialize());
    answer.AddParam(cmd::authority::kParamCaCertificate, m_root.Serialize());
    return answer;
}

BCommand CertificateAuthorityAnswers::AnswerCertificateRequest(const BCommand& request)
{
    ++certificateRequests;
    // The lookup uses the machine ID of the request; an ID with no issued certificate gets result
    // 2 and no certificate.
    const auto found = m_issued.find(request.GetParamUInt(cmd::authority::kParamMachineId).second);
    if (found == m_issued.end())
    {
        return AuthorityAnswer(cmd::MachineCertificateResponse, 2);
    }
    BCommand answer =
        AuthorityAnswer(cmd::MachineCertificateResponse, cmd::authority::kResultFound);
    answer.AddParam(cmd::authority::kParamIssued, found->second.Serialize());
    return answer;
}

}  // namespace kltest

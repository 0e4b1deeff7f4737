#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/wire/BCommand.h"
#include "crypto/certificates/Certificate.h"

namespace klencrypt
{
class CryptoKeyRSA;
}

namespace kltest
{

// What the product's certificate authority (ID 14) answers, under one root:
// it signs machine certificates (type 13), answers revocation checks (15)
// and hands out the machine certificates it issued (19). The answers can be
// changed per test. Used by the authority of the simulated machines and by
// the authority that the loopback servers play over the router.
//
// Threads: not thread-safe; a caller serialises its calls.
class CertificateAuthorityAnswers
{
public:
    using Clock = std::function<boost::posix_time::ptime()>;

    CertificateAuthorityAnswers(std::shared_ptr<klencrypt::CryptoKeyRSA> rootKey,
                                klencrypt::Certificate root, Clock now);

    // The answer to a plain command of the authority (types 13 and 15),
    // counted; nothing for any other command.
    std::optional<klhelper::BCommand> AnswerPlain(const klhelper::BCommand& command);

    klhelper::BCommand AnswerSignRequest(const klhelper::BCommand& request);
    klhelper::BCommand AnswerRevocationCheck(const klhelper::BCommand& request);
    klhelper::BCommand AnswerCertificateRequest(const klhelper::BCommand& request);

    const std::shared_ptr<klencrypt::CryptoKeyRSA>& GetRootKey() const { return m_rootKey; }
    const klencrypt::Certificate& GetRoot() const { return m_root; }

    // The result of type 14 (1 signed) and of type 16 (3 valid).
    std::uint32_t signResult = 1;
    std::uint32_t revocationResult = 3;
    // How long a revocation-check result is valid from the clock's time.
    std::chrono::seconds validity{3600};
    // Changes a certificate before the authority signs it.
    std::function<void(klencrypt::Certificate&)> alterSigned;

    int signRequests = 0;
    // The public key of each request to sign (exported).
    std::vector<klhelper::ByteArrayTuple> requestKeys;
    int revocationRequests = 0;
    int certificateRequests = 0;

private:
    std::shared_ptr<klencrypt::CryptoKeyRSA> m_rootKey;
    klencrypt::Certificate m_root;
    Clock m_now;
    std::map<std::uint32_t, klencrypt::Certificate> m_issued;
};

}  // namespace kltest

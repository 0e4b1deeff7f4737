#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
}

namespace klencrypt
{

class Certificate;

// The revocation-check result: a record signed by a CA server saying until
// when a certificate stays valid. Parameters: 1 ValidUntil (ISO 8601 basic
// text, YYYYMMDD[THHMMSS[.ffffff]]), 2 ID of the checked certificate, 3 the
// signed-field list, 4 ID of the CA certificate, 5 RSASSA-PSS-SHA-512 by the
// CA's key over the signable bytes with list 3. Immutable after
// construction.
class CertificateValidityResult
{
public:
    // Parses the record; bytes that do not parse leave the result empty, and
    // Check then refuses.
    explicit CertificateValidityResult(const klhelper::ByteArrayTuple& serialized);
    ~CertificateValidityResult();

    // True when the result is about this certificate and this CA, is signed
    // by the CA certificate's key over at least fields 1 to 4, and ValidUntil
    // is not earlier than the reference time (UTC).
    bool Check(const Certificate& certificate, const Certificate& caCertificate,
               const boost::posix_time::ptime& referenceTime) const;

private:
    bool MatchesIDs(const Certificate& certificate, const Certificate& caCertificate) const;

    std::shared_ptr<klhelper::BCommand> m_result;
};

}  // namespace klencrypt

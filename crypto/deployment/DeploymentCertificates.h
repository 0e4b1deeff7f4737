#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

// Deployment data of the certificates that belongs to the certification
// authority we trust rather than to this code: the table of the two built-in
// root certificates. The records here were generated once for this project
// (self-signed CA certificates; the production root's private key was not
// kept, the test root's is kept with the test fixtures) and serve as test
// deployment data. The settings store registers the table as a setting
// with this value as its default; code reads it only through this interface
// or takes trust anchors as parameters, never as literals.
struct DeploymentCertificates
{
    // Size of one serialised root record: a CERT_CA certificate with a
    // 2048-bit key, listing fields 1, 2, 3, 8 and 9, signed by itself.
    static constexpr std::uint32_t RootRecordSize = 608;

    // 1,216 bytes: the production root's record, then the test root's.
    static klhelper::ByteArrayTuple RootCertificateTable();
};

}  // namespace klencrypt

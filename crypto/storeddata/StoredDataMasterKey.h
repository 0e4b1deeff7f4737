#pragma once

#include <string>

#include "crypto/keys/CryptoKeyRSA.h"

namespace klencrypt
{

// Well-known master key of the stored-data encryption (type 5): an RSA public
// key marked as wrapping key, without private part. It wraps keys for the
// servers, which hold the private half; it can never unwrap. Not exported:
// both exports are empty.
class StoredDataMasterKey : public CryptoKeyRSA
{
public:
    // Modulus and public exponent as decimal texts. Throws CryptoException
    // (reason 3) when they make no valid RSA public key.
    StoredDataMasterKey(const std::string& decimalModulus, const std::string& decimalExponent);
    ~StoredDataMasterKey() override;

    klhelper::ByteArrayTuple ExportFullKey() const override;
    klhelper::ByteArrayTuple ExportEncryptionKey() const override;
};

}  // namespace klencrypt

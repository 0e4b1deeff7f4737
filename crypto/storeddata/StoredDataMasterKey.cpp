#include "crypto/storeddata/StoredDataMasterKey.h"

#include <cryptopp/rsa.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

StoredDataMasterKey::StoredDataMasterKey(const std::string& decimalModulus,
                                         const std::string& decimalExponent)
    : CryptoKeyRSA(KeyTypeStoredDataMaster, true)
{
    SetSecretPart(false);
    CryptoPP::RSAFunction& publicKey = MutablePublicKey();
    publicKey.Initialize(CryptoPP::Integer(decimalModulus.c_str()),
                         CryptoPP::Integer(decimalExponent.c_str()));
    klhelper::KLAutoSeededRandomPool random(false, 32);
    if (!publicKey.Validate(random, 1))
    {
        throw CryptoException("StoredDataMasterKey: invalid public key", CryptoReasonBadKey);
    }
}

StoredDataMasterKey::~StoredDataMasterKey() = default;

klhelper::ByteArrayTuple StoredDataMasterKey::ExportFullKey() const
{
    return klhelper::ByteArrayTuple();
}

klhelper::ByteArrayTuple StoredDataMasterKey::ExportEncryptionKey() const
{
    return klhelper::ByteArrayTuple();
}

}  // namespace klencrypt

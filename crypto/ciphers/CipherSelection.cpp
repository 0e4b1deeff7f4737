/*
 * Maps a key, and for AES keys also a mode, to a new cipher object. CreateCipher decides by key
 * type and passes only AES keys on to CreateAESCipher, which decides by mode.
 */
#include "crypto/ciphers/CipherSelection.h"

#include "crypto/ciphers/CipherAESCBC.h"
#include "crypto/ciphers/CipherAESCCM.h"
#include "crypto/ciphers/CipherAESEAX.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/ciphers/CipherPassword.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/storeddata/StoredDataCipherLegacy.h"

namespace klencrypt
{

namespace
{
std::shared_ptr<Cipher> CreateAESCipher(const std::shared_ptr<CryptoKey>& key, int mode)
{
    switch (mode)
    {
        case BlockCipherModeCBC:
            return std::make_shared<CipherAESCBC>(key);
        case BlockCipherModeCCM:
            return std::make_shared<CipherAESCCM>(key);
        case BlockCipherModeEAX:
            return std::make_shared<CipherAESEAX>(key);
        case BlockCipherModeGCM:
            return std::make_shared<CipherAESGCM>(key);
        default:
            // Carries the same reason as an unknown key type below; only the text tells the two
            // apart.
            throw CryptoException("CreateCipher: Unknown BlockCipherMode", CryptoReasonBadKey);
    }
}
}  // namespace

std::shared_ptr<Cipher> CreateCipher(const std::shared_ptr<CryptoKey>& key, int mode)
{
    // A null key counts as type 0 and so ends in the default branch. The type alone picks the
    // class here; the RSA and password constructors still check that the key object is of the
    // matching class and throw if it is not.
    switch (key ? key->GetType() : 0)
    {
        case KeyTypeRSA:
        case KeyTypeStoredDataMaster:
            return std::make_shared<CipherRSA>(key);
        case KeyTypePassword:
            return std::make_shared<CipherPassword>(key);
        case KeyTypeStoredDataLegacy:
            return std::make_shared<StoredDataCipherLegacy>(key);
        case KeyTypeAES:
        case KeyTypeAESAlternative:
            return CreateAESCipher(key, mode);
        default:
            throw CryptoException("CreateCipher: Unknown KeyType", CryptoReasonBadKey);
    }
}

}  // namespace klencrypt

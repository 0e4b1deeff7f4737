#include "crypto/CipherSelection.h"

#include "core/CException.h"
#include "crypto/CipherAESCBC.h"
#include "crypto/CipherAESCCM.h"
#include "crypto/CipherAESEAX.h"
#include "crypto/CipherAESGCM.h"
#include "crypto/CipherPassword.h"
#include "crypto/CipherRSA.h"
#include "crypto/CryptoKey.h"
#include "crypto/CryptoReason.h"
#include "crypto/StoredDataCipherLegacy.h"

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
            throw CryptoException("CreateCipher: Unknown BlockCipherMode", CryptoReasonBadKey);
    }
}
}  // namespace

std::shared_ptr<Cipher> CreateCipher(const std::shared_ptr<CryptoKey>& key, int mode)
{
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

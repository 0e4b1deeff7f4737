/*
 * Turns a wire cipher identifier into a new factory that pairs the matching AES mode with AES
 * keys. An identifier outside 1 to 3, such as 0, gives a null pointer that the caller has to test.
 */
#include "network/securenetwork/channel/CipherFactory.h"

#include "crypto/ciphers/CipherAESCCM.h"
#include "crypto/ciphers/CipherAESEAX.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/keys/CryptoKeyAES.h"

namespace klencrypt
{

CipherFactory::~CipherFactory() = default;

std::shared_ptr<CipherFactory> CreateCipherFactory(std::uint32_t identifier)
{
    switch (identifier)
    {
        case CipherAES_EAX:
            return std::make_shared<CipherFactoryTemplate<CipherAESEAX, CryptoKeyAES>>();
        case CipherAES_CCM:
            return std::make_shared<CipherFactoryTemplate<CipherAESCCM, CryptoKeyAES>>();
        case CipherAES_GCM:
            return std::make_shared<CipherFactoryTemplate<CipherAESGCM, CryptoKeyAES>>();
        default:
            return nullptr;
    }
}

}  // namespace klencrypt

/*
 * Turns a wire hash identifier into a new factory for that SHA-2 hash. An unknown identifier, such
 * as 0 or 3, gives a null pointer to test before use.
 */
#include "network/securenetwork/channel/HashFactory.h"

#include "crypto/hashes/CryptoHashSHA2_256.h"
#include "crypto/hashes/CryptoHashSHA2_512.h"

namespace klencrypt
{

HashFactory::~HashFactory() = default;

std::shared_ptr<HashFactory> CreateHashFactory(std::uint32_t identifier)
{
    switch (identifier)
    {
        case HashSHA2_256:
            return std::make_shared<HashFactoryTemplate<CryptoHashSHA2_256>>();
        case HashSHA2_512:
            return std::make_shared<HashFactoryTemplate<CryptoHashSHA2_512>>();
        default:
            return nullptr;
    }
}

}  // namespace klencrypt

#pragma once

#include <cstdint>
#include <memory>

namespace klencrypt
{

class CryptoHash;

// Makes new, empty hash objects of one algorithm. Stateless.
class HashFactory
{
public:
    virtual ~HashFactory();
    virtual std::shared_ptr<CryptoHash> CreateHash() const = 0;

protected:
    HashFactory() = default;
};

template <typename HashClass>
class HashFactoryTemplate : public HashFactory
{
public:
    std::shared_ptr<CryptoHash> CreateHash() const override
    {
        return std::make_shared<HashClass>();
    }
};

// The hash identifiers on the wire: 1 SHA-256, 2 SHA-512.
enum HashIdentifier : std::uint32_t
{
    HashSHA2_256 = 1,
    HashSHA2_512 = 2
};

// A new factory for identifiers 1 and 2; empty for any other. Never throws.
std::shared_ptr<HashFactory> CreateHashFactory(std::uint32_t identifier);

}  // namespace klencrypt

#pragma once

// Internal to the crypto layer: the public group parameters of the SRP
// password proofs. Not for use outside crypto/ (and its tests).

#include <cryptopp/integer.h>

namespace klencrypt
{
namespace srpgroup
{

// The 2048-bit safe prime of RFC 5054, Appendix A. Both values are created
// once, on the first call of either function from any thread, and only read
// afterwards.
const CryptoPP::Integer& Modulus();
// The generator of that group, 2.
const CryptoPP::Integer& Generator();

}  // namespace srpgroup
}  // namespace klencrypt

#pragma once

#include <memory>

namespace klencrypt
{

class Cipher;
class CryptoKey;

// How an AES key encrypts; other key kinds ignore the mode. Contact-list data
// and all key wrapping use CBC, cloud-storage texts GCM.
enum BlockCipherMode : int
{
    BlockCipherModeCBC = 1,
    BlockCipherModeCCM = 2,
    BlockCipherModeEAX = 3,
    BlockCipherModeGCM = 4
};

// A new cipher for the key, chosen by its type: RSA and master keys (1, 5)
// RSA-OAEP, password keys (3) the password cipher, legacy keys (4) the legacy
// cipher, AES keys (2, 6) the cipher of the mode. The cipher keeps the key.
// Throws CryptoException (reason 3) for any other key type (a null key
// included) and for an AES key with a mode outside 1 to 4.
std::shared_ptr<Cipher> CreateCipher(const std::shared_ptr<CryptoKey>& key, int mode);

}  // namespace klencrypt

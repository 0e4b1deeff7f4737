#include "crypto/ciphers/Cipher.h"

namespace klencrypt
{

Cipher::~Cipher() = default;

}  // namespace klencrypt

#include "crypto/Cipher.h"

namespace klencrypt
{

Cipher::~Cipher() = default;

}  // namespace klencrypt

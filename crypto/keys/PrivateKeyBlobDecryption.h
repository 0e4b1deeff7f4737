#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// Decrypts a Base64 text holding one RSAES-PKCS1-v1_5 ciphertext (big-endian,
// as other tools write it) with a key given as a CryptoAPI PRIVATEKEYBLOB, and
// reads the plaintext as UTF-8 into `plaintext`. False, with `plaintext`
// unchanged, when the blob does not hold a valid key or the ciphertext does
// not decrypt.
bool DecryptWithPrivateKeyBlob(const std::wstring& base64Ciphertext, std::wstring& plaintext,
                               const std::uint8_t* privateKeyBlob, std::uint32_t blobLength);

}  // namespace klhelper

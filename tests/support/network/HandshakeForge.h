#pragma once

// What a test needs to read and forge the secure channel's messages with
// the machines' keys: the encrypted pairs, the session-key envelopes, the
// signatures over field lists.

#include <memory>
#include <utility>

#include "core/wire/BCommand.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyRSA.h"

namespace kltest
{

// The command in an encrypted pair (AES-GCM payload, RSA-OAEP key part).
inline klhelper::BCommand OpenPair(const klhelper::ByteArrayTuple& payload,
                                   const klhelper::ByteArrayTuple& keyPart,
                                   const std::shared_ptr<klencrypt::CryptoKey>& recipientKey)
{
    const auto key = std::make_shared<klencrypt::CryptoKeyAES>(
        klencrypt::CipherRSA(recipientKey).Decrypt(keyPart));
    return klhelper::DeserializeBCommand(klencrypt::CipherAESGCM(key).Decrypt(payload));
}

// An encrypted pair for the recipient's public key: (payload, key part).
inline std::pair<klhelper::ByteArrayTuple, klhelper::ByteArrayTuple> SealPair(
    const klhelper::BCommand& command, const std::shared_ptr<klencrypt::CryptoKey>& recipientKey)
{
    const auto key = std::make_shared<klencrypt::CryptoKeyAES>(false);
    return {klencrypt::CipherAESGCM(key).Encrypt(command.Serialize()),
            klencrypt::CipherRSA(recipientKey).Encrypt(key->ExportFullKey())};
}

// Signs the command's field list again into its signature parameter.
inline void Resign(klhelper::BCommand& command, std::uint8_t fieldList, std::uint8_t signature,
                   const std::shared_ptr<klencrypt::CryptoKey>& key)
{
    command.AddParam(signature, klencrypt::SignatureRSA_SHA2_512(key).Sign(
                                    klencrypt::GetSignableBytes(command, fieldList)));
}

// The AES-GCM cipher of a connection's session key (from its key material).
inline klencrypt::CipherAESGCM SessionCipher(const klhelper::ByteArrayTuple& keyMaterial)
{
    return klencrypt::CipherAESGCM(std::make_shared<klencrypt::CryptoKeyAES>(false, keyMaterial));
}

// The public part of a key pair.
inline std::shared_ptr<klencrypt::CryptoKeyRSA> PublicKeyOf(const klencrypt::CryptoKey& key)
{
    return std::make_shared<klencrypt::CryptoKeyRSA>(key.ExportEncryptionKey());
}

}  // namespace kltest

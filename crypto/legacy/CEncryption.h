#pragma once

#include <cstdint>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// The legacy RSA-1024 encryption of the master servers and of partners that
// speak the first version of the session encryption.
//
// An object holds the two public keys of one partner: data for the partner is
// encrypted with its key-exchange key, data from it is checked with its
// signature key. The machine's own two key pairs are process-wide (the static
// operations): they sign what this machine sends and decrypt what partners
// encrypted for it. Keys travel as 148-byte CryptoAPI public-key blobs;
// ciphertexts and signatures are in CryptoAPI byte order (each 128-byte block
// least significant byte first).
//
// Threads: any. An object's partner keys are not guarded: set them before the
// object is shared. The own keys may be replaced while other threads use them.
// No operation throws: failures answer false or a result code and are logged.
class CEncryption
{
public:
    // Results of EncryptAndSign and DecryptAndVerifySign.
    enum Result
    {
        EncryptedAndSigned = 1,
        EncryptionFailed = 2,  // the buffer is too small or the encryption failed
        Decrypted = 3,
        SigningFailed = 5,
        MessageRejected = 6  // malformed message, wrong signature or failed decryption
    };

    CEncryption();
    CEncryption(const CEncryption& other);
    CEncryption& operator=(const CEncryption& other);
    virtual ~CEncryption();

    bool SetPartnerPublicKey(const std::uint8_t* blob, std::uint32_t length);
    bool SetPartnerSignatureKey(const std::uint8_t* blob, std::uint32_t length);
    // Loads the master servers' key blobs (the test servers' ones when asked).
    bool SetBuiltInPartnerKeys(bool useTestKeys);

    // PKCS#1 v1.5 encryption for the partner, in blocks of at most 117 bytes;
    // the ciphertext replaces the plaintext. False with the length unchanged
    // when the partner key is unusable or the ciphertext would pass `capacity`.
    bool RSAEncrypt(std::uint8_t* buffer, std::uint32_t& length, std::uint32_t capacity) const;
    // Checks a CryptoAPI-order PKCS#1 v1.5 MD5 signature of the partner. The
    // caller's signature bytes are left as they are.
    bool VerifySignature(const std::uint8_t* data, std::uint32_t dataLength,
                         const std::uint8_t* signature, std::uint32_t signatureLength) const;
    // Message: u32 n, n ciphertext bytes, u32 m, m signature bytes over the
    // ciphertext. Answers EncryptedAndSigned, EncryptionFailed or SigningFailed.
    int EncryptAndSign(std::uint8_t* buffer, std::uint32_t& length, std::uint32_t capacity) const;
    // Answers Decrypted with the plaintext at the buffer's start, or MessageRejected.
    int DecryptAndVerifySign(std::uint8_t* buffer, std::uint32_t& length, bool verify) const;
    // Decrypts an encrypted contact-list command in place: a multiple of 128
    // bytes is RSA for the own key, anything else a CRC-32 (zlib's) of the
    // plaintext followed by AES-128-CBC under the session key (then `data`
    // moves past the checksum): the AES pieces of the command cutting.
    bool DeCryptBCommand(std::uint8_t*& data, std::uint32_t& length,
                         const ByteArrayTuple& sessionKey) const;

    // The machine's own keys.
    static void GeneratePrivateKeys();
    // Both keys as PKCS#8 PrivateKeyInfo DER; installed only when both parse and validate.
    static bool SetPrivateKeys(const std::uint8_t* keyExchangeKey, std::uint32_t keyExchangeLength,
                               const std::uint8_t* signatureKey, std::uint32_t signatureLength);
    // `which` 1: the signature key; any other value: the key-exchange key.
    // `length` in: the capacity, out: the bytes written; true only when the
    // encoding fitted with room to spare.
    static bool GetPrivateKey(int which, std::uint8_t* buffer, std::uint32_t& length);
    // The 148-byte public-key blob of an own key.
    static bool GetPublicKeyBlob(int which, std::uint8_t* buffer, std::uint32_t& length);
    // Sum of the bytes of both public-key blobs; 0 when they cannot be made.
    static std::uint32_t GetPublicKeysChecksum();
    // Decrypts CryptoAPI-order ciphertext for the own key-exchange key in place.
    static bool RSADecrypt(std::uint8_t* buffer, std::uint32_t& length);
    // A CryptoAPI-order PKCS#1 v1.5 MD5 signature with the own signature key.
    static bool CreateSignature(const std::uint8_t* data, std::uint32_t dataLength,
                                std::uint8_t* buffer, std::uint32_t& length);

    // Set when GeneratePrivateKeys made new keys; the master login reads and clears it.
    static bool KeysGenerated();
    static void ClearKeysGenerated();

private:
    struct PartnerKeys;
    std::unique_ptr<PartnerKeys> m_partnerKeys;
};

}  // namespace klhelper

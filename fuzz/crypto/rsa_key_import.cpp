// RSA keys as they arrive from partners, servers and the key store: the
// exported key form (key header, packed n, e and d) through the key class
// and the key factory, and the CryptoAPI public and private key blobs of the
// legacy encryption. An exported key that imports must export the same
// bytes once imported again; a public blob that imports and fits the
// 148-byte form must give the same key from its rewritten blob.
//
// Input: the key bytes as they are stored or sent. A first byte of 6 or 7
// (the blob types PUBLICKEYBLOB and PRIVATEKEYBLOB) selects the blob
// readers; anything else is an exported key, read by the key class and by
// the key factory.
#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/CException.h"
#include "crypto/keys/CryptoApiKeyBlob.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/keys/PrivateKeyBlobDecryption.h"
#include "crypto/legacy/CEncryption.h"
#include "crypto/storeddata/StoredDataKeyFactory.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klhelper::ByteArrayTuple;

// The first byte of a CryptoAPI key blob.
constexpr std::uint8_t kPublicKeyBlobType = 6;
constexpr std::uint8_t kPrivateKeyBlobType = 7;

void ImportExportedKey(const ByteArrayTuple& bytes)
{
    ByteArrayTuple exported;
    try
    {
        exported = klencrypt::CryptoKeyRSA(bytes).ExportFullKey();
    }
    catch (const klhelper::CException&)
    {
        return;
    }
    Require(klencrypt::CryptoKeyRSA(exported).ExportFullKey().ContentEquals(exported));
}

void ImportThroughFactory(const ByteArrayTuple& bytes)
{
    std::shared_ptr<klencrypt::CryptoKey> key;
    try
    {
        key = klencrypt::StoredDataKeyFactory::ImportKey(bytes);
    }
    catch (const klhelper::CException&)
    {
        return;
    }
    const ByteArrayTuple exported = key->ExportFullKey();
    Require(klencrypt::StoredDataKeyFactory::ImportKey(exported)->ExportFullKey().ContentEquals(
        exported));
    Require(key->GetType() == klencrypt::CryptoKey::GetKeyType(bytes));
}

void ImportPublicBlob(const std::vector<std::uint8_t>& blob)
{
    CryptoPP::RSAFunction key;
    if (!klhelper::ImportPublicKeyBlob(key, blob.data(), static_cast<std::uint32_t>(blob.size())))
    {
        return;
    }
    std::uint8_t rewritten[klhelper::kPublicKeyBlobSize];
    if (!klhelper::WritePublicKeyBlob(key, klhelper::kCalgRsaKeyExchange, rewritten))
    {
        return;
    }
    CryptoPP::RSAFunction again;
    Require(klhelper::ImportPublicKeyBlob(again, rewritten, sizeof rewritten));
    Require(again.GetModulus() == key.GetModulus() &&
            again.GetPublicExponent() == key.GetPublicExponent());

    klhelper::CEncryption partner;
    Require(partner.SetPartnerPublicKey(blob.data(), static_cast<std::uint32_t>(blob.size())));
    Require(partner.SetPartnerSignatureKey(rewritten, sizeof rewritten));
}

void ImportPrivateBlob(const std::vector<std::uint8_t>& blob)
{
    CryptoPP::InvertibleRSAFunction key;
    klhelper::ImportPrivateKeyBlob(key, blob.data(), static_cast<std::uint32_t>(blob.size()));
    // The reader of encrypted texts for such a key; the ciphertext is no
    // matter here, the blob is.
    std::wstring plaintext;
    klhelper::DecryptWithPrivateKeyBlob(L"AAAA", plaintext, blob.data(),
                                        static_cast<std::uint32_t>(blob.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint8_t blobType = size == 0 ? 0 : data[0];
    if (blobType == kPublicKeyBlobType)
    {
        ImportPublicBlob(bytes);
    }
    else if (blobType == kPrivateKeyBlobType)
    {
        ImportPrivateBlob(bytes);
    }
    else
    {
        ImportExportedKey(klfuzz::ToTuple(bytes));
        ImportThroughFactory(klfuzz::ToTuple(bytes));
    }
    return 0;
}

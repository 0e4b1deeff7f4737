#include "crypto/storeddata/StoredDataKeyFactory.h"

#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/bytes/ByteArray.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/storeddata/StoredDataMasterKey.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"

namespace
{

using namespace klencrypt;
using kltest::ToTuple;

std::string Decimal(const CryptoPP::Integer& value)
{
    std::ostringstream text;
    text << std::dec << value;
    std::string digits = text.str();
    digits.pop_back();  // the library ends decimal output with "."
    return digits;
}

TEST(StoredDataKeyFactoryTest, ImportTakesRsaAndAesKeysOnly)
{
    const std::shared_ptr<CryptoKey> aes = StoredDataKeyFactory::CreateAESKey(true);
    const std::shared_ptr<CryptoKey> importedAes =
        StoredDataKeyFactory::ImportKey(aes->ExportFullKey());
    ASSERT_TRUE(std::dynamic_pointer_cast<CryptoKeyAES>(importedAes));
    EXPECT_TRUE(importedAes->IsWrappingKey());
    EXPECT_TRUE(aes->ExportFullKey().ContentEquals(importedAes->ExportFullKey()));

    const klhelper::ByteArrayTuple publicKey = kltest::SharedRsaKeyPair()->ExportEncryptionKey();
    const std::shared_ptr<CryptoKey> importedRsa = StoredDataKeyFactory::ImportKey(publicKey);
    ASSERT_TRUE(std::dynamic_pointer_cast<CryptoKeyRSA>(importedRsa));
    EXPECT_FALSE(importedRsa->HasSecretPart());
    EXPECT_TRUE(publicKey.ContentEquals(importedRsa->ExportEncryptionKey()));

    const CryptoKeyMAC mac(klhelper::ByteArray(ToTuple(std::string("mac key")), false));
    kltest::ExpectCryptoError([&] { StoredDataKeyFactory::ImportKey(mac.ExportFullKey()); },
                              "StoredDataKeyFactory::ImportKey: invalid keytype",
                              CryptoReasonBadKey);
    kltest::ExpectCryptoError([] { StoredDataKeyFactory::ImportKey(ToTuple(kltest::Bytes(7, 8))); },
                              "StoredDataKey::GetKeyType: invalid key (no header)",
                              CryptoReasonBadKey);
}

TEST(StoredDataKeyFactoryTest, NewKeysCarryTheirKindAndFlags)
{
    const std::shared_ptr<CryptoKey> aes = StoredDataKeyFactory::CreateAESKey(false);
    EXPECT_EQ(KeyTypeAES, aes->GetType());
    EXPECT_FALSE(aes->IsWrappingKey());
    EXPECT_EQ(16u, std::dynamic_pointer_cast<CryptoKeyAES>(aes)->GetKeyLength());
    const std::shared_ptr<CryptoKey> password = StoredDataKeyFactory::CreatePasswordKey(L"pw");
    EXPECT_EQ(KeyTypePassword, password->GetType());
    EXPECT_TRUE(password->IsWrappingKey());
    const std::shared_ptr<CryptoKey> legacy = StoredDataKeyFactory::CreateLegacyKey(9);
    EXPECT_EQ(KeyTypeStoredDataLegacy, legacy->GetType());
    EXPECT_FALSE(legacy->IsWrappingKey());
}

TEST(StoredDataKeyFactoryTest, WellKnownKeysArePublicWrappingKeysOfTheConfiguredModuli)
{
    std::string moduli[2];
    for (int index : {0, 1})
    {
        SCOPED_TRACE(index);
        const std::shared_ptr<CryptoKey> key = StoredDataKeyFactory::CreateWellKnownKey(index);
        const auto master = std::dynamic_pointer_cast<StoredDataMasterKey>(key);
        ASSERT_TRUE(master);
        EXPECT_EQ(KeyTypeStoredDataMaster, key->GetType());
        EXPECT_TRUE(key->IsWrappingKey());
        EXPECT_FALSE(key->HasSecretPart());
        EXPECT_EQ(nullptr, master->GetPrivateKey());
        EXPECT_TRUE(key->ExportFullKey().Empty());
        EXPECT_TRUE(key->ExportEncryptionKey().Empty());

        const CryptoPP::RSAFunction& publicKey = *master->GetPublicKey();
        EXPECT_EQ(1024u, publicKey.GetModulus().BitCount());
        EXPECT_EQ(CryptoPP::Integer(65537), publicKey.GetPublicExponent());
        moduli[index] = Decimal(publicKey.GetModulus());
        EXPECT_EQ(309u, moduli[index].size());
        EXPECT_EQ(klhelper::DeploymentDefaults::StoredDataMasterKeyModulus(index), moduli[index]);

        // It wraps (86 bytes per 128-byte OAEP block) but cannot unwrap.
        const CipherRSA cipher(key);
        const klhelper::ByteArrayTuple wrapped = cipher.Encrypt(ToTuple(kltest::Bytes(87, 1)));
        EXPECT_EQ(256u, wrapped.Length());
        kltest::ExpectCryptoError([&] { cipher.Decrypt(wrapped); },
                                  "StoredDataCipherRSA: key is not decryption key!",
                                  CryptoReasonBadKey);
    }
    EXPECT_NE(moduli[0], moduli[1]);
}

TEST(StoredDataKeyFactoryTest, UnknownWellKnownKeyIndexFails)
{
    for (int index : {2, -1})
    {
        SCOPED_TRACE(index);
        kltest::ExpectCryptoError([&] { StoredDataKeyFactory::CreateWellKnownKey(index); },
                                  "StoredDataKeyFactory::CreateWellKnownKey: unknown key",
                                  CryptoReasonUnknownKey);
    }
}

TEST(StoredDataKeyFactoryTest, MasterKeyRefusesAnInvalidModulus)
{
    kltest::ExpectCryptoError([] { StoredDataMasterKey key("1000", "65537"); },
                              "StoredDataMasterKey: invalid public key", CryptoReasonBadKey);
}

}  // namespace

#include "crypto/storeddata/StoredDataEncryptionLowLevel.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/bytes/ValueSerialization.h"
#include "crypto/ciphers/CipherSelection.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/storeddata/StoredDataKeyFactory.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"

namespace
{

using namespace klencrypt;
using kltest::ToTuple;
using LowLevel = StoredDataEncryptionLowLevel;

// The shared test key pair as a wrapping key (generation is slow): its export
// with the wrapping flag set in the header, imported into the store.
std::uint32_t AddWrappingRsaPair()
{
    klhelper::ByteArrayTuple exported = kltest::SharedRsaKeyPair()->ExportFullKey();
    exported = ToTuple(kltest::ToBytes(exported));
    klhelper::WriteLE16(exported.Data() + 4, klhelper::ReadLE16(exported.Data() + 4) | 1);
    return LowLevel::GetInstance()->KeyStore().AddKey(StoredDataKeyFactory::ImportKey(exported));
}

const klhelper::ByteArrayTuple kData = ToTuple(std::string("meeting key material"));

struct WrapCase
{
    const char* name;
    std::uint32_t (*makeWrappingKey)();
    int mode;
};

TEST(StoredDataEncryptionLowLevelTest, WrappedKeysImportAsWorkingCopies)
{
    const WrapCase cases[] = {
        {"AES wrapping key, CBC", [] { return LowLevel::CreateAESKey(true); }, BlockCipherModeCBC},
        {"AES wrapping key, GCM", [] { return LowLevel::CreateAESKey(true); }, BlockCipherModeGCM},
        {"password key", [] { return LowLevel::CreatePasswordKey(L"account password"); },
         BlockCipherModeCBC},
        {"RSA wrapping pair", AddWrappingRsaPair, BlockCipherModeCBC},
    };
    for (const WrapCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::uint32_t wrapping = test.makeWrappingKey();
        const std::uint32_t dataKey = LowLevel::CreateAESKey(false);
        const klhelper::ByteArrayTuple wrapped =
            LowLevel::ExportSecretKey(wrapping, dataKey, test.mode);
        EXPECT_EQ(
            std::string::npos,
            kltest::ToHex(wrapped).find(kltest::ToHex(LowLevel::GetKey(dataKey)->ExportFullKey())));

        const std::uint32_t imported = LowLevel::ImportKey(wrapping, wrapped, test.mode);
        EXPECT_NE(dataKey, imported);
        EXPECT_FALSE(LowLevel::GetKey(imported)->IsWrappingKey());
        const klhelper::ByteArrayTuple ciphertext =
            LowLevel::EncryptData(imported, kData, BlockCipherModeCBC);
        EXPECT_TRUE(kData.ContentEquals(LowLevel::DecryptData(dataKey, ciphertext, 1)));

        LowLevel::DeleteKey(wrapping);
        LowLevel::DeleteKey(dataKey);
        LowLevel::DeleteKey(imported);
    }
}

TEST(StoredDataEncryptionLowLevelTest, KeyPairsTravelWrappedAndPublicKeysBare)
{
    const std::uint32_t pair = AddWrappingRsaPair();
    const std::uint32_t password = LowLevel::CreatePasswordKey(L"pw");

    // The pair wrapped by a password key comes back whole.
    const std::uint32_t restored =
        LowLevel::ImportKey(password, LowLevel::ExportSecretKey(password, pair, 1), 1);
    EXPECT_TRUE(LowLevel::GetKey(restored)->HasSecretPart());
    EXPECT_TRUE(LowLevel::GetKey(restored)->IsWrappingKey());

    // What the bare public key wraps, the restored pair unwraps.
    const std::uint32_t publicOnly = LowLevel::ImportPublicKey(LowLevel::ExportPublicKey(pair));
    EXPECT_FALSE(LowLevel::GetKey(publicOnly)->HasSecretPart());
    const std::uint32_t dataKey = LowLevel::CreateAESKey(false);
    const std::uint32_t unwrapped =
        LowLevel::ImportKey(restored, LowLevel::ExportSecretKey(publicOnly, dataKey, 1), 1);
    EXPECT_TRUE(LowLevel::GetKey(dataKey)->ExportFullKey().ContentEquals(
        LowLevel::GetKey(unwrapped)->ExportFullKey()));

    // A public key cannot unwrap.
    kltest::ExpectCryptoError(
        [&]
        { LowLevel::ImportKey(publicOnly, LowLevel::ExportSecretKey(publicOnly, dataKey, 1), 1); },
        "StoredDataEncryptionLowLevel::ImportKey: No decryption key available!",
        CryptoReasonNotAvailable);
    for (std::uint32_t id : {pair, password, restored, publicOnly, dataKey, unwrapped})
    {
        LowLevel::DeleteKey(id);
    }
}

TEST(StoredDataEncryptionLowLevelTest, MasterKeyWrapsButCannotUnwrap)
{
    const std::uint32_t master = LowLevel::CreateWellKnownKey(1);
    const std::uint32_t dataKey = LowLevel::CreateAESKey(false);
    const klhelper::ByteArrayTuple wrapped = LowLevel::ExportSecretKey(master, dataKey, 1);
    EXPECT_EQ(128u, wrapped.Length());
    kltest::ExpectCryptoError(
        [&] { LowLevel::ImportKey(master, wrapped, 1); },
        "StoredDataEncryptionLowLevel::ImportKey: No decryption key available!",
        CryptoReasonNotAvailable);
    LowLevel::DeleteKey(master);
    LowLevel::DeleteKey(dataKey);
}

struct ErrorCase
{
    const char* name;
    std::function<void()> operation;
    const char* text;
    int reason;
};

TEST(StoredDataEncryptionLowLevelTest, WrappingAndDataKeysStayApart)
{
    const std::uint32_t dataKey = LowLevel::CreateAESKey(false);
    const std::uint32_t wrappingKey = LowLevel::CreateAESKey(true);
    const std::uint32_t password = LowLevel::CreatePasswordKey(L"pw");
    const std::uint32_t legacy = LowLevel::CreateLegacyKey(3);
    const klhelper::ByteArrayTuple wrapped = LowLevel::ExportSecretKey(wrappingKey, dataKey, 1);
    const klhelper::ByteArrayTuple dataPublicKey =
        kltest::SharedRsaKeyPair()->ExportEncryptionKey();

    const ErrorCase cases[] = {
        {"encrypt with a password key", [&] { LowLevel::EncryptData(password, kData, 1); },
         "StoredDataEncryptionLowLevel::EncryptData: wrapping key used!",
         CryptoReasonWrapKeyForData},
        {"decrypt with a wrapping key", [&] { LowLevel::DecryptData(wrappingKey, wrapped, 1); },
         "StoredDataEncryptionLowLevel::DecryptData: wrapping key used!",
         CryptoReasonWrapKeyForData},
        {"export under a data key", [&] { LowLevel::ExportSecretKey(dataKey, wrappingKey, 1); },
         "StoredDataEncryptionLowLevel::ExportSecretKey: Data key used for Export!",
         CryptoReasonDataKeyForWrap},
        {"export under a legacy key", [&] { LowLevel::ExportSecretKey(legacy, dataKey, 1); },
         "StoredDataEncryptionLowLevel::ExportSecretKey: Data key used for Export!",
         CryptoReasonDataKeyForWrap},
        {"import under a data key", [&] { LowLevel::ImportKey(dataKey, wrapped, 1); },
         "StoredDataEncryptionLowLevel::ImportKey: Data key used for Import!",
         CryptoReasonDataKeyForWrap},
        {"public import of a secret key",
         [&] { LowLevel::ImportPublicKey(LowLevel::GetKey(wrappingKey)->ExportFullKey()); },
         "StoredDataEncryptionLowLevel::ImportPublicKey: not a valid key to import!",
         CryptoReasonBadKey},
        {"public import of a data key's public part",
         [&] { LowLevel::ImportPublicKey(dataPublicKey); },
         "StoredDataEncryptionLowLevel::ImportPublicKey: not a valid key to import!",
         CryptoReasonBadKey},
        {"unknown ID", [&] { LowLevel::EncryptData(0xFFFFFF00u, kData, 1); },
         "StoredDataEncryptionLowLevel::EncryptData: unknown key ID", CryptoReasonBadKey},
        {"unknown wrapping ID", [&] { LowLevel::ImportKey(0, wrapped, 1); },
         "StoredDataEncryptionLowLevel::ImportKey: unknown key ID", CryptoReasonBadKey},
    };
    for (const ErrorCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A failed operation adds nothing: no ID is used up in between.
        const std::uint32_t before = LowLevel::CreateAESKey(false);
        kltest::ExpectCryptoError(test.operation, test.text, test.reason);
        const std::uint32_t after = LowLevel::CreateAESKey(false);
        EXPECT_EQ(before + 1, after);
        LowLevel::DeleteKey(before);
        LowLevel::DeleteKey(after);
    }
    for (std::uint32_t id : {dataKey, wrappingKey, password, legacy})
    {
        LowLevel::DeleteKey(id);
    }
}

// A secret key offered as public key is refused before it is unpacked: a
// forged private part costs nothing, and a body that would not even unpack
// gets the same answer.
TEST(StoredDataEncryptionLowLevelTest, PublicImportRefusesSecretKeysUnread)
{
    const std::string refused =
        "StoredDataEncryptionLowLevel::ImportPublicKey: not a valid key to import!";
    kltest::Bytes unreadable = kltest::ToBytes(kltest::SharedRsaKeyPair()->ExportFullKey());
    klhelper::WriteLE16(&unreadable[8], 0xFFFF);
    for (const kltest::Bytes& stored : {kltest::PrimeModulusSecretKey(), unreadable})
    {
        kltest::FinishesWithin(std::chrono::seconds(60), "public-key import",
                               [&]
                               {
                                   kltest::ExpectCryptoError(
                                       [&] { LowLevel::ImportPublicKey(ToTuple(stored)); }, refused,
                                       CryptoReasonBadKey);
                               });
    }
}

TEST(StoredDataEncryptionLowLevelTest, DeletedKeyFailsCleanly)
{
    const std::uint32_t legacy = LowLevel::CreateLegacyKey(11);
    const klhelper::ByteArrayTuple ciphertext = LowLevel::EncryptData(legacy, kData, 0);
    EXPECT_EQ(32u, ciphertext.Length());
    ASSERT_TRUE(LowLevel::HasKey(legacy));
    LowLevel::DeleteKey(legacy);
    LowLevel::DeleteKey(legacy);
    EXPECT_FALSE(LowLevel::HasKey(legacy));
    EXPECT_EQ(nullptr, LowLevel::GetKey(legacy));
    kltest::ExpectCryptoError([&] { LowLevel::DecryptData(legacy, ciphertext, 0); },
                              "StoredDataEncryptionLowLevel::DecryptData: unknown key ID",
                              CryptoReasonBadKey);
}

TEST(StoredDataEncryptionLowLevelTest, OneInstanceForTheProcess)
{
    EXPECT_EQ(LowLevel::GetInstance(), LowLevel::GetInstance());
}

}  // namespace

#include "crypto/account/BuddyDataEncryption.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/text/TextConversion.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/storeddata/StoredDataEncryptionLowLevel.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"

namespace
{

using namespace klencrypt;
using kltest::ToTuple;

const std::wstring kPassword = L"account p\u00e4ssword";

// One key chain per test binary: it generates an RSA-2048 pair.
class BuddyDataEncryptionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_keys = BuddyDataEncryption::CreateAccountKeys(kPassword, 0); }

    // An account signed in with the chain's password and account key.
    static std::unique_ptr<BuddyDataEncryption> SignIn()
    {
        auto account = std::make_unique<BuddyDataEncryption>(kPassword);
        account->SetEncryptedAccountKey(s_keys->keyWrappedByPassword);
        return account;
    }

    static std::optional<BuddyDataEncryption::AccountKeys> s_keys;
};

std::optional<BuddyDataEncryption::AccountKeys> BuddyDataEncryptionTest::s_keys;

// Plaintext or failure: CBC without a MAC may decode a damaged or foreign
// message into garbage, but never back into the original text.
void ExpectRejectedOrChanged(const BuddyDataEncryption& account, std::uint32_t groupId,
                             const klhelper::ByteArrayTuple& ciphertext, const std::wstring& text)
{
    try
    {
        EXPECT_NE(text, account.DecryptForGroup(groupId, ciphertext));
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(CryptoReasonBadInput, error.GetDetail());
    }
}

TEST_F(BuddyDataEncryptionTest, AccountKeysComeInTheirOrderAndRestoreTheChain)
{
    const auto& [publicKey, byPassword, byMasterKey, wrappedDataKey] = *s_keys;

    // 1: the bare public part of a wrapping RSA pair.
    const StoredDataKeyHandle importedPublic(publicKey);
    const std::shared_ptr<CryptoKey> publicPart =
        StoredDataEncryptionLowLevel::GetKey(importedPublic.GetKeyID());
    EXPECT_EQ(KeyTypeRSA, publicPart->GetType());
    EXPECT_FALSE(publicPart->HasSecretPart());

    // 2: the password cipher's message (header 8, 2048 iterations, 16, 16).
    ASSERT_GT(byPassword.Length(), 8u);
    EXPECT_EQ("0800000810001000", kltest::ToHex(byPassword.Data(), 8));
    const std::unique_ptr<BuddyDataEncryption> account = SignIn();
    const std::shared_ptr<CryptoKey> accountKey = account->GetAccountCryptoKey();
    ASSERT_TRUE(accountKey);
    EXPECT_TRUE(accountKey->HasSecretPart());
    EXPECT_TRUE(accountKey->IsWrappingKey());
    EXPECT_TRUE(publicKey.ContentEquals(accountKey->ExportEncryptionKey()));

    // 3: RSA-OAEP under the 1024-bit master key: 86 bytes per 128-byte block.
    const std::uint32_t exportLength = accountKey->ExportFullKey().Length();
    EXPECT_EQ((exportLength + 85) / 86 * 128, byMasterKey.Length());

    // 4: one 256-byte block under the account key, a working data key.
    EXPECT_EQ(256u, wrappedDataKey.Length());
    account->SetWrappedDataKey(wrappedDataKey);
    const StoredDataKeyHandle dataKey(account->GetAccountKeyHandle(), wrappedDataKey, 1);
    const klhelper::ByteArrayTuple data = ToTuple(std::string("cloud storage key"));
    EXPECT_TRUE(data.ContentEquals(account->DecryptWithDataKey(dataKey.EncryptData(data, 1))));
}

TEST_F(BuddyDataEncryptionTest, GroupTextsDecryptWhereTheGroupKeyIsImported)
{
    const std::unique_ptr<BuddyDataEncryption> device = SignIn();
    const klhelper::ByteArrayTuple wrappedGroupKey = device->CreateGroupKey(7);
    const std::wstring text = L"Alice \u00d6sterberg \u2013 support";
    const klhelper::ByteArrayTuple ciphertext = device->EncryptForGroup(7, text);
    EXPECT_EQ(text, device->DecryptForGroup(7, ciphertext));

    // Another sign-in of the same account imports the group key it was sent.
    const std::unique_ptr<BuddyDataEncryption> other = SignIn();
    other->SetEncryptedGroupKey(7, wrappedGroupKey);
    EXPECT_EQ(text, other->DecryptForGroup(7, ciphertext));

    // The text travels as AES-CBC over its UTF-8 bytes and one zero byte.
    const StoredDataKeyHandle groupKey(device->GetAccountKeyHandle(), wrappedGroupKey, 1);
    EXPECT_EQ(klhelper::WStringToUtf8CF(text) + std::string(1, '\0'),
              kltest::TupleToString(groupKey.DecryptData(ciphertext, 1)));

    // Another group's key does not give the text back.
    device->CreateGroupKey(8);
    ExpectRejectedOrChanged(*device, 8, ciphertext, text);
}

TEST_F(BuddyDataEncryptionTest, TamperedGroupTextIsRejected)
{
    const std::unique_ptr<BuddyDataEncryption> account = SignIn();
    account->CreateGroupKey(3);
    const std::wstring text = L"a contact's note";
    const klhelper::ByteArrayTuple ciphertext = account->EncryptForGroup(3, text);
    const kltest::Bytes bytes = kltest::ToBytes(ciphertext);

    kltest::Bytes shortened(bytes.begin(), bytes.end() - 1);
    kltest::ExpectCryptoError(
        [&] { account->DecryptForGroup(3, ToTuple(shortened)); },
        "StoredDataCipherAES: Invalid Ciphertext length, not multiple of blocksize : " +
            std::to_string(bytes.size() - 1),
        CryptoReasonBadInput);
    kltest::ExpectCryptoError(
        [&]
        { account->DecryptForGroup(3, ToTuple(kltest::Bytes(bytes.begin(), bytes.begin() + 16))); },
        "StoredDataCipherAES: Invalid Ciphertext, ciphertext too short", CryptoReasonBadInput);
    for (std::size_t position : {std::size_t{0}, bytes.size() - 17, bytes.size() - 1})
    {
        SCOPED_TRACE(position);
        kltest::Bytes flipped = bytes;
        flipped[position] ^= 0x80;
        ExpectRejectedOrChanged(*account, 3, ToTuple(flipped), text);
    }
}

TEST_F(BuddyDataEncryptionTest, GroupKeysAreReplacedAndMissingOnesReported)
{
    const std::unique_ptr<BuddyDataEncryption> account = SignIn();
    try
    {
        account->EncryptForGroup(42, L"x");
        FAIL() << "no exception";
    }
    catch (const BuddyDataException& error)
    {
        EXPECT_STREQ("BuddyListKeyStore: key does not exist", error.what());
        EXPECT_EQ(2, error.GetDetail());
    }

    const klhelper::ByteArrayTuple first = account->CreateWrappedKey();
    const klhelper::ByteArrayTuple second = account->CreateWrappedKey();
    account->SetEncryptedGroupKey(42, first);
    const klhelper::ByteArrayTuple underFirst = account->EncryptForGroup(42, L"old");
    account->SetEncryptedGroupKey(42, second);
    EXPECT_EQ(L"new", account->DecryptForGroup(42, account->EncryptForGroup(42, L"new")));
    ExpectRejectedOrChanged(*account, 42, underFirst, L"old");

    account->SetAccountPublicKey(5, s_keys->publicKey);
    account->SetAccountPublicKey(5, s_keys->publicKey);
}

TEST_F(BuddyDataEncryptionTest, DataKeysAreMadeInTheCallersHandle)
{
    const std::unique_ptr<BuddyDataEncryption> account = SignIn();
    StoredDataKeyHandle handle;
    const klhelper::ByteArrayTuple wrapped = account->CreateDataKey(handle);
    ASSERT_TRUE(handle.HasKey());
    const StoredDataKeyHandle unwrapped(account->GetAccountKeyHandle(), wrapped, 1);
    EXPECT_EQ(L"meeting", unwrapped.DecryptString(handle.EncryptString(L"meeting", 1), 1));
}

TEST_F(BuddyDataEncryptionTest, PasswordChangeRewrapsTheAccountKey)
{
    const std::unique_ptr<BuddyDataEncryption> account = SignIn();
    const klhelper::ByteArrayTuple rewrapped = account->ExportAccountKey(L"new password");

    BuddyDataEncryption withNewPassword(L"new password");
    withNewPassword.SetEncryptedAccountKey(rewrapped);
    EXPECT_TRUE(s_keys->publicKey.ContentEquals(
        withNewPassword.GetAccountCryptoKey()->ExportEncryptionKey()));

    BuddyDataEncryption withOldPassword(kPassword);
    EXPECT_THROW(withOldPassword.SetEncryptedAccountKey(rewrapped), klhelper::CEncryptionError);
    EXPECT_EQ(nullptr, withOldPassword.GetAccountCryptoKey());
}

TEST_F(BuddyDataEncryptionTest, AccountKeyLeavesTheStoreWithItsAccount)
{
    std::uint32_t accountKeyId = 0;
    {
        const std::unique_ptr<BuddyDataEncryption> account = SignIn();
        accountKeyId = account->GetAccountKeyHandle().GetKeyID();
        ASSERT_TRUE(StoredDataEncryptionLowLevel::HasKey(accountKeyId));
    }
    EXPECT_FALSE(StoredDataEncryptionLowLevel::HasKey(accountKeyId));
}

TEST(BuddyDataEncryptionWithoutAccountKeyTest, KeyOperationsFailUntilTheAccountKeyIsSet)
{
    BuddyDataEncryption account(L"pw");
    EXPECT_EQ(nullptr, account.GetAccountCryptoKey());
    EXPECT_EQ(0u, account.GetAccountKeyHandle().GetKeyID());
    const char* const invalidWrapping = "StoredDataKeyHandle: invalid wrapping key";
    const char* const noKey = "StoredDataKeyHandle: no key set";
    const klhelper::ByteArrayTuple bytes = ToTuple(kltest::Bytes(256, 1));
    kltest::ExpectCryptoError([&] { account.CreateGroupKey(1); }, invalidWrapping,
                              CryptoReasonBadKey);
    kltest::ExpectCryptoError([&] { account.CreateWrappedKey(); }, invalidWrapping,
                              CryptoReasonBadKey);
    kltest::ExpectCryptoError([&] { account.SetWrappedDataKey(bytes); }, invalidWrapping,
                              CryptoReasonBadKey);
    kltest::ExpectCryptoError([&] { account.SetEncryptedGroupKey(1, bytes); }, invalidWrapping,
                              CryptoReasonBadKey);
    kltest::ExpectCryptoError([&] { account.DecryptWithDataKey(bytes); }, noKey,
                              CryptoReasonBadKey);
    kltest::ExpectCryptoError([&] { account.ExportAccountKey(L"new"); }, noKey, CryptoReasonBadKey);
    EXPECT_THROW(account.SetEncryptedAccountKey(bytes), klhelper::CEncryptionError);
}

TEST(ByteStringsMatchTest, ComparesAtLeastSixteenLeadingBytes)
{
    const kltest::Bytes base = kltest::FromHex("000102030405060708090a0b0c0d0e0f10111213");
    const auto prefix = [&](std::size_t n)
    { return ToTuple(kltest::Bytes(base.begin(), base.begin() + static_cast<long>(n))); };
    kltest::Bytes changed = base;
    changed[3] ^= 1;
    struct Case
    {
        const char* name;
        klhelper::ByteArrayTuple first;
        klhelper::ByteArrayTuple second;
        std::uint32_t minimum;
        bool match;
    };
    const Case cases[] = {
        {"equal, 15 bytes", prefix(15), prefix(15), 0, false},
        {"16-byte prefix of 20", prefix(16), prefix(20), 0, true},
        {"16-byte prefix of 20, minimum 20", prefix(16), prefix(20), 20, false},
        {"equal, 20 bytes, minimum 20", prefix(20), prefix(20), 20, true},
        {"differ in byte 3", prefix(20), ToTuple(changed), 0, false},
        {"empty", klhelper::ByteArrayTuple(), klhelper::ByteArrayTuple(), 0, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.match, ByteStringsMatch(test.first, test.second, test.minimum));
        EXPECT_EQ(test.match, ByteStringsMatch(test.second, test.first, test.minimum));
    }
}

}  // namespace

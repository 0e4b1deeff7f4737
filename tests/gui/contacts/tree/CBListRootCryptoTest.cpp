// The contact tree root's contact data: group keys of the account's key
// chain, or the legacy cipher keyed by the account ID.

#include <gtest/gtest.h>

#include <optional>

#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/gui/contacts/ContactRootRecords.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

using kltest::ComputerOf;
using kltest::GroupOf;

const std::wstring kRootAccountPassword = L"root p\u00e4ssword";
// Non-ASCII and a character above U+FFFF (a surrogate pair in UTF-16).
const std::wstring kRootSecret = L"P\u00e4sswort \U0001F600";
constexpr std::uint32_t kRootAccountID = 4242;

// kRootSecret as UTF-16LE with a terminating zero, zero-padded to 32 bytes and
// encrypted with AES-128-CBC by python3's cryptography module; key: the
// little-endian words 4242 and the first three of the deployment's legacy
// stored-data key words, IV: that key's IV (both checked below).
const std::uint8_t kRootLegacyVector[32] = {
    0xbb, 0x6d, 0x40, 0x88, 0x10, 0x44, 0x50, 0xb3, 0xbf, 0xe1, 0x17, 0xda, 0xc3, 0x67, 0xa0, 0xba,
    0x90, 0xe9, 0x57, 0x46, 0xd7, 0x7c, 0xdf, 0x09, 0x02, 0x74, 0x1e, 0x93, 0xd9, 0xe5, 0x49, 0xe1};

klhelper::ByteArrayTuple LegacyBytes(const std::uint8_t* data, std::size_t length)
{
    return klhelper::ByteArrayTuple::Copy(data, static_cast<std::uint32_t>(length));
}

bool SameLegacyBytes(const klhelper::ByteArrayTuple& first, const klhelper::ByteArrayTuple& second)
{
    return first.Length() == second.Length() &&
           std::equal(first.Data(), first.Data() + first.Length(), second.Data());
}

class CBListRootCryptoTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(kRootAccountPassword, 0);
    }
    static void TearDownTestSuite() { s_keys.reset(); }

    // Signed in with group keys for groups 1 and 2; group 3 has none.
    void SignInWithGroupKeys()
    {
        auto encryption = std::make_shared<klencrypt::BuddyDataEncryption>(kRootAccountPassword);
        encryption->SetEncryptedAccountKey(s_keys->keyWrappedByPassword);
        encryption->CreateGroupKey(1);
        encryption->CreateGroupKey(2);
        m_root->SetEncryption(encryption);
        auto properties = m_root->GetAccountProperties();
        properties.accountID = kRootAccountID;
        properties.encryptionMode = 1;
        m_root->SetAccountProperties(properties);
    }

    void SignInLegacy(std::uint32_t accountID = kRootAccountID)
    {
        auto properties = m_root->GetAccountProperties();
        properties.accountID = accountID;
        properties.encryptionMode = 0;
        m_root->SetAccountProperties(properties);
    }

    static std::optional<klencrypt::BuddyDataEncryption::AccountKeys> s_keys;
    kltest::GuiSettingsFixture m_settings;
    kltest::LogFileCapture m_log;
    std::shared_ptr<CBListRoot> m_root = CBListRoot::Create(nullptr);
};

std::optional<klencrypt::BuddyDataEncryption::AccountKeys> CBListRootCryptoTest::s_keys;

TEST_F(CBListRootCryptoTest, GroupKeysReadWhatTheyWroteAndOnlyForTheirGroup)
{
    SignInWithGroupKeys();
    const auto forOne = m_root->EncryptString(kRootSecret, 1);
    ASSERT_FALSE(forOne.Empty());
    EXPECT_EQ(m_root->DecryptString(forOne, 1), kRootSecret);
    // Another group's key does not read it.
    EXPECT_NE(m_root->DecryptString(forOne, 2), kRootSecret);

    // A group without key: empty results, and the log says why.
    EXPECT_TRUE(m_root->EncryptString(kRootSecret, 3).Empty());
    EXPECT_TRUE(m_log.Contains("Encryption error"));
    EXPECT_EQ(m_root->DecryptString(forOne, 3), L"");
    EXPECT_TRUE(m_log.Contains("Decryption of string failed: "));

    // Without the account's encryption object nothing is readable.
    m_root->SetEncryption(nullptr);
    EXPECT_TRUE(m_root->EncryptString(kRootSecret, 1).Empty());
    EXPECT_EQ(m_root->DecryptString(forOne, 1), L"");
}

TEST_F(CBListRootCryptoTest, AMovedComputerCarriesItsPasswordUnderTheNewGroupsKey)
{
    SignInWithGroupKeys();
    ASSERT_TRUE(m_root->AddGroup(GroupOf(1)));
    ASSERT_TRUE(m_root->AddGroup(GroupOf(2)));
    ASSERT_TRUE(m_root->AddGroup(GroupOf(3)));
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(11, 1, 5002)));
    const auto computer = m_root->GetComputer(11);
    computer->SetPassword(m_root->EncryptString(kRootSecret, 1));

    ASSERT_TRUE(m_root->MoveBuddy({11, 2}));
    EXPECT_EQ(m_root->DecryptString(computer->GetPassword(), 2), kRootSecret);

    // Into a group without key: the block it had stays, not an empty one.
    const auto before = computer->GetPassword();
    ASSERT_TRUE(m_root->MoveBuddy({11, 3}));
    EXPECT_TRUE(SameLegacyBytes(computer->GetPassword(), before));
    EXPECT_TRUE(
        m_log.Contains("BuddyList: MoveBuddy: password of buddy with ID 11 kept as it was"));
    EXPECT_EQ(m_root->GetGroupIDByBuddyID(11), 3u);

    // Without group keys a move leaves the password alone.
    SignInLegacy();
    const auto legacy = m_root->EncryptString(kRootSecret, 0);
    computer->SetPassword(legacy);
    ASSERT_TRUE(m_root->MoveBuddy({11, 1}));
    EXPECT_TRUE(SameLegacyBytes(computer->GetPassword(), legacy));
}

TEST_F(CBListRootCryptoTest, TheLegacyCipherMatchesAnIndependentVector)
{
    // The vector's key material is the deployment's.
    const auto material = klhelper::DeploymentDefaults::StoredDataLegacyKey();
    ASSERT_EQ(material.words[0], 0xd042b86cu);
    ASSERT_EQ(material.words[1], 0xfb454bbeu);
    ASSERT_EQ(material.words[2], 0xae9094b9u);
    ASSERT_EQ(material.iv[0], 0x51);
    ASSERT_EQ(material.iv[15], 0x4c);

    SignInLegacy();
    const auto vector = LegacyBytes(kRootLegacyVector, sizeof(kRootLegacyVector));
    EXPECT_EQ(CBListRoot::DecryptStringFromByteArray(vector, kRootAccountID), kRootSecret);
    // The group does not matter, and writing gives the same bytes back.
    EXPECT_EQ(m_root->DecryptString(vector, 17), kRootSecret);
    EXPECT_TRUE(SameLegacyBytes(m_root->EncryptString(kRootSecret, 17), vector));
    // Another account's key does not read it.
    EXPECT_NE(CBListRoot::DecryptStringFromByteArray(vector, kRootAccountID + 1), kRootSecret);

    for (const std::wstring& text : {std::wstring(), std::wstring(L"exactly 7"),
                                     std::wstring(L"fifteen chars!!"), std::wstring(40, L'x')})
    {
        SCOPED_TRACE(text.size());
        const auto written = m_root->EncryptString(text, 0);
        EXPECT_EQ(written.Length() % 16, 0u);
        EXPECT_EQ(m_root->DecryptString(written, 0), text);
    }
}

TEST_F(CBListRootCryptoTest, LegacyBytesOfAWrongLengthAreRefused)
{
    const std::uint8_t twenty[20] = {};
    EXPECT_EQ(CBListRoot::DecryptStringFromByteArray(LegacyBytes(twenty, 20), kRootAccountID), L"");
    EXPECT_TRUE(m_log.Contains("BuddyClientReceive.DecryptStringFromByteArray: wrong length 20"));
    EXPECT_EQ(
        CBListRoot::DecryptStringFromByteArray(LegacyBytes(kRootLegacyVector, 31), kRootAccountID),
        L"");
    EXPECT_TRUE(m_log.Contains("BuddyClientReceive.DecryptStringFromByteArray: wrong length 31"));
    EXPECT_EQ(CBListRoot::DecryptStringFromByteArray(klhelper::ByteArrayTuple(), kRootAccountID),
              L"");
}

}  // namespace
}  // namespace klgui

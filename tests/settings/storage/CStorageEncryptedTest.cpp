#include "settings/storage/CStorageEncrypted.h"

#include <gtest/gtest.h>

#include "core/errors/CException.h"
#include "core/text/TextConversion.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/storeddata/ByteArrayEncryption.h"
#include "settings/storage/StoragePlistBase.h"
#include "settings/storage/StoredValueKeys.h"
#include "settings/store/SettingsExceptions.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{

const PropertyFlags kPerKeyString(0x40000002, 0x108);
const PropertyFlags kBuiltInString(0x40000002, 0x88);
const PropertyFlags kPerKeyInts(0x40000002, 0x142);
const PropertyFlags kBuiltInInts(0x40000002, 0xC2);

class CStorageEncryptedTest : public ::testing::Test
{
protected:
    CStorageEncryptedTest()
        : m_storage("com.example.crypted", PreferenceUserScope::CurrentUser,
                    PreferenceHostScope::AnyHost)
    {
    }
    std::uint32_t StoredLength(const std::wstring& key)
    {
        return m_storage.GetByteArray(key).Length();
    }

    kltest::SettingsTestHome m_home;
    StoragePlistBase m_storage;
};

TEST_F(CStorageEncryptedTest, StoredLengthsAndRoundTrips)
{
    m_storage.SaveCryptedString(L"Empty", L"", kPerKeyString);
    EXPECT_EQ(StoredLength(L"Empty"), 32u);
    EXPECT_EQ(m_storage.LoadCryptedString(L"Empty", kPerKeyString), L"");

    m_storage.SaveCryptedString(L"Short", L"abc", kBuiltInString);
    EXPECT_EQ(StoredLength(L"Short"), 16u);
    EXPECT_EQ(m_storage.LoadCryptedString(L"Short", kBuiltInString), L"abc");

    m_storage.SaveCryptedString(L"Text", L"p\u00e4ssw\U0001F600rd", kPerKeyString);
    const ByteArrayTuple first = m_storage.GetByteArray(L"Text");
    m_storage.SaveCryptedString(L"Text", L"p\u00e4ssw\U0001F600rd", kPerKeyString);
    EXPECT_FALSE(first.ContentEquals(m_storage.GetByteArray(L"Text")));
    EXPECT_EQ(m_storage.LoadCryptedString(L"Text", kPerKeyString), L"p\u00e4ssw\U0001F600rd");

    m_storage.SaveCryptedIntVector(L"Three", {1, 2, 3}, kBuiltInInts);
    EXPECT_EQ(StoredLength(L"Three"), 16u);
    EXPECT_EQ(m_storage.LoadCryptedIntVector(L"Three", kBuiltInInts), (std::vector<int>{1, 2, 3}));
    m_storage.SaveCryptedIntVector(L"Four", {1, 2, 3, -4}, kBuiltInInts);
    EXPECT_EQ(StoredLength(L"Four"), 32u);
    EXPECT_EQ(m_storage.LoadCryptedIntVector(L"Four", kBuiltInInts),
              (std::vector<int>{1, 2, 3, -4}));

    const PropertyFlags perKeyTexts(0x40000002, 0x148);
    m_storage.SaveCryptedStringVector(L"Texts", {L"one", L"", L"three"}, perKeyTexts);
    EXPECT_EQ(m_storage.LoadCryptedStringVector(L"Texts", perKeyTexts),
              (std::vector<std::wstring>{L"one", L"", L"three"}));
    const PropertyFlags builtInTexts(0x40000002, 0xC8);
    m_storage.SaveCryptedStringVector(L"Padded", {L"ab"}, builtInTexts);
    EXPECT_EQ(m_storage.LoadCryptedStringVector(L"Padded", builtInTexts),
              (std::vector<std::wstring>{std::wstring(L"ab") + std::wstring(6, L'\0')}));
}

TEST_F(CStorageEncryptedTest, PerKeyValuesDependOnTheKeyName)
{
    m_storage.SaveCryptedString(L"Original", L"secret", kPerKeyString);
    m_storage.SetByteArray(L"Copy", m_storage.GetByteArray(L"Original"));
    EXPECT_NE(m_storage.LoadCryptedString(L"Copy", kPerKeyString), L"secret");

    // The key is SHA-256 of the name's UTF-32LE units: decrypt independently.
    const ByteArrayTuple plain = DecryptByteArrayWithPadding(
        m_storage.GetByteArray(L"Original"), DerivePerKeyEncryptionKey(L"Original"));
    EXPECT_EQ(plain.Length(), 4u * 7);
}

TEST_F(CStorageEncryptedTest, MalformedStoredValuesFail)
{
    m_storage.SetByteArray(L"Odd", ByteArrayTuple::Allocate(17));
    try
    {
        m_storage.LoadCryptedByteArray(L"Odd", kPerKeyString);
        FAIL() << "no exception";
    }
    catch (const CException& error)
    {
        EXPECT_STREQ(error.what(), "CStorageEncrypted::LoadCryptedByteArray(): invalid length");
    }
    m_storage.SetByteArray(L"Empty", ByteArrayTuple());
    EXPECT_EQ(m_storage.LoadCryptedByteArray(L"Empty", kPerKeyString).Length(), 0u);
    EXPECT_EQ(m_storage.LoadCryptedString(L"Empty", kBuiltInString), L"");
    EXPECT_THROW(m_storage.LoadCryptedString(L"Missing", kPerKeyString), CEntryNotFoundException);

    const auto storePlain = [&](const std::wstring& key, std::vector<std::uint8_t> plain)
    {
        m_storage.SetByteArray(
            key, EncryptByteArrayWithPadding(
                     ByteArrayTuple::Copy(plain.data(), static_cast<std::uint32_t>(plain.size())),
                     DerivePerKeyEncryptionKey(key)));
    };
    storePlain(L"Six", {1, 0, 0, 0, 5, 0});
    storePlain(L"Inconsistent", {5, 0, 0, 0, 1, 0, 0, 0});
    const auto message = [&](const std::wstring& key)
    {
        try
        {
            m_storage.LoadCryptedIntVector(key, kPerKeyInts);
        }
        catch (const CException& error)
        {
            return std::string(error.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message(L"Six"), "CStorageEncrypted::LoadCryptedIntVector(): invalid length");
    EXPECT_EQ(message(L"Inconsistent"),
              "CStorageEncrypted::LoadCryptedIntVector(): inconsistent data");

    // A per-key value that does not decrypt reads as empty.
    m_storage.SetByteArray(L"Garbage", ByteArrayTuple::Allocate(32));
    EXPECT_EQ(m_storage.LoadCryptedString(L"Garbage", kPerKeyString), L"");
}

// A key source whose per-key keys cannot be used.
class BrokenKeySource : public IStoredValueKeySource
{
public:
    ByteArrayTuple PerKeyEncryptionKey(const std::wstring&) const override
    {
        return ByteArrayTuple::Allocate(5);
    }
    BuiltInKeyMaterial BuiltInStorageKey() const override
    {
        return DeploymentDefaults::BuiltInStorageKey();
    }
};

TEST_F(CStorageEncryptedTest, EncryptionFailureKeepsTheStoredValueAndReportsTheError)
{
    m_storage.SaveCryptedString(L"Password", L"kept", kPerKeyString);
    const ByteArrayTuple before = m_storage.GetByteArray(L"Password");
    SetStoredValueKeySource(std::make_shared<BrokenKeySource>());
    EXPECT_THROW(m_storage.SaveCryptedString(L"Password", L"new", kPerKeyString), CEncryptionError);
    EXPECT_THROW(
        m_storage.SaveCryptedStringVector(L"Password", {L"new"}, PropertyFlags(0x40000002, 0x148)),
        CEncryptionError);
    SetStoredValueKeySource(nullptr);
    EXPECT_TRUE(before.ContentEquals(m_storage.GetByteArray(L"Password")));
    EXPECT_EQ(m_storage.LoadCryptedString(L"Password", kPerKeyString), L"kept");
}

TEST_F(CStorageEncryptedTest, BuiltInKeyComesFromTheKeySource)
{
    m_storage.SaveCryptedString(L"Value", L"abc", kBuiltInString);
    BuiltInKeyMaterial other = DeploymentDefaults::BuiltInStorageKey();
    other.key[0] ^= 0xFF;
    SetDefaultBuiltInStorageKey(other);
    EXPECT_NE(m_storage.LoadCryptedString(L"Value", kBuiltInString), L"abc");
    SetDefaultBuiltInStorageKey(DeploymentDefaults::BuiltInStorageKey());
    EXPECT_EQ(m_storage.LoadCryptedString(L"Value", kBuiltInString), L"abc");
}

}  // namespace
}  // namespace klhelper

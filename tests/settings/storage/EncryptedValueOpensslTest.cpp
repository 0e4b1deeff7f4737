// Stored encrypted values, written to a preference file and read back from it,
// decrypt with openssl under the key each kind prescribes: per-key values with
// AES-256-CBC under SHA-256 of the key name (hashed by openssl too), built-in
// values with AES-128-CBC under the built-in key and IV, zero padding kept.

#include <gtest/gtest.h>

#include "settings/storage/StoragePlistBase.h"
#include "settings/storage/StoredValueKeys.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::Bytes;

const char* const kDomain = "com.example.openssl";

// The text layout of an encrypted string: 4-byte little-endian units and a zero unit.
Bytes Utf32LeWithTerminator(const std::wstring& text)
{
    Bytes bytes;
    for (const wchar_t c : text + L'\0')
    {
        const auto unit = static_cast<std::uint32_t>(c);
        for (int shift = 0; shift < 32; shift += 8)
        {
            bytes.push_back(static_cast<std::uint8_t>(unit >> shift));
        }
    }
    return bytes;
}

Bytes Stored(const std::wstring& key)
{
    // A second storage object reads what the first one wrote to the file.
    StoragePlistBase reader(kDomain, PreferenceUserScope::CurrentUser,
                            PreferenceHostScope::AnyHost);
    const ByteArrayTuple stored = reader.GetByteArray(key);
    return Bytes(stored.Data(), stored.Data() + stored.Length());
}

class EncryptedValueOpensslTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kltest::ToolAvailable("openssl"))
        {
            GTEST_SKIP() << "openssl is not available";
        }
    }

    // Runs `openssl enc -d` over `cipherText` and returns the plain bytes.
    Bytes Decrypt(const std::vector<std::string>& options, const Bytes& cipherText)
    {
        kltest::WriteFile(m_dir.File("ct"), cipherText);
        std::vector<std::string> args = {"enc", "-d"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-in", m_dir.File("ct"), "-out", m_dir.File("pt")});
        const kltest::ProcessResult result = kltest::RunOpenSsl(args, kltest::ErrorOutput::Capture);
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        return kltest::ReadFile(m_dir.File("pt"));
    }

    kltest::SettingsTestHome m_home;
    kltest::TempDir m_dir;
};

TEST_F(EncryptedValueOpensslTest, PerKeyValueDecryptsUnderTheHashOfTheKeyName)
{
    const std::wstring key = L"Security\\SecurityPasswordAES";
    const std::wstring text = L"pa\u00dfwort \U0001F511";
    {
        StoragePlistBase writer(kDomain, PreferenceUserScope::CurrentUser,
                                PreferenceHostScope::AnyHost);
        writer.SaveCryptedString(key, text, PropertyFlags(0x40000002, 0x108));
        ASSERT_TRUE(writer.Synchronize());
    }

    Bytes name = Utf32LeWithTerminator(key);
    name.resize(name.size() - 4);  // the key name is hashed without its terminator
    kltest::WriteFile(m_dir.File("name"), name);
    const kltest::ProcessResult digest = kltest::RunOpenSsl(
        {"dgst", "-sha256", "-binary", "-out", m_dir.File("digest"), m_dir.File("name")},
        kltest::ErrorOutput::Capture);
    ASSERT_EQ(digest.exitStatus, 0) << digest.output;
    const Bytes aesKey = kltest::ReadFile(m_dir.File("digest"));
    ASSERT_EQ(aesKey.size(), 32u);

    const Bytes stored = Stored(key);
    ASSERT_GE(stored.size(), 32u);
    const Bytes iv(stored.begin(), stored.begin() + 16);
    const Bytes body(stored.begin() + 16, stored.end());
    EXPECT_EQ(Decrypt({"-aes-256-cbc", "-K", kltest::ToHex(aesKey.data(), aesKey.size()), "-iv",
                       kltest::ToHex(iv.data(), iv.size())},
                      body),
              Utf32LeWithTerminator(text));
}

TEST_F(EncryptedValueOpensslTest, BuiltInValueDecryptsUnderTheBuiltInKeyWithZeroPadding)
{
    const std::wstring key = L"Demo_Password";
    const std::wstring text = L"abcdefg";  // 32 plain bytes: two blocks, no padding needed
    const std::wstring shortText = L"xy";  // 12 plain bytes: one zero-padded block
    {
        StoragePlistBase writer(kDomain, PreferenceUserScope::CurrentUser,
                                PreferenceHostScope::AnyHost);
        writer.SaveCryptedString(key, text, PropertyFlags(0x40000002, 0x88));
        writer.SaveCryptedString(L"Short", shortText, PropertyFlags(0x40000002, 0x88));
        ASSERT_TRUE(writer.Synchronize());
    }
    const BuiltInKeyMaterial material = GetStoredValueKeySource()->BuiltInStorageKey();
    const std::vector<std::string> options = {
        "-aes-128-cbc", "-nopad",
        "-K",           kltest::ToHex(material.key.data(), material.key.size()),
        "-iv",          kltest::ToHex(material.iv.data(), material.iv.size())};

    EXPECT_EQ(Decrypt(options, Stored(key)), Utf32LeWithTerminator(text));
    Bytes padded = Utf32LeWithTerminator(shortText);
    padded.resize(16, 0);
    EXPECT_EQ(Decrypt(options, Stored(L"Short")), padded);
}

}  // namespace
}  // namespace klhelper

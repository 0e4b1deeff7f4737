/*
 * Covers two kinds of password property that write through KLUserDefaults into the user settings,
 * and the wrapper that builds the SRP record. The SRP property stores a record of verifier and
 * salt and shows a fixed placeholder in place of the password, while the plain one stores the text
 * itself. The edits stay in the property until Commit(), so each test looks at the stored value
 * after it.
 */
#include "gui/preferences/properties/PreferencesPasswordProperty.h"

#include <gtest/gtest.h>

#include <sstream>

#include "gui/preferences/SRPPasswordWrapper.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/records/SRPPasswordHelper.h"
#include "settings/store/PropertyHandler.h"
#include "settings/store/SettingsDomainBase.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

constexpr const wchar_t* kSrpKey = L"TestSrpPassword";
constexpr const wchar_t* kPlainKey = L"TestPlainPassword";

// Takes the length from the tuple, as a record may hold zero bytes that would end a C string
// early.
std::string Bytes(const klhelper::ByteArrayTuple& tuple)
{
    return std::string(reinterpret_cast<const char*>(tuple.Data()), tuple.Length());
}

class PasswordPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings->RegisterProperty(kSrpKey, klhelper::ByteArrayTuple(), 0x40000012, 0xA0);
        m_settings->RegisterProperty(kPlainKey, L"", 0x40000012, 0x08);
        // The resolver added below gets at the settings through this shared place, so they have to
        // be set before a key is looked up.
        klshared::SetUserSettings(m_settings);
        m_defaults->AddSettingsResolver(
            std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>());
    }

    // Reads the record past the property, straight from the settings. The pointer form of
    // boost::get gives null for another type, and the text returned then cannot be mistaken for an
    // empty record.
    std::string StoredRecord()
    {
        const klhelper::PropertyValue value = m_settings->GetPropertyValue(kSrpKey);
        const auto* bytes = boost::get<klhelper::ByteArrayTuple>(&value);
        return bytes == nullptr ? std::string("not bytes") : Bytes(*bytes);
    }

    kltest::SettingsTestHome m_home;
    kltest::ScopedIpcEndpoint m_endpoint{std::make_shared<kltest::RecordingIpcEndpoint>(1, 0)};
    std::shared_ptr<kltest::TestUserSettings> m_settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<KLUserDefaults> m_defaults = std::make_shared<KLUserDefaults>();
};

TEST_F(PasswordPreferencesTest, TheSrpPropertyStoresOnlyAVerifierAndShowsAPlaceholder)
{
    SRPPreferencesPasswordProperty property(kSrpKey, L"password", m_defaults);
    property.Reload();
    EXPECT_EQ(L"", property.Value());
    EXPECT_FALSE(property.IsModified());

    property.SetValue(L"secret");
    property.SetValueConfirm(L"secret");
    EXPECT_TRUE(property.IsModified());
    property.Commit();
    const std::string record = StoredRecord();
    const auto data = klshared::CSRPPasswordHelper::DeserializePasswordData(
        klhelper::ByteArrayTuple::Copy(record.data(), static_cast<std::uint32_t>(record.size())));
    EXPECT_EQ(8U, data.salt.Length());
    // The verifier is a number below the 2048-bit modulus in its minimal
    // form: with a random salt, one record in 256 has a leading zero byte
    // less.
    EXPECT_LE(data.verifier.Length(), 256U);
    EXPECT_GE(data.verifier.Length(), 240U);
    // The record is the verifier and the salt, each behind a length of 4 bytes: 4 + verifier + 4 +
    // 8, which makes 272 for a verifier of 256 bytes.
    EXPECT_EQ(16U + data.verifier.Length(), record.size());
    EXPECT_EQ(std::string::npos, record.find("secret"));
    // After the commit the typed password is gone from the property as well, and only the
    // placeholder is left to show.
    EXPECT_EQ(L"********", property.Value());
    EXPECT_FALSE(property.IsModified());

    // Applying the untouched placeholder keeps the record; typing a new
    // password and then the placeholder again is no change.
    property.Commit();
    EXPECT_EQ(record, StoredRecord());
    property.SetValue(L"other");
    property.SetValue(L"********");
    EXPECT_FALSE(property.IsModified());

    // A second password gives another record (a new salt).
    property.SetValue(L"secret");
    property.Commit();
    // The password is the same as the first time, so only a fresh salt can make the records
    // differ.
    EXPECT_NE(record, StoredRecord());

    property.SetValue(L"");
    property.Commit();
    EXPECT_EQ("", StoredRecord());
    EXPECT_EQ(L"", property.Value());
}

TEST_F(PasswordPreferencesTest, ThePlainPropertyWritesThePasswordFieldAloneAndReportsEnforcement)
{
    PreferencesPasswordProperty property(kPlainKey, L"plain", m_defaults);
    m_settings->SetProperty(kPlainKey, klhelper::PropertyValue(L"old"), false,
                            klhelper::ChangedByUser);
    property.Reload();
    EXPECT_EQ(L"old", property.Value());
    EXPECT_EQ(L"old", property.ValueConfirm());
    // Changing the confirmation alone marks the property as modified, but Commit() writes the
    // password field. The stored value stays "old", and the confirmation falls back to it.
    property.SetValueConfirm(L"new");
    EXPECT_TRUE(property.IsModified());
    property.Commit();
    EXPECT_EQ(L"old", m_settings->GetString(kPlainKey));
    EXPECT_EQ(L"old", property.ValueConfirm());
    property.SetValue(L"new");
    property.Commit();
    EXPECT_EQ(L"new", m_settings->GetString(kPlainKey));
    EXPECT_EQ(L"PreferencesBaseProperty 'plain' 'TestPlainPassword'", property.Description());

    EXPECT_FALSE(property.IsEnforced());
    auto enforced = std::make_shared<klhelper::SettingsDomainBase>(klhelper::Enforced, "Policy", 1,
                                                                   klhelper::SettingsDomainUUID{});
    enforced->SetValue(kPlainKey, L"policy");
    // From here on the policy's value lies over the user's one, and the property reports it
    // without a Reload().
    m_settings->GetPropertyHandler()->AddEnforcedDomain(enforced);
    EXPECT_TRUE(property.IsEnforced());
    property.SetValue(L"mine");
    property.Commit();
    // The commit does not get past the enforced domain: the property shows "policy" again and not
    // "mine".
    EXPECT_EQ(L"policy", property.Value());
}

TEST_F(PasswordPreferencesTest, ADeliveredVerifierAndSaltGiveTheStoredRecord)
{
    // The expected record comes from python, so that the check does not rest on the code under
    // test; without python there is nothing to compare with.
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 makes the reference record";
    }
    // python's base64 and struct make the delivered texts and the record.
    const auto made = kltest::RunPython(
        "import base64, struct, sys\n"
        "v = bytes(range(256)); s = b'saltsalt'\n"
        "print(base64.b64encode(v).decode()); print(base64.b64encode(s).decode())\n"
        "print((struct.pack('<I', len(v)) + v + struct.pack('<I', len(s)) + s).hex())\n");
    ASSERT_TRUE(made);
    std::istringstream lines(*made);
    std::string verifier, salt, expectedHex;
    // Neither base64 nor hex text contains white space, so each read takes exactly one printed
    // line.
    lines >> verifier >> salt >> expectedHex;
    const auto record = SRPPasswordWrapper::SerializedPasswordVerifier(verifier, salt);
    ASSERT_TRUE(record);
    // 4 + 256 + 4 + 8 bytes: each part with its length in front.
    ASSERT_EQ(272U, record->Length());
    std::string hex;
    for (const char byte : Bytes(*record))
    {
        static const char* kDigits = "0123456789abcdef";
        // High half first, then the low one: the byte 0xAB becomes "ab", as python's hex() writes
        // it.
        hex += kDigits[(static_cast<unsigned char>(byte) >> 4) & 15];
        hex += kDigits[static_cast<unsigned char>(byte) & 15];
    }
    EXPECT_EQ(expectedHex, hex);
    EXPECT_FALSE(SRPPasswordWrapper::SerializedPasswordVerifier(verifier, ""));
    // A text that does not decode gives no record at all, not a partly filled one.
    EXPECT_FALSE(SRPPasswordWrapper::SerializedPasswordVerifier("=", salt));
}

TEST(SRPPasswordWrapperTest, NothingIsStoredWithoutUserSettingsOrForThePlaceholder)
{
    // The user settings are shared by the whole process and may still be those of an earlier test,
    // so they are cleared first.
    klshared::SetUserSettings(nullptr);
    EXPECT_FALSE(SRPPasswordWrapper::StoreSRPPassword(L"secret", kSrpKey));
    EXPECT_FALSE(SRPPasswordWrapper::StoreSRPPassword(L"********", kSrpKey));
}

}  // namespace

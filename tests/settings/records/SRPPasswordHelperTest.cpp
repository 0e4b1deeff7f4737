#include "settings/records/SRPPasswordHelper.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/identity/PlatformSerialNumber.h"
#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"
#include "crypto/account/SRP.h"
#include "settings/store/Settings.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{
using klhelper::ByteArrayTuple;

// In-memory settings with the keys the helper reads and writes.
class PasswordSettings : public klhelper::Settings
{
public:
    PasswordSettings() : Settings(klhelper::kUserSettingsKind, {})
    {
        RegisterProperty(L"SRPPasswordMachineIdentifier", std::wstring(), 0x20000012,
                         klhelper::ValueTypeString);
        RegisterProperty(L"CPHPasswordId", std::wstring(), 0x20000012, klhelper::ValueTypeString);
        RegisterProperty(L"CPHPasswordData", ByteArrayTuple(), 0x20000012,
                         klhelper::ValueTypeByteArray);
    }
    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        SetProperty(key, value, true, klhelper::ChangedByLogic);
    }
};

class SRPPasswordHelperTest : public ::testing::Test
{
protected:
    ~SRPPasswordHelperTest() override { klhelper::SetEdition(2); }

    kltest::SettingsTestHome m_home;
    PasswordSettings m_settings;
};

TEST_F(SRPPasswordHelperTest, IdentifierOfAMachineTextMatchesPythonsHash)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    m_settings.Set(L"MIDAttractionGUID", std::wstring(L"abc"));
    const std::optional<std::string> expected = kltest::RunPython(
        "import base64, hashlib; "
        "print(base64.b64encode(hashlib.sha512(b'2abc').digest()).decode())");
    ASSERT_TRUE(expected.has_value());
    std::string text;
    std::istringstream(*expected) >> text;
    EXPECT_EQ(CSRPPasswordHelper::GetMyIdentifier(m_settings), klhelper::Utf8ToWString(text));
    EXPECT_EQ(text.size(), 88u);
}

TEST_F(SRPPasswordHelperTest, IdentifierChoiceInOrder)
{
    const ByteArrayTuple predefined =
        ByteArrayTuple::Copy(reinterpret_cast<const std::uint8_t*>("\1\0\0\0v\1\0\0\0s"), 10);
    const std::wstring fromMachineText = CSRPPasswordHelper::HashIdentifier(L"2abc");
    const std::wstring fromSerial =
        CSRPPasswordHelper::HashIdentifier(L"2" + klhelper::GetPlatformSerialNumber());
    const struct
    {
        const char* name;
        std::uint32_t edition;
        bool predefinedData;
        std::wstring predefinedId;
        std::wstring machineText;
        std::wstring expected;
    } cases[] = {
        {"customised with its identifier", 3, true, L"cph-id", L"abc", L"cph-id"},
        {"customised without identifier", 3, true, L"", L"abc", fromMachineText},
        {"customised without data", 3, false, L"cph-id", L"abc", fromMachineText},
        {"other edition ignores the predefined", 2, true, L"cph-id", L"abc", fromMachineText},
        {"serial number without machine text", 2, false, L"", L"", fromSerial},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        klhelper::SetEdition(c.edition);
        m_settings.Set(L"CPHPasswordData", c.predefinedData ? predefined : ByteArrayTuple());
        m_settings.Set(L"CPHPasswordId", c.predefinedId);
        m_settings.Set(L"MIDAttractionGUID", c.machineText);
        EXPECT_EQ(CSRPPasswordHelper::GetMyIdentifier(m_settings), c.expected);
    }
}

TEST_F(SRPPasswordHelperTest, RecordsOfOneMachineShareTheIdentifierNotTheSalt)
{
    m_settings.Set(L"MIDAttractionGUID", std::wstring(L"{machine}"));
    const std::wstring identifier = CSRPPasswordHelper::GetMyIdentifier(m_settings);
    const SRPPasswordData first = CSRPPasswordHelper::DeserializePasswordData(
        CSRPPasswordHelper::CreateSRPPassword(L"secret", m_settings));
    const SRPPasswordData second = CSRPPasswordHelper::DeserializePasswordData(
        CSRPPasswordHelper::CreateSRPPassword(L"secret", m_settings));
    EXPECT_EQ(m_settings.GetString(L"SRPPasswordMachineIdentifier"), identifier);
    EXPECT_EQ(first.salt.Length(), klencrypt::SRP::SaltLength);
    EXPECT_FALSE(first.salt.ContentEquals(second.salt));
    EXPECT_FALSE(first.verifier.ContentEquals(second.verifier));
    for (const SRPPasswordData* data : {&first, &second})
    {
        EXPECT_TRUE(CSRPPasswordHelper::IsValid(*data));
        EXPECT_TRUE(data->verifier.ContentEquals(
            klencrypt::SRP::CreatePasswordVerifier(data->salt, identifier, L"secret")));
    }

    // An empty password makes nothing and leaves the remembered identifier.
    m_settings.Set(L"SRPPasswordMachineIdentifier", std::wstring(L"kept"));
    EXPECT_TRUE(CSRPPasswordHelper::CreateSRPPassword(L"", m_settings).Empty());
    EXPECT_EQ(m_settings.GetString(L"SRPPasswordMachineIdentifier"), L"kept");
}

TEST(SRPPasswordDataValidityTest, BothPartsMustBeThere)
{
    // A verifier of length 0 with a salt deserialises but is not usable.
    const ByteArrayTuple noVerifier =
        ByteArrayTuple::Copy(reinterpret_cast<const std::uint8_t*>("\0\0\0\0\2\0\0\0ss"), 10);
    const SRPPasswordData data = CSRPPasswordHelper::DeserializePasswordData(noVerifier);
    EXPECT_TRUE(data.verifier.Empty());
    EXPECT_EQ(data.salt.Length(), 2u);
    EXPECT_FALSE(CSRPPasswordHelper::IsValid(data));
    EXPECT_FALSE(CSRPPasswordHelper::IsValid(SRPPasswordData{data.salt, ByteArrayTuple()}));
    EXPECT_TRUE(CSRPPasswordHelper::IsValid(SRPPasswordData{data.salt, data.salt}));
}

}  // namespace
}  // namespace klshared

#include "settings/storage/StoragePlistImport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>

#include "settings/storage/StoragePlistOSX.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{

constexpr auto kUser = PreferenceUserScope::CurrentUser;
constexpr auto kAnyHost = PreferenceHostScope::AnyHost;

class StoragePlistImportTest : public ::testing::Test
{
protected:
    static void Put(const std::string& domain, const std::string& key, const PlistValue& value)
    {
        PreferenceDomain(domain, kUser, kAnyHost).SetValue(key, &value);
    }
    static std::vector<std::string> Keys(const std::string& domain)
    {
        return PreferenceDomain(domain, kUser, kAnyHost).CopyKeyList();
    }
    static void FillLegacy(int keys)
    {
        for (int i = 0; i < keys; ++i)
        {
            Put("old", "Key" + std::to_string(i), PlistValue::Integer(i));
        }
    }
    static std::string DateText(std::int64_t secondsAgo)
    {
        const std::time_t when = std::time(nullptr) - secondsAgo;
        char text[64];
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", std::gmtime(&when));
        return text;
    }

    kltest::SettingsTestHome m_home;
};

TEST_F(StoragePlistImportTest, AlwaysOnlineBlocksAnUnforcedImport)
{
    FillLegacy(10);
    Put("old", "Always_Online", PlistValue::Integer(1));
    StoragePlistImport::Import("new", kUser, kAnyHost, "old", false);
    EXPECT_TRUE(Keys("new").empty());
    StoragePlistImport::Import("new", kUser, kAnyHost, "old", true);
    EXPECT_EQ(Keys("new").size(), 11u);
    EXPECT_EQ(Keys("old").size(), 11u);
}

TEST_F(StoragePlistImportTest, OldPasswordIsHandedOverUnderTheTemporaryKey)
{
    FillLegacy(2);
    Put("old", "SecurityPasswordAES", PlistValue::String("pw"));
    StoragePlistImport::Import("new", kUser, kAnyHost, "old", false);
    StoragePlistBase storage("new", kUser, kAnyHost);
    EXPECT_EQ(storage.GetString(L"Temp\\SecurityPasswordExported"), L"pw");
    EXPECT_FALSE(storage.HasValue(L"SecurityPasswordAES"));
}

TEST_F(StoragePlistImportTest, OnlyADomainWithAtMostOneKeyIsImportedInto)
{
    FillLegacy(3);
    Put("new", "Own", PlistValue::Integer(1));
    StoragePlistImport::Import("new", kUser, kAnyHost, "old", false);
    EXPECT_EQ(Keys("new").size(), 4u);

    Put("two", "A", PlistValue::Integer(1));
    Put("two", "B", PlistValue::Integer(1));
    EXPECT_TRUE(StoragePlistImport::StoragePlistExists("two", kUser, kAnyHost));
    StoragePlistImport::Import("two", kUser, kAnyHost, "old", true);
    EXPECT_EQ(Keys("two").size(), 2u);
}

TEST_F(StoragePlistImportTest, ExportDateDecidesWhetherThePasswordSurvives)
{
    struct Case
    {
        const char* name;
        PlistValue date;
        bool handedOver;
    };
    const std::vector<Case> cases = {
        {"one hour old", PlistValue::String(DateText(3600)), true},
        {"three hours old", PlistValue::String(DateText(3 * 3600)), false},
        {"unparseable", PlistValue::String("yesterday-ish"), false},
        {"a plist date", PlistValue::Date(std::time(nullptr) - 60), true},
        {"a number", PlistValue::Integer(5), false},
    };
    for (const Case& c : cases)
    {
        const std::string domain = std::string("pwd ") + c.name;
        Put(domain, "Date", c.date);
        Put(domain, "SecurityPasswordAES", PlistValue::String("pw"));
        Put(domain, "Other", PlistValue::Integer(1));
        StoragePlistImport::MoveOldPassword(domain, kUser, kAnyHost);
        StoragePlistBase storage(domain, kUser, kAnyHost);
        EXPECT_FALSE(storage.HasValue(L"Date")) << c.name;
        EXPECT_FALSE(storage.HasValue(L"SecurityPasswordAES")) << c.name;
        EXPECT_EQ(storage.HasValue(L"Temp\\SecurityPasswordExported"), c.handedOver) << c.name;
        EXPECT_TRUE(storage.HasValue(L"Other")) << c.name;
    }
}

// Expected values from python's datetime (timestamp() of the aware time).
TEST(StoragePlistImportDateTest, ExportDateTextsWithAndWithoutZone)
{
    const struct
    {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2024-05-01 12:00:00 +0000", 1714564800},
        {"2024-05-01 12:00:00 -0500", 1714582800},
        {"2024-05-01T12:00:00+05:30", 1714545000},
        {"  2024-05-01 12:00:00Z ", 1714564800},
        {"2024-05-01 12:00:00", 1714564800},
        {"1969-12-31 23:59:59 +0000", -1},
        {"2024-13-01 12:00:00", std::nullopt},
        {"2024-05-01 12:00", std::nullopt},
        {"2024-05-01 12:00:00 +05", std::nullopt},
        {"2024-05-01 12:00:00 +0000 later", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StoragePlistImport::ParseExportDate(PlistValue::String(c.text)), c.seconds);
    }
}

TEST_F(StoragePlistImportTest, FactoryImportsThePreviousVersionOnlyIntoAnEmptyDomain)
{
    Put(StoragePlistOSX::kLegacyApplicationId, "Old1", PlistValue::Integer(1));
    Put(StoragePlistOSX::kLegacyApplicationId, "Old2", PlistValue::Integer(2));
    EXPECT_TRUE(StoragePlistOSX::CreateStorage(2, std::string("explicit"))
                    ->GetDomain()
                    .CopyKeyList()
                    .empty());
    const auto storage = StoragePlistOSX::CreateStorage(2);
    EXPECT_EQ(storage->GetInt(L"Old2"), 2);
    Put(StoragePlistOSX::kLegacyApplicationId, "Old3", PlistValue::Integer(3));
    EXPECT_FALSE(StoragePlistOSX::CreateStorage(2)->HasValue(L"Old3"));
}

// The previous version's domain as another tool writes it: python's plistlib,
// with backslash keys as nested dictionaries. It is imported once, into an
// empty domain, and a later change to it is not taken over again.
TEST_F(StoragePlistImportTest, DomainWrittenByPlistlibIsImportedOnce)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string legacyFile = m_home.UserPreferences(StoragePlistOSX::kLegacyApplicationId);
    const char* const script = R"(
import plistlib, sys, os
path, tab = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, 'wb') as f:
    plistlib.dump({'LastSelectedTab': tab, 'Name': 'J\u00fcrgen',
                   'MRU': ['123 456 789', 's12-345'], 'Blob': b'\x00\x01\xff',
                   'SecurityPasswordAES': 'old secret',
                   'Security': {'Security_Limit_Authentication_Level': 3}}, f)
)";
    ASSERT_TRUE(kltest::RunPython(script, {legacyFile, "5"}).has_value());

    {
        const auto storage = StoragePlistOSX::CreateStorage(2);
        EXPECT_EQ(storage->GetInt(L"LastSelectedTab"), 5);
        EXPECT_EQ(storage->GetString(L"Name"), L"J\u00fcrgen");
        EXPECT_EQ(storage->GetStringVector(L"MRU"),
                  (std::vector<std::wstring>{L"123 456 789", L"s12-345"}));
        const ByteArrayTuple blob = storage->GetByteArray(L"Blob");
        ASSERT_EQ(blob.Length(), 3u);
        EXPECT_EQ(blob.Data()[2], 0xFF);
        EXPECT_EQ(storage->GetInt(L"Security\\Security_Limit_Authentication_Level"), 3);
        EXPECT_EQ(storage->GetString(L"Temp\\SecurityPasswordExported"), L"old secret");
        EXPECT_FALSE(storage->HasValue(L"SecurityPasswordAES"));
    }

    ASSERT_TRUE(kltest::RunPython(script, {legacyFile, "9"}).has_value());
    EXPECT_EQ(StoragePlistOSX::CreateStorage(2)->GetInt(L"LastSelectedTab"), 5);
}

}  // namespace
}  // namespace klhelper

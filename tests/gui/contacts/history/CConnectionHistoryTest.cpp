#include "gui/contacts/history/CConnectionHistory.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/logging/Logging.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsCommand.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{

constexpr const wchar_t* kMachineKey = L"ConnectionHistory";
constexpr const char* kLogText = "CConnectionHistory::LoadConnectionHistory accounts ";
const std::wstring kAccountKey = klshared::UserSettingsKeys::Last_Account_Connections;

// The interface's settings in a home of their own, loaded from the user's
// preference file; Restart drops them and loads the file again, as the next
// start of the program does.
class CConnectionHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { Restart(); }
    void TearDown() override { klshared::SetUserSettings(nullptr); }

    void Restart()
    {
        klshared::SetUserSettings(nullptr);
        m_settings = std::make_shared<kltest::TestUserSettings>();
        ASSERT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
    }
    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        m_settings->SetProperty(key, value, false, klhelper::ChangedByLogic);
    }
    // The machine IDs the settings hold now.
    std::vector<int> StoredMachineIDs()
    {
        const klhelper::PropertyValue value = m_settings->GetPropertyValue(kMachineKey);
        EXPECT_EQ(value.Kind(), klhelper::PropertyKindIntVector);
        const auto* list = boost::get<std::vector<int>>(&value);
        return list ? *list : std::vector<int>();
    }
    std::string PreferenceFile() const
    {
        return m_home.UserPreferences(klhelper::StoragePlistOSX::kApplicationId);
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings;
};

struct AccountCase
{
    const char* name;
    std::vector<std::wstring> texts;
    std::vector<int> accountIDs;
    bool loaded;
    std::size_t logLines;
};

// The texts are converted in order; the first that is not an optional sign
// and digits within the range of an int ends the list.
TEST_F(CConnectionHistoryTest, AccountTextsConvertUpToTheFirstBadOne)
{
    const AccountCase cases[] = {
        {"the bad one in the middle", {L"12", L"x7", L"30"}, {12}, true, 1},
        {"none", {}, {}, false, 0},
        {"signs and leading zeros", {L"+5", L"-7", L"0012"}, {5, -7, 12}, true, 0},
        {"the limits of an int", {L"2147483647", L"-2147483648"}, {INT_MAX, INT_MIN}, true, 0},
        {"one past the limit", {L"1", L"2147483648", L"3"}, {1}, true, 1},
        {"bad first", {L"abc", L"4"}, {}, true, 1},
        {"empty text", {L""}, {}, true, 1},
        {"blanks", {L" 5"}, {}, true, 1},
        {"trailing text", {L"5 "}, {}, true, 1},
        {"fraction", {L"1.5"}, {}, true, 1},
        {"a sign alone", {L"-"}, {}, true, 1},
        {"digits of another script", {L"\uFF15"}, {}, true, 1},
    };
    for (const AccountCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        Set(kAccountKey, test.texts);
        // Only lines of the error level (300) are captured.
        kltest::LogFileCapture log(klhelper::LogLevelError);
        CConnectionHistory history;
        EXPECT_EQ(history.AccountIDs(), test.accountIDs);
        EXPECT_EQ(log.CountContaining(kLogText), test.logLines) << log.Text();
        EXPECT_EQ(history.LoadConnectionHistory(), test.loaded);
    }
}

TEST_F(CConnectionHistoryTest, ContainsGivesTheFirstPosition)
{
    struct Case
    {
        std::vector<int> machineIDs;
        int asked;
        bool found;
        std::size_t position;
    };
    const Case cases[] = {
        {{}, 5, false, 0},        {{5, 7, 5}, 5, true, 0}, {{5, 7, 5}, 7, true, 1},
        {{5, 7, 5}, 9, false, 3}, {{-1}, -1, true, 0},     {{123456789}, 0, false, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::PrintToString(test.machineIDs) + " " + std::to_string(test.asked));
        Set(kMachineKey, test.machineIDs);
        CConnectionHistory history;
        EXPECT_EQ(history.MachineIDs(), test.machineIDs);
        EXPECT_EQ(history.Contains(test.asked), std::make_pair(test.found, test.position));
    }
}

// The machine IDs are kept from creation to destruction: a change of the
// setting in between is overwritten, unless nothing was loaded. The setting
// is the service's (a machine key), so the write reaches the service as a
// settings command, which stores it.
TEST_F(CConnectionHistoryTest, DestructionWritesBackOnlyAListThatIsNotEmpty)
{
    struct Case
    {
        const char* name;
        std::vector<int> loaded;
        std::vector<int> setMeanwhile;
        std::vector<int> afterwards;
        bool sent;
    };
    const Case cases[] = {
        {"loaded list written back", {5, 7}, {9}, {5, 7}, true},
        {"empty list leaves the setting", {}, {9}, {9}, false},
        {"empty list leaves it empty", {}, {}, {}, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto endpoint = std::make_shared<kltest::RecordingIpcEndpoint>(
            2, klshared::ISettingsIpcEndpoint::kServiceProcessType);
        kltest::ScopedIpcEndpoint installed(endpoint);
        klshared::SetUserSettings(m_settings);
        Set(kMachineKey, test.loaded);
        {
            CConnectionHistory history;
            Set(kMachineKey, test.setMeanwhile);
            endpoint->TakeSent();
        }
        EXPECT_EQ(StoredMachineIDs(), test.afterwards);
        const auto sent = endpoint->TakeSent();
        ASSERT_EQ(sent.size(), test.sent ? 1u : 0u);
        if (test.sent)
        {
            namespace f = klhelper::SettingsCommandFormat;
            const klhelper::BCommand& command = sent.front().command;
            EXPECT_EQ(sent.front().mask, klshared::ISettingsIpcEndpoint::kServiceProcessType);
            EXPECT_EQ(command.GetParamString(f::kKeyParameter).second, kMachineKey);
            EXPECT_EQ(command.GetParamAny(f::kValueParameter, f::kValueDescriptorParameter).second,
                      klhelper::PropertyValue(test.afterwards));
        }
    }
}

TEST_F(CConnectionHistoryTest, WithoutSettingsTheHistoryIsEmptyAndWritesNothing)
{
    Set(kMachineKey, std::vector<int>{5});
    Set(kAccountKey, std::vector<std::wstring>{L"12"});
    {
        CConnectionHistory history{std::shared_ptr<klhelper::ISettings>()};
        EXPECT_FALSE(history.LoadConnectionHistory());
        EXPECT_TRUE(history.MachineIDs().empty());
        EXPECT_TRUE(history.AccountIDs().empty());
        EXPECT_EQ(history.Contains(5), std::make_pair(false, std::size_t(0)));
    }
    {
        // Settings that go away before the store: nothing is written, nothing
        // is touched after the end.
        auto settings = std::make_shared<kltest::TestUserSettings>();
        settings->SetProperty(kMachineKey, std::vector<int>{8}, true, klhelper::ChangedByLogic);
        CConnectionHistory history(settings);
        EXPECT_EQ(history.MachineIDs(), std::vector<int>{8});
        settings.reset();
    }
    EXPECT_EQ(StoredMachineIDs(), std::vector<int>{5});
}

// The account IDs from the user's preference file as another program writes
// it: python's plistlib, in both of its forms.
TEST_F(CConnectionHistoryTest, AccountsFromAPreferenceFileOfPythonsPlistlib)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const char* const writer = R"(
import os, plistlib, sys
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with open(sys.argv[1], 'wb') as f:
    plistlib.dump({'Last_Account_Connections': ['12', 'x7', '30'], 'Other': 5}, f,
                  fmt=plistlib.FMT_BINARY if sys.argv[2] == 'binary' else plistlib.FMT_XML)
)";
    for (const char* form : {"xml", "binary"})
    {
        SCOPED_TRACE(form);
        klshared::SetUserSettings(nullptr);
        m_settings.reset();
        ASSERT_TRUE(kltest::RunPython(writer, {PreferenceFile(), form}).has_value());
        Restart();
        CConnectionHistory history;
        EXPECT_EQ(history.AccountIDs(), std::vector<int>{12});
        EXPECT_TRUE(history.MachineIDs().empty());
    }
}

TEST_F(CConnectionHistoryTest, ManagerKnowsStoredAndCurrentPartnersAndStoresAtTheEnd)
{
    Set(kMachineKey, std::vector<int>{1000001});
    {
        CConnectionHistoryManager manager;
        manager.AddConnection(1000002, 0, 0, 0, L"partner", L"", L"");
        EXPECT_TRUE(manager.IsKnownPartner(1000001));
        EXPECT_TRUE(manager.IsKnownPartner(1000002));
        EXPECT_FALSE(manager.IsKnownPartner(1000003));
        Set(kMachineKey, std::vector<int>());
    }
    EXPECT_EQ(StoredMachineIDs(), std::vector<int>{1000001});
}

}  // namespace
}  // namespace klgui

/*
 * Runs CMain::SendStartupInformation against a RecordingLink and checks which information commands
 * it sends, in which order and with which values. The fixture puts the link and newly created user
 * settings into process-wide places before each test and clears both afterwards. A test adjusts
 * the settings, makes the call and reads the outcome through Sent(), which turns the recorded
 * commands back into pairs of key and text.
 */
#include "program/CMain.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "ipc/InterProcessGUI.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/SettingsTestHome.h"

namespace klgui
{
namespace
{

// A service link that keeps what is sent through it.
class RecordingLink : public InterProcessGUI
{
public:
    RecordingLink() : InterProcessGUI(kProcessType, nullptr) {}

    void SendCommand(const klhelper::BCommand& command, std::uint32_t mask) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sent.push_back({command, mask});
    }

    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> sent;

private:
    std::mutex m_mutex;
};

class StartupInformationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto [settings, loaded] = CreateUserSettingsGUI();
        m_settings = settings;
        klshared::SetUserSettings(settings);
        klinterprocessbase::InterProcessBase::SetEndpoint(m_link);
    }
    void TearDown() override
    {
        klinterprocessbase::InterProcessBase::SetEndpoint(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    // Key -> (value or text) of every information command, in sending order;
    // other commands (settings changes) are passed over.
    std::vector<std::pair<int, std::wstring>> Sent() const
    {
        std::vector<std::pair<int, std::wstring>> values;
        for (const auto& [command, mask] : m_link->sent)
        {
            if (command.GetCommandType() != 23)
            {
                continue;
            }
            EXPECT_EQ(mask, 1u);
            const klhelper::ByteArrayTuple key = command.GetParam(1);
            // Parameter 1 holds the key as a little-endian number; the value is either a 64-bit
            // number in parameter 2 or text in parameter 3. Numbers are read as signed, so eight
            // bytes of 0xFF come out as -1.
            const int number = static_cast<int>(klhelper::ReadLE32(key.Data()));
            if (command.HasParam(2))
            {
                values.emplace_back(number, std::to_wstring(static_cast<std::int64_t>(
                                                klhelper::ReadLE64(command.GetParam(2).Data()))));
            }
            else
            {
                values.emplace_back(number, command.GetParamString(3).second);
            }
        }
        return values;
    }

    // Declared first, so the home exists before SetUp creates the settings and is destroyed after
    // m_settings.
    kltest::SettingsTestHome m_home;
    std::shared_ptr<RecordingLink> m_link = std::make_shared<RecordingLink>();
    std::shared_ptr<UserSettingsGUI> m_settings;
};

TEST_F(StartupInformationTest, KeysGoInTheirOrderWithTheListFlags)
{
    m_settings->SetProperty(L"BlacklistBuddy", std::vector<std::wstring>{L"someone"}, false,
                            klhelper::ChangedByUser);
    CMain::SendStartupInformation();

    const auto sent = Sent();
    std::vector<int> keys;
    std::map<int, std::wstring> values;
    for (const auto& [key, value] : sent)
    {
        keys.push_back(key);
        // The map keeps only the last value of a key, so a key sent twice shows up in the keys
        // vector alone.
        values[key] = value;
    }
    EXPECT_EQ(keys, (std::vector<int>{2,  3,  4,  5,  7,  8,  9,  10, 19, 22, 25, 26,
                                      85, 23, 11, 27, 29, 28, 30, 12, 67, 87, 96, 89}));
    // A key that was not sent would be added here with an empty text, so the comparison fails
    // rather than the lookup.
    EXPECT_EQ(values[2], L"10");
    EXPECT_EQ(values[3], L"0");
    EXPECT_EQ(values[4], L"41404");
    EXPECT_EQ(values[10], L"4096");
    EXPECT_EQ(values[26], L"0");
    EXPECT_EQ(values[85], L"1");
    EXPECT_EQ(values[27], L"1");
    EXPECT_EQ(values[12], L"1");
}

TEST_F(StartupInformationTest, WithoutSettingsOnlyTheVersionGoes)
{
    // Cuts only the process-wide reference; m_settings still holds the object.
    klshared::SetUserSettings(nullptr);
    CMain::SendStartupInformation();
    EXPECT_EQ(Sent().size(), 3u);
}

}  // namespace
}  // namespace klgui

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klbuddytypes
{
namespace
{

const wchar_t* const kSeeMeKey = klshared::UserSettingsKeys::Buddy_OnlyPartnersSeeMeAndSendMessages;

class AccountOptionsTest : public ::testing::Test
{
protected:
    AccountOptionsTest()
    {
        m_options.ConnectChanged([this] { ++m_signals; });
        m_settings.Settings().ConnectBoolChanged(
            kSeeMeKey, [this](const std::wstring&, bool) { ++m_settingWrites; });
    }

    kltest::GuiSettingsFixture m_settings;
    AccountOptions m_options;
    int m_signals = 0;
    int m_settingWrites = 0;
};

TEST_F(AccountOptionsTest, ChangesSignalAlwaysAndWriteTheSettingOnlyForItsBit)
{
    struct Step
    {
        const char* name;
        void (*apply)(AccountOptions&);
        std::uint32_t bits;
        int writes;  // setting writes so far
        bool setting;
    };
    const Step steps[] = {
        {"set 0x04", [](AccountOptions& o) { o.SetOption(0x04); }, 0x04, 0, false},
        {"set 0x01", [](AccountOptions& o) { o.SetOption(0x01); }, 0x05, 1, true},
        {"set 0x01 again", [](AccountOptions& o) { o.SetOption(0x01); }, 0x05, 1, true},
        {"replace keeping 0x01", [](AccountOptions& o) { o.SetOptions(0x21, false); }, 0x21, 1,
         true},
        {"clear 0x01", [](AccountOptions& o) { o.ClearOption(0x01); }, 0x20, 2, false},
        {"clear what is clear", [](AccountOptions& o) { o.ClearOption(0x02); }, 0x20, 2, false},
    };
    int signals = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.apply(m_options);
        EXPECT_EQ(m_signals, ++signals);
        EXPECT_EQ(m_options.GetOptions(false), step.bits);
        EXPECT_EQ(m_settingWrites, step.writes);
        EXPECT_EQ(m_settings.Settings().GetBool(kSeeMeKey), step.setting);
    }
}

TEST_F(AccountOptionsTest, TheChangedFlagFollowsTheSettersAndTheReset)
{
    EXPECT_FALSE(m_options.IsChanged());
    m_options.ClearOption(0x08);
    EXPECT_TRUE(m_options.IsChanged());
    EXPECT_EQ(m_options.GetOptions(false), 0u);
    EXPECT_TRUE(m_options.IsChanged());
    EXPECT_EQ(m_options.GetOptions(true), 0u);
    EXPECT_FALSE(m_options.IsChanged());
    m_options.SetOptions(0x10, true);
    EXPECT_TRUE(m_options.IsChanged());
    m_options.SetOptions(0x10, false);
    EXPECT_FALSE(m_options.IsChanged());
}

TEST_F(AccountOptionsTest, PredicatesReadTheirBitsInTheirSense)
{
    struct Case
    {
        std::uint32_t bits;
        bool onlyPartners, offlineOwnGroup, notifyMessage, notifySignIn, logToConsole, commentAfter,
            hideAlerts;
    };
    const Case cases[] = {
        {0x00, false, true, true, true, false, true, false},
        {0xFF, true, false, false, false, true, false, true},
        {0x01, true, true, true, true, false, true, false},
        {0x02, false, false, true, true, false, true, false},
        {0x04, false, true, false, true, false, true, false},
        {0x08, false, true, true, false, false, true, false},
        {0x10, false, true, true, true, false, true, false},
        {0x20, false, true, true, true, true, true, false},
        {0x40, false, true, true, true, false, false, false},
        {0x80, false, true, true, true, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bits);
        m_options.SetOptions(c.bits, false);
        EXPECT_EQ(m_options.OnlyPartnersCanSeeMe(), c.onlyPartners);
        EXPECT_EQ(m_options.OfflinePartnersInOwnGroup(), c.offlineOwnGroup);
        EXPECT_EQ(m_options.NotifyOnMessage(), c.notifyMessage);
        EXPECT_EQ(m_options.NotifyOnPartnerSignIn(), c.notifySignIn);
        EXPECT_EQ(m_options.LogSessionToConsole(), c.logToConsole);
        EXPECT_EQ(m_options.CommentAfterSession(), c.commentAfter);
        EXPECT_EQ(m_options.InfoViewHideAlertSection(), c.hideAlerts);
    }
}

TEST_F(AccountOptionsTest, ASlotMayReadAndChangeTheOptionsAgain)
{
    std::vector<std::uint32_t> seen;
    m_options.ConnectChanged(
        [&]
        {
            seen.push_back(m_options.GetOptions(false));
            if (m_options.GetOptions(false) == 0x02)
            {
                m_options.SetOption(0x04);  // nested on the same thread
            }
        });
    m_options.SetOption(0x02);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x02, 0x06}));
}

TEST(AccountPropertiesTest, ADefaultRecordIsEmptyAndCopiesShareTheOptions)
{
    const tAccountProperties properties;
    EXPECT_EQ(properties.accountID, 0u);
    EXPECT_TRUE(properties.blackList.empty());
    EXPECT_TRUE(properties.time211.is_not_a_date_time());
    EXPECT_TRUE(properties.loginProof.Empty());
    ASSERT_NE(properties.options, nullptr);
    EXPECT_EQ(properties.options->GetOptions(false), 0u);

    const tAccountProperties copy = properties;
    EXPECT_EQ(copy.options, properties.options);
    copy.options->SetOptions(0x10, false);
    EXPECT_EQ(properties.options->GetOptions(false), 0x10u);
    EXPECT_NE(tAccountProperties().options, properties.options);
}

TEST(ConnectionPropertiesTest, ValuesAreKeptByParameterNumber)
{
    ConnectionProperties properties;
    // The stored order is that of the list's wire records.
    const std::uint8_t order[] = {57, 58, 60, 61, 62, 70, 63, 64, 68, 69, 59};
    for (std::size_t i = 0; i < sizeof(order); ++i)
    {
        EXPECT_TRUE(properties.Set(order[i], static_cast<std::uint32_t>(100 + i)));
    }
    for (std::size_t i = 0; i < sizeof(order); ++i)
    {
        EXPECT_EQ(properties.values[i], 100 + i) << int(order[i]);
        EXPECT_EQ(properties.Get(order[i]), 100 + i);
    }
    for (const std::uint8_t other : {0, 56, 65, 66, 67, 71, 255})
    {
        SCOPED_TRACE(int(other));
        EXPECT_FALSE(properties.Set(other, 1));
        EXPECT_EQ(properties.Get(other), 0u);
    }
    EXPECT_EQ(ConnectionProperties().values, (std::array<std::uint32_t, 11>{}));
}

TEST(ConnectionPropertyRecordTest, RecordsAddressAnItemByTheirThreeIDs)
{
    ConnectionPropertyRecord a;
    a.entryID = 1;
    a.clientID = 2;
    a.groupID = 3;
    a.key = 57;
    a.value = 5u;
    ConnectionPropertyRecord b = a;
    b.key = 64;
    b.value = 9u;
    EXPECT_TRUE(a.AddressesSameItem(b));
    struct Change
    {
        const char* name;
        void (*apply)(ConnectionPropertyRecord&);
    };
    const Change changes[] = {
        {"entry", [](ConnectionPropertyRecord& r) { r.entryID = 9; }},
        {"client", [](ConnectionPropertyRecord& r) { r.clientID = 9; }},
        {"group", [](ConnectionPropertyRecord& r) { r.groupID = 9; }},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        ConnectionPropertyRecord other = a;
        change.apply(other);
        EXPECT_FALSE(a.AddressesSameItem(other));
    }
    const ConnectionPropertyRecord empty;
    EXPECT_EQ(empty.entryID + empty.clientID + empty.groupID + empty.key, 0u);
    EXPECT_EQ(std::get<std::uint32_t>(empty.value), 0u);
}

}  // namespace
}  // namespace klbuddytypes

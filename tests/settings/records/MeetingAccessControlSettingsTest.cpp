#include "settings/records/MeetingAccessControlSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/Settings.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TestBytes.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klclientbase
{
namespace
{

std::vector<int> ItemsOfRecord(const MeetingAccessControl& record)
{
    return std::vector<int>(record.GetItems().begin(), record.GetItems().end());
}

void StoreMeetingAccessSettings(klhelper::ISettings& settings, int mode,
                                const std::vector<int>& custom)
{
    settings.SetProperty(klshared::UserSettingsKeys::AccessControl_Meeting_AC_AccessControlType,
                         mode, false, klhelper::ChangedByLogic);
    for (std::size_t item = 0; item < custom.size(); ++item)
    {
        settings.SetProperty(MeetingAccessControlCustomKeys()[item], custom[item], false,
                             klhelper::ChangedByLogic);
    }
}

TEST(MeetingAccessControlSettingsTest, TheModeByteSelectsTheCustomKeysOrTheModesDefaults)
{
    kltest::SettingsTestHome home;
    kltest::TestUserSettings settings;
    const struct
    {
        const char* name;
        int storedMode;
        std::vector<int> custom;  // items 0 to 6
        int mode;
        std::vector<int> items;
    } cases[] = {
        {"custom, all keys 0", 2, {0, 0, 0, 0, 0, 0, 0}, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"custom, each key its item", 2, {1, 0, 1, 1, 0, 1, 0}, 2, {1, 0, 1, 1, 0, 1, 0, 0}},
        {"258 is custom by its byte", 258, {0, 1, 0, 0, 1, 0, 1}, 2, {0, 1, 0, 0, 1, 0, 1, 0}},
        {"a key's integer is stored as its byte",
         2,
         {300, 0, 0, 0, 0, 0, 255},
         2,
         {44, 0, 0, 0, 0, 0, 255, 0}},
        {"mode 1 ignores the custom keys", 1, {1, 1, 0, 0, 0, 0, 0}, 1, {0, 0, 1, 1, 1, 1, 1, 0}},
        {"mode 0 allows everything", 0, {1, 1, 1, 1, 1, 1, 1}, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"mode 3 restricts everything", 3, {0, 0, 0, 0, 0, 0, 0}, 3, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"an unknown mode keeps its byte and restricts everything",
         7,
         {0, 0, 0, 0, 0, 0, 0},
         7,
         {1, 1, 1, 1, 1, 1, 1, 1}},
        {"257 acts as 1", 257, {1, 1, 1, 1, 1, 1, 1}, 1, {0, 0, 1, 1, 1, 1, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoreMeetingAccessSettings(settings, c.storedMode, c.custom);
        MeetingAccessControl record(3);
        ReadMeetingAccessControlFromSettings(record, settings);
        EXPECT_EQ(record.GetMode(), c.mode);
        EXPECT_EQ(ItemsOfRecord(record), c.items);

        // The custom reader alone ignores the mode.
        MeetingAccessControl custom(1);
        ReadCustomMeetingAccessControl(custom, settings);
        EXPECT_EQ(custom.GetMode(), MeetingAccessControl::kCustomMode);
        std::vector<int> expected;
        for (const int value : c.custom)
        {
            expected.push_back(value & 0xFF);
        }
        expected.push_back(0);
        EXPECT_EQ(ItemsOfRecord(custom), expected);
    }
}

TEST(MeetingAccessControlSettingsTest, KeysTheSettingsDoNotKnowReadAsZero)
{
    kltest::SettingsTestHome home;
    klhelper::Settings bare(klhelper::kUserSettingsKind, {});
    MeetingAccessControl record(3);
    ReadMeetingAccessControlFromSettings(record, bare);
    EXPECT_EQ(record.GetMode(), 0);
    EXPECT_EQ(ItemsOfRecord(record), std::vector<int>(8, 0));
}

// The sub-command as the partner reads it: type 16, items 0 to 7 in the
// one-byte parameters 100 to 107, then class 4, routing 1 and participant -1.
TEST(MeetingAccessControlSettingsTest, TheDefaultRecordIsWrittenAsASubCommandByteForByte)
{
    kltest::SettingsTestHome home;
    kltest::TestUserSettings settings;
    StoreMeetingAccessSettings(settings, 2, {1, 0, 0, 1, 0, 0, 1});
    klhelper::BCommand command(2, 2, nullptr);
    WriteDefaultMeetingAccessControl(20, command, settings);
    EXPECT_EQ(kltest::ToSpacedHex(command.GetParam(20)),
              "10 0b 64 01 00 00 00 01 65 01 00 00 00 00 66 01 00 00 00 00 "
              "67 01 00 00 00 01 68 01 00 00 00 00 69 01 00 00 00 00 6a 01 00 00 00 01 "
              "6b 01 00 00 00 00 f5 04 00 00 00 01 00 00 00 "
              "f7 08 00 00 00 ff ff ff ff ff ff ff ff fe 01 00 00 00 04");
    // Read back as the partner does: custom items, so the custom mode.
    const MeetingAccessControl read(20, command);
    EXPECT_EQ(read.GetMode(), MeetingAccessControl::kCustomMode);
    EXPECT_EQ(ItemsOfRecord(read), (std::vector<int>{1, 0, 0, 1, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace klclientbase

// The two meeting records as their constructors build them and as they
// travel inside other commands.
#include <gtest/gtest.h>

#include <vector>

#include "core/wire/BCommand.h"
#include "settings/records/CInteractionDefaults.h"
#include "settings/records/MeetingAccessControl.h"
#include "tests/support/LogFileCapture.h"

namespace klclientbase
{
namespace
{

std::vector<int> Rights(const CInteractionDefaults& record)
{
    return {record.GetType(),     record.GetChat(),        record.GetVideo(),
            record.GetAudio(),    record.GetDrawing(),     record.GetSeeOtherParticipants(),
            record.GetPointing(), record.GetFileTransfer()};
}

TEST(MeetingRecordsWireTest, InteractionDefaultsOfEachMode)
{
    const struct
    {
        int mode;
        std::vector<int> rights;
    } cases[] = {{0, {0, 2, 0, 0, 0, 0, 0, 2}},
                 {1, {1, 1, 1, 1, 1, 1, 1, 1}},
                 {2, {2, 1, 1, 1, 1, 1, 1, 1}},
                 {9, {9, 1, 1, 1, 1, 1, 1, 1}}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mode);
        CInteractionDefaults record(entry.mode);
        EXPECT_EQ(Rights(record), entry.rights);
        record.SetChat(0).SetVideo(0).SetFileTransfer(0);
        const bool custom = entry.mode == CInteractionDefaults::kCustomType;
        EXPECT_EQ(record.GetChat(), custom ? 0 : entry.rights[1]);
        EXPECT_EQ(record.GetFileTransfer(), custom ? 0 : entry.rights[7]);
    }
    CInteractionDefaults custom(2);
    custom.SetAudio(0).SetPointing(0);
    EXPECT_EQ(custom.ToString(), "CInteractionDefaults = (2) [ 0,1,0,1,1,1,1]");
}

TEST(MeetingRecordsWireTest, InteractionDefaultsTravelAsTheMeetingCommandInAParameter)
{
    CInteractionDefaults record(2);
    record.SetChat(0).SetAudio(0).SetFileTransfer(2);
    klhelper::BCommand carrier(7);
    carrier.AddParamUInt(21, 1234);  // replaced
    record.WriteSubCommand(21, carrier);

    klhelper::BCommand sub;
    const klhelper::ByteArrayTuple bytes = carrier.GetParam(21);
    sub.Deserialize(bytes.Data(), static_cast<std::int32_t>(bytes.Length()));
    EXPECT_EQ(sub.GetCommandType(), 11);
    EXPECT_EQ(sub.GetParamUChar(254), (std::pair<std::uint32_t, std::uint8_t>(1, 6)));
    EXPECT_EQ(sub.GetParamUChar(100), (std::pair<std::uint32_t, std::uint8_t>(1, 239)));
    EXPECT_EQ(sub.GetParamUInt(101), (std::pair<std::uint32_t, std::uint32_t>(4, 3)));
    for (std::uint8_t number = 191; number <= 198; ++number)
    {
        EXPECT_EQ(sub.GetParamUInt(number).first, 4u) << static_cast<int>(number);
    }
    EXPECT_EQ(Rights(CInteractionDefaults(21, carrier)), Rights(record));
    EXPECT_EQ(Rights(CInteractionDefaults(21, std::make_shared<const klhelper::BCommand>(carrier))),
              Rights(record));

    // Reading starts from type 0 with every right 1 (not the record of
    // mode 0); a parameter of the wrong width keeps that start.
    klhelper::BCommand partial(11);
    partial.AddParamUInt(193, 0);
    const std::uint8_t narrow = 2;
    partial.AddParam(192, &narrow, 1);
    CInteractionDefaults read(0);
    read.ReadFromBCommand(partial);
    EXPECT_EQ(Rights(read), (std::vector<int>{0, 1, 0, 1, 1, 1, 1, 1}));
    // A carrier without the sub-command gives that same start.
    EXPECT_EQ(Rights(CInteractionDefaults(17, klhelper::BCommand(7))),
              (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));

    // A sub-command that is no command reaches the caller.
    klhelper::BCommand broken(7);
    const std::uint8_t garbage[3] = {11, 5, 0};
    broken.AddParam(17, garbage, 3);
    kltest::LogFileCapture log(klhelper::LogLevelError);
    EXPECT_THROW(CInteractionDefaults(17, broken), klhelper::CException);
}

std::vector<std::uint8_t> Items(const MeetingAccessControl& record)
{
    return record.GetItems();
}

TEST(MeetingRecordsWireTest, MeetingAccessControlOfEachMode)
{
    const struct
    {
        int mode;
        int storedMode;
        std::vector<std::uint8_t> items;
    } cases[] = {{0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
                 {1, 1, {0, 0, 1, 1, 1, 1, 1, 0}},
                 {2, 3, {1, 1, 1, 1, 1, 1, 1, 1}},
                 {3, 3, {1, 1, 1, 1, 1, 1, 1, 1}},
                 {7, 3, {1, 1, 1, 1, 1, 1, 1, 1}}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mode);
        const MeetingAccessControl record(entry.mode);
        EXPECT_EQ(record.GetMode(), entry.storedMode);
        EXPECT_EQ(Items(record), entry.items);
    }
}

TEST(MeetingRecordsWireTest, MeetingAccessControlSubCommandKeepsItemsAndFindsTheMode)
{
    const struct
    {
        std::vector<std::uint8_t> items;
        int mode;
    } cases[] = {{{0, 0, 1, 1, 1, 1, 1, 0}, 1},
                 {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
                 {{1, 1, 1, 1, 1, 1, 1, 1}, 2},
                 {{1, 0, 1, 0, 1, 0, 1, 0}, 2}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mode);
        MeetingAccessControl record(0);
        for (std::size_t item = 0; item < entry.items.size(); ++item)
        {
            record.SetItem(item, entry.items[item]);
        }
        klhelper::BCommand carrier(11, 6, nullptr);
        record.WriteToBCommand(171, carrier);

        klhelper::BCommand sub;
        const klhelper::ByteArrayTuple bytes = carrier.GetParam(171);
        sub.Deserialize(bytes.Data(), static_cast<std::int32_t>(bytes.Length()));
        EXPECT_EQ(sub.GetCommandType(), 16);
        EXPECT_EQ(sub.GetParamUInt(245), (std::pair<std::uint32_t, std::uint32_t>(4, 1)));
        EXPECT_EQ(sub.GetParamINT64(247), (std::pair<std::uint32_t, std::int64_t>(8, -1)));
        EXPECT_EQ(sub.GetParamUChar(107).second, entry.items[7]);

        const MeetingAccessControl read(171, carrier);
        EXPECT_EQ(Items(read), entry.items);
        EXPECT_EQ(read.GetMode(), entry.mode);
    }
}

TEST(MeetingRecordsWireTest, MeetingAccessControlFromAMissingOrBrokenSubCommand)
{
    // Missing: everything restricted, recognised as custom.
    const MeetingAccessControl missing(103, klhelper::BCommand(7));
    EXPECT_EQ(missing.GetMode(), MeetingAccessControl::kCustomMode);
    EXPECT_EQ(Items(missing), std::vector<std::uint8_t>(8, 1));

    // Broken after the first items: those stay, the reading is logged.
    klhelper::BCommand sub(16);
    const std::uint8_t zero = 0;
    for (std::uint8_t number = 100; number <= 107; ++number)
    {
        sub.AddParam(number, &zero, 1);
    }
    const klhelper::ByteArrayTuple whole = sub.Serialize();
    klhelper::BCommand carrier(7);
    carrier.AddParam(20, whole.Data(), static_cast<std::int32_t>(whole.Length() - 3));
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const MeetingAccessControl broken(20, std::make_shared<const klhelper::BCommand>(carrier));
    EXPECT_TRUE(log.Contains("MeetingAccessControl.ReadFromBCommand"));
    EXPECT_EQ(broken.GetMode(), MeetingAccessControl::kCustomMode);

    // A wrong width keeps the item's restriction.
    klhelper::BCommand wide(16);
    wide.AddParamUInt(100, 0);
    carrier.AddParam(20, wide.Serialize());
    EXPECT_EQ(MeetingAccessControl(20, carrier).GetItem(MeetingAccessControl::HostMeeting), 1);
}

}  // namespace
}  // namespace klclientbase

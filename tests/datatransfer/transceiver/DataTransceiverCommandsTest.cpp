#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "tests/support/TestBytes.h"

namespace kldatatransceiver
{
namespace
{
using kltest::ToSpacedHex;

// The command as the partner receives it: written and parsed again.
klhelper::BCommand OverTheWire(const klhelper::BCommand& command)
{
    const auto wire = command.Serialize();
    klhelper::BCommand received;
    received.Deserialize(wire.Data(), static_cast<std::int32_t>(wire.Length()));
    return received;
}

std::string Param(const klhelper::BCommand& command, std::uint8_t number)
{
    return ToSpacedHex(command.GetParam(number));
}

klhelper::ByteArrayTuple SurrogateGroup()
{
    LegacyFileInfoGroup group(nullptr, 0);
    group.SetOwnerName(L"\U0001F600 owner");
    group.Add(LegacyFileInfo(9, "\xF0\x9D\x84\x9E.txt", "", 12, 0,
                             PackedCalendarTime::FromUnixTimeUtc(1709214307),
                             PackedCalendarTime::FromUnixTimeUtc(0)));
    return group.Serialize(true);
}

TEST(DataTransceiverCommandsTest, InitCarriesItsParametersAndRoundTrips)
{
    DataTransceiverInit init;
    init.dataTransceiverId = 0x11223344;
    init.instanceClass = 2;
    init.announcedAgain = true;
    const auto command = OverTheWire(*init.Build());
    EXPECT_EQ(command.GetCommandType(), 61);
    EXPECT_EQ(Param(command, 254), "04");
    EXPECT_EQ(Param(command, 245), "02 00 00 00");
    EXPECT_EQ(Param(command, 1), "44 33 22 11");
    EXPECT_EQ(Param(command, 3), "32 00 2e 00 30 00 00 00");
    EXPECT_EQ(Param(command, 2), "02");
    EXPECT_EQ(Param(command, 244), "01 00");

    const auto read = DataTransceiverInit::Read(command);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dataTransceiverId, 0x11223344u);
    EXPECT_EQ(read->instanceClass, 2);
    EXPECT_EQ(read->version, L"2.0");
    EXPECT_TRUE(read->announcedAgain);

    init.announcedAgain = false;
    EXPECT_FALSE(init.Build()->HasParam(244));
}

TEST(DataTransceiverCommandsTest, AnInitWithoutAUsableIdentifierIsVoid)
{
    klhelper::BCommand zero = *DataTransceiverInit{0, L"2.0", 1, false}.Build();
    EXPECT_FALSE(DataTransceiverInit::Read(zero));

    klhelper::BCommand shortId(61, 4u);
    const std::uint8_t two[2] = {7, 0};
    shortId.AddParam(1, two, 2);
    EXPECT_FALSE(DataTransceiverInit::Read(shortId));

    klhelper::BCommand noClass(61, 4u);
    noClass.AddParamUInt(1, 7);
    ASSERT_TRUE(DataTransceiverInit::Read(noClass));
    EXPECT_EQ(DataTransceiverInit::Read(noClass)->instanceClass, 0);
}

TEST(DataTransceiverCommandsTest, BothInfosFormsRoundTripAndAreToldApart)
{
    const auto group = SurrogateGroup();

    const auto list = OverTheWire(*DataTransceiverFileList{0xA1, group}.Build());
    EXPECT_EQ(Param(list, 245), "02 00 00 00");
    const auto readList = DataTransceiverInfos::Read(list);
    ASSERT_TRUE(readList.fileList);
    EXPECT_FALSE(readList.detailedGroup);
    EXPECT_EQ(readList.fileList->dataTransceiverId, 0xA1u);
    const LegacyFileInfoGroup parsed(readList.fileList->group);
    EXPECT_EQ(parsed.GetOwnerName(), L"\U0001F600 owner");
    ASSERT_EQ(parsed.Size(), 1u);
    EXPECT_EQ(parsed.GetAt(0).GetStoredName(), L"\U0001D11E.txt");
    EXPECT_EQ(parsed.GetAt(0).GetFirstTime(), PackedCalendarTime::FromUnixTimeUtc(1709214307));
    EXPECT_EQ(parsed.GetAt(0).GetLastWriteTime().year, 1970);

    DataTransceiverDetailedGroup detailed{9, 0xA1, 0x55, 4, group};
    const auto sent = OverTheWire(*detailed.Build());
    EXPECT_FALSE(sent.HasParam(245));
    EXPECT_EQ(Param(sent, 254), "04");
    EXPECT_EQ(Param(sent, 244), "04 00");
    const auto readDetailed = DataTransceiverInfos::Read(sent);
    EXPECT_FALSE(readDetailed.fileList);
    ASSERT_TRUE(readDetailed.detailedGroup);
    EXPECT_EQ(readDetailed.detailedGroup->firstEntryId, 9u);
    EXPECT_EQ(readDetailed.detailedGroup->dataTransceiverId, 0xA1u);
    EXPECT_EQ(readDetailed.detailedGroup->groupId, 0x55u);
    EXPECT_EQ(readDetailed.detailedGroup->announcement, 4);
    EXPECT_EQ(ToSpacedHex(readDetailed.detailedGroup->group), ToSpacedHex(group));

    // An invalid parameter 3 without parameter 5 is neither form.
    klhelper::BCommand neither(62, 4u);
    neither.AddParam(3, std::string("not a group"));
    const auto readNeither = DataTransceiverInfos::Read(neither);
    EXPECT_FALSE(readNeither.fileList);
    EXPECT_FALSE(readNeither.detailedGroup);
}

TEST(DataTransceiverCommandsTest, ChunksOfEachUseRoundTrip)
{
    DataTransceiverChunks streamData;
    streamData.streamId = 77;
    streamData.dataTransceiverId = 0xA1;
    streamData.transmissionId = 77;
    streamData.data = kltest::TupleFromHex("00 01 02");

    DataTransceiverChunks privateData;
    privateData.streamId = 5;
    privateData.transmissionId = 3;
    privateData.privateValue = 1;
    privateData.optionsKind = 3;
    privateData.data = kltest::TupleFromHex("ff");
    privateData.records = {kltest::TupleFromHex("0a 0b"), kltest::TupleFromHex("0c")};

    DataTransceiverChunks request;
    request.transmissionId = 3;
    request.optionsKind = 2;
    request.requestIndex = 4;
    request.acknowledge = true;

    DataTransceiverChunks end;
    end.transmissionId = 3;
    end.finRequest = DataTransceiverChunks::kFinFileAccess;
    end.finSession = 2;

    for (const auto* chunks : {&streamData, &privateData, &request, &end})
    {
        const auto command = OverTheWire(*chunks->Build());
        EXPECT_EQ(command.GetCommandType(), 63);
        EXPECT_FALSE(command.HasParam(245));
        const auto read = DataTransceiverChunks::Read(command);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->streamId, chunks->streamId);
        EXPECT_EQ(read->dataTransceiverId, chunks->dataTransceiverId);
        EXPECT_EQ(read->transmissionId, chunks->transmissionId);
        EXPECT_EQ(read->privateValue, chunks->privateValue);
        EXPECT_EQ(read->optionsKind, chunks->optionsKind);
        EXPECT_EQ(ToSpacedHex(read->data), ToSpacedHex(chunks->data));
        ASSERT_EQ(read->records.size(), chunks->records.size());
        for (std::size_t i = 0; i < read->records.size(); ++i)
        {
            EXPECT_EQ(ToSpacedHex(read->records[i]), ToSpacedHex(chunks->records[i]));
        }
        EXPECT_EQ(read->finRequest, chunks->finRequest);
        EXPECT_EQ(read->finSession, chunks->finSession);
        EXPECT_EQ(read->requestIndex, chunks->requestIndex);
        EXPECT_EQ(read->acknowledge, chunks->acknowledge);
    }

    const auto privateCommand = *privateData.Build();
    EXPECT_EQ(Param(privateCommand, 9), "02 00 00 00 0a 0b 01 00 00 00 0c");
    const auto requestCommand = *request.Build();
    EXPECT_EQ(Param(requestCommand, 8), "ff ff ff ff");
    EXPECT_EQ(Param(requestCommand, 5), "00");
    EXPECT_EQ(DataTransceiverChunks::Read(requestCommand)->requestFormat, 0xFFFFFFFFu);
    EXPECT_FALSE(streamData.Build()->HasParam(9));

    klhelper::BCommand noTransmission(63, 4, nullptr);
    noTransmission.AddParamUInt(246, 1);
    EXPECT_FALSE(DataTransceiverChunks::Read(noTransmission));
}

}  // namespace
}  // namespace kldatatransceiver

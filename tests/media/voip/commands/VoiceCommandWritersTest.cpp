#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/commands/AudioProcessingLackCheck.h"
#include "media/voip/commands/VoIPV1BCommandSender.h"
#include "media/voip/commands/VoIPV3BCommandSender.h"
#include "session/channel/CPseudoSocket.h"
#include "tests/media/voip/commands/VoiceCommandTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"

namespace klmultimedia
{
namespace
{
using klhelper::BCommand;

constexpr std::uint32_t kWriterSocket = 5;
constexpr std::uint32_t kControlStream = 6;
constexpr std::uint32_t kDataStream = 7;

std::shared_ptr<MultimediaPipeline::ControlDataSenderStatus> Status(std::int32_t active)
{
    auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    status->SetStatus(active);
    return status;
}

// What the session's pseudo socket hands to the IPC link, without the
// link's own stamps.
struct WriterSocketFixture : ::testing::Test
{
    WriterSocketFixture() { socket->SetSocketID(kWriterSocket); }

    std::vector<BCommand> Sent()
    {
        std::vector<BCommand> commands;
        for (auto& sent : endpoint->TakeSent())
        {
            for (const std::uint8_t stamp : {243, 253, 255})
            {
                sent.command.RemoveParam(stamp);
            }
            commands.push_back(sent.command);
        }
        return commands;
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    kltest::ScopedSessionEndpoint installed{endpoint};
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
};

using VoiceV3WriterTest = WriterSocketFixture;

TEST_F(VoiceV3WriterTest, TheFirstDataCommandHasTheDocumentedWireForm)
{
    auto writer = std::make_shared<VoIPV3BCommandSender>(kControlStream, kDataStream,
                                                         std::make_shared<BCommand>(84), socket);
    writer->Process(kltest::EncodedFrame({0xAA, 0xBB, 0xCC}));

    const auto sent = Sent();
    ASSERT_EQ(1u, sent.size());
    const std::vector<std::uint8_t> expected = {
        0x55, 0x06,                                            //
        0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // sequence 1
        0x01, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC,        // payload
        0xF6, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // data stream
        0xFB, 0x04, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00,  // channel flags 136
        0xFC, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // socket
        0xFE, 0x01, 0x00, 0x00, 0x00, 0x04,                    // class 4
    };
    EXPECT_EQ(expected, kltest::WireBytes(sent[0]));
}

TEST_F(VoiceV3WriterTest, DataIsNumberedAndControlCommandsCarryTheLastNumber)
{
    auto init = std::make_shared<BCommand>(84);
    init->AddParamUInt(1, 6);
    auto writer = std::make_shared<VoIPV3BCommandSender>(kControlStream, kDataStream, init, socket);
    std::vector<std::uint8_t> types;
    const boost::signals2::scoped_connection connection = writer->ConnectCommandSent(
        [&types](const BCommand& command) { types.push_back(command.GetCommandType()); });

    writer->SendInitCommand();
    writer->Process(Status(0));  // nothing sent yet: the stop carries 0
    for (int i = 0; i < 3; ++i)
    {
        writer->Process(kltest::EncodedFrame({static_cast<std::uint8_t>(i)}));
    }
    writer->Process(Status(0));
    writer->Process(std::make_shared<MultimediaPipeline::ControlDataReset>());  // ignored

    const auto sent = Sent();
    ASSERT_EQ(6u, sent.size());
    EXPECT_EQ((std::vector<std::uint8_t>{84, 87, 85, 85, 85, 87}), types);
    EXPECT_EQ(1u, sent[0].GetParamUShort(244).second);
    EXPECT_EQ(6u, sent[0].GetParamUInt(1).second);
    EXPECT_EQ(0u, sent[1].GetParamUInt(1).second);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<std::uint32_t>(i + 1), sent[2 + i].GetParamUInt(0).second);
        EXPECT_EQ(kDataStream, sent[2 + i].GetParamUInt(246).second);
    }
    EXPECT_EQ(3u, sent[5].GetParamUInt(1).second);
    for (const std::size_t control : {0u, 1u, 5u})
    {
        SCOPED_TRACE(control);
        EXPECT_EQ(kControlStream, sent[control].GetParamUInt(246).second);
        EXPECT_EQ(136u, sent[control].GetParamUInt(251).second);
        EXPECT_EQ(4u, sent[control].GetParamUChar(254).second);  // added by the socket
    }
    // The stored init command keeps only its own parameters.
    writer->SendInitCommand();
    EXPECT_EQ(6u, Sent().at(0).GetParamUInt(1).second);
}

TEST_F(VoiceV3WriterTest, WithoutItsDataStreamTheWriterDropsDataAndSendsNoStop)
{
    kltest::LogFileCapture log;
    auto writer = std::make_shared<VoIPV3BCommandSender>(kControlStream, 0,
                                                         std::make_shared<BCommand>(84), socket);
    writer->Process(kltest::EncodedFrame({1}));
    writer->Process(Status(0));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(0u, writer->GetSequenceNumber());
    EXPECT_TRUE(log.Contains("VoIPV3BCommandSender: SendData, stream not available yet"));
}

TEST_F(VoiceV3WriterTest, AVanishedSocketFailsDataButNotControl)
{
    auto gone = klshared::CPseudoSocket::Create();
    auto writer = std::make_shared<VoIPV3BCommandSender>(kControlStream, kDataStream,
                                                         std::make_shared<BCommand>(84), gone);
    int heard = 0;
    const boost::signals2::scoped_connection connection =
        writer->ConnectCommandSent([&heard](const BCommand&) { ++heard; });
    gone.reset();
    writer->Process(kltest::EncodedFrame({1}));
    writer->SendInitCommand();
    EXPECT_EQ(2, heard);  // raised whatever the outcome
    EXPECT_EQ(1u, writer->GetSequenceNumber());
    EXPECT_EQ(0u, writer->GetControlSendFailures());
}

TEST_F(VoiceV3WriterTest, OnlyTheFirstFourteenControlFailuresAreLogged)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto writer = std::make_shared<VoIPV3BCommandSender>(kControlStream, kDataStream,
                                                         std::make_shared<BCommand>(84), socket);
    socket->Close(false);  // refuses every send from now on
    for (int i = 0; i < 20; ++i)
    {
        writer->SendInitCommand();
    }
    EXPECT_EQ(20u, writer->GetControlSendFailures());
    EXPECT_EQ(14u, log.CountContaining("VoIPV3BCommandSender: SendControlCommand 84 failed"));
}

// The processing check itself: only intervals longer than a second count,
// and more than 336 missing samples ask for a reset.
TEST(AudioProcessingLackCheckTest, ToleratesUpTo336MissingSamples)
{
    struct Case
    {
        const char* name;
        std::int32_t samples;
        std::int64_t elapsedMs;
        std::optional<std::int64_t> reported;
    };
    const Case cases[] = {
        {"exactly a second is not evaluated", 0, 1000, std::nullopt},
        {"336 missing are tolerated", 16016 - 336, 1001, std::nullopt},
        {"337 missing are reported", 16016 - 337, 1001, 337},
        {"nothing delivered for two seconds", 0, 2000, 32000},
        {"more than real time is fine", 40000, 1500, std::nullopt},
        {"a clock that went back is not evaluated", 0, -5000, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioProcessingLackCheck check;
        EXPECT_FALSE(check.Add(320, 10000));  // the first only starts the interval
        EXPECT_EQ(c.reported, check.Add(c.samples, 10000 + c.elapsedMs));
    }
}

TEST(AudioProcessingLackCheckTest, AnEvaluatedIntervalStartsTheNextAndARestartForgetsSamples)
{
    AudioProcessingLackCheck check;
    check.Add(0, 0);
    EXPECT_EQ(std::optional<std::int64_t>(16016), check.Add(0, 1001));
    EXPECT_FALSE(check.Add(16016, 2002));  // the new interval counts from 1001
    check.Add(0, 2500);
    check.Restart();
    EXPECT_FALSE(check.Add(0, 9000));  // starts again instead of reporting
    EXPECT_FALSE(check.Add(16016, 10001));
}

// Through the writer: a pipeline that delivers one frame too few per
// second (or two) asks the receivers to resynchronise.
TEST_F(VoiceV3WriterTest, APipelineThatFallsBehindRealTimeSendsAReset)
{
    struct Case
    {
        int frames;  // after the one that starts the interval
        std::int64_t lastAtMs;
        bool reset;
    };
    // 16 samples per ms: 1001 ms need 16016 samples, 49 frames give 15680.
    const Case cases[] = {{49, 1001, false}, {49, 1002, true}, {50, 1001, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lastAtMs);
        auto writer = std::make_shared<VoIPV3BCommandSender>(
            kControlStream, kDataStream, std::make_shared<BCommand>(84), socket);
        std::int64_t nowMs = 50000;
        writer->SetClock([&nowMs] { return nowMs * 1000; });
        writer->Process(kltest::EncodedFrame({0}));
        for (int i = 1; i <= c.frames; ++i)
        {
            nowMs = 50000 + (i == c.frames ? c.lastAtMs : i * 20);
            writer->Process(kltest::EncodedFrame({0}));
        }
        int resets = 0;
        for (const BCommand& command : Sent())
        {
            if (command.GetCommandType() == 86)
            {
                ++resets;
                EXPECT_EQ(static_cast<std::uint32_t>(c.frames), command.GetParamUInt(0).second);
                EXPECT_EQ(kControlStream, command.GetParamUInt(246).second);
            }
        }
        EXPECT_EQ(c.reset ? 1 : 0, resets);
    }
}

TEST_F(VoiceV3WriterTest, TheFirstDataAfterAStopOnlyRestartsTheCheck)
{
    auto writer = std::make_shared<VoIPV3BCommandSender>(kControlStream, kDataStream,
                                                         std::make_shared<BCommand>(84), socket);
    std::int64_t nowMs = 1000;
    writer->SetClock([&nowMs] { return nowMs * 1000; });
    writer->Process(kltest::EncodedFrame({0}));
    writer->Process(Status(0));
    nowMs += 60000;  // a minute of silence is no lack
    writer->Process(kltest::EncodedFrame({0}));
    nowMs += 20;
    writer->Process(kltest::EncodedFrame({0}));
    for (const BCommand& command : Sent())
    {
        EXPECT_NE(86, command.GetCommandType());
    }
}

using VoiceV1WriterTest = WriterSocketFixture;

TEST_F(VoiceV1WriterTest, DataStopAndInitTravelOnTheImplicitAudioStream)
{
    auto init = std::make_shared<BCommand>(41, 4u);
    init->AddParamUInt(1, 1);
    auto writer = std::make_shared<VoIPV1BCommandSender>(socket, init);
    writer->SendInitCommand();
    writer->Process(kltest::EncodedFrame({0x10, 0x20}));
    writer->Process(Status(1));  // active: nothing to send
    writer->Process(Status(0));
    writer->Process(Status(0));  // every inactive status sends another stop

    const auto sent = Sent();
    ASSERT_EQ(4u, sent.size());
    const std::uint8_t types[] = {41, 43, 54, 54};
    const std::uint32_t flags[] = {192, 136, 136, 136};
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(types[i], sent[i].GetCommandType());
        EXPECT_EQ(flags[i], sent[i].GetParamUInt(251).second);
        EXPECT_EQ(4u, sent[i].GetParamUInt(245).second);
        EXPECT_EQ(4u, sent[i].GetParamUChar(254).second);
        EXPECT_EQ(kWriterSocket, sent[i].GetParamUInt(252).second);
    }
    const auto payload = sent[1].GetParam(1);
    ASSERT_EQ(2u, payload.Length());
    EXPECT_EQ(0x20, payload.Data()[1]);
    EXPECT_NE(0u, writer->GetInitSentAt());
    EXPECT_EQ(0, writer->GetStreamingActive());
    EXPECT_FALSE(writer->ConnectCommandSent([](const BCommand&) {}).connected());
}

TEST_F(VoiceV1WriterTest, WithoutASocketNothingIsSent)
{
    auto writer = std::make_shared<VoIPV1BCommandSender>(nullptr, std::make_shared<BCommand>(41));
    writer->SendInitCommand();
    writer->Process(kltest::EncodedFrame({1}));
    writer->Process(Status(0));
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace klmultimedia

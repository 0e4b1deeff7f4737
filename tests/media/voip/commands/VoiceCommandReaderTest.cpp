#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/commands/VoIPBCommandReceiver.h"
#include "tests/media/voip/commands/VoiceCommandTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/QueueExecutor.h"

namespace klmultimedia
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using MultimediaPipeline::DataPtr;

constexpr std::uint32_t kReaderSession = 502;
const ParticipantIdentifier kSpeaker(0x0A00, 501);
const ParticipantIdentifier kListener(0x0B00, 502);
const ParticipantIdentifier kSomeoneElse(0x0C00, 503);

// A unit as the test reads it: kind, sequence number and payload.
struct Unit
{
    int kind;
    std::int32_t sequence;
    std::vector<std::uint8_t> payload;

    bool operator==(const Unit& other) const
    {
        return kind == other.kind && sequence == other.sequence && payload == other.payload;
    }
};

std::ostream& operator<<(std::ostream& out, const Unit& unit)
{
    out << "{kind " << unit.kind << ", seq " << unit.sequence << ", " << unit.payload.size()
        << " bytes}";
    return out;
}

std::vector<Unit> Read(const std::vector<DataPtr>& units)
{
    std::vector<Unit> read;
    for (const DataPtr& unit : units)
    {
        Unit entry{unit->GetKind(), unit->GetSequenceNumber(), {}};
        if (unit->GetKind() == MultimediaPipeline::DataKindEncodedAudioFrame)
        {
            const auto& frame = static_cast<const AudioFrameEncoded&>(*unit);
            const std::uint8_t* bytes = frame.GetPayload().get();
            entry.payload.assign(bytes, bytes + frame.GetPayloadLength());
        }
        if (unit->GetKind() == MultimediaPipeline::DataKindReset)
        {
            entry.sequence =
                static_cast<const MultimediaPipeline::ControlDataReset&>(*unit).GetFlag();
        }
        read.push_back(entry);
    }
    return read;
}

constexpr int kFrame = MultimediaPipeline::DataKindEncodedAudioFrame;
constexpr int kMute = MultimediaPipeline::DataKindMuteChannel;
constexpr int kReset = MultimediaPipeline::DataKindReset;

std::shared_ptr<BCommand> Voice(std::uint8_t type)
{
    auto command = std::make_shared<BCommand>(type, 4u);
    command->SetParticipantIdentifier(kSpeaker);
    return command;
}

std::shared_ptr<BCommand> V1Data(std::vector<std::uint8_t> payload)
{
    auto command = Voice(43);
    command->AddParam(1, payload.data(), static_cast<std::int32_t>(payload.size()));
    return command;
}

std::shared_ptr<BCommand> V3Data(std::optional<std::uint32_t> sequence,
                                 std::vector<std::uint8_t> payload)
{
    auto command = Voice(85);
    if (sequence)
    {
        command->AddParamUInt(0, *sequence);
    }
    command->AddParam(1, payload.data(), static_cast<std::int32_t>(payload.size()));
    return command;
}

std::shared_ptr<BCommand> V3Container(std::uint32_t sequence,
                                      const std::vector<std::uint8_t>& bytes)
{
    auto command = Voice(85);
    command->AddParamUInt(0, sequence);
    command->AddParam(3, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return command;
}

std::vector<std::uint8_t> ContainerOf(const std::vector<std::vector<std::uint8_t>>& frames)
{
    CEncodedAudioData container;
    for (const auto& frame : frames)
    {
        container.AddFrame(frame.data(), frame.size());
    }
    return container.GetBuffer();
}

// The subscription changes (meeting command 3) the listener's participant
// manager sent: (stream, subscribed).
std::vector<std::pair<std::uint32_t, bool>> Subscriptions(kltest::FakeIpcEndpoint& endpoint)
{
    std::vector<std::pair<std::uint32_t, bool>> changes;
    for (const auto& sent : endpoint.TakeSent())
    {
        if (sent.command.GetCommandType() == 3 && sent.command.GetParamUChar(254).second == 6)
        {
            changes.emplace_back(sent.command.GetParamUInt(3).second,
                                 sent.command.GetParamUChar(100).second != 0);
        }
    }
    return changes;
}

using Changes = std::vector<std::pair<std::uint32_t, bool>>;

struct VoiceReaderFixture : ::testing::Test
{
    VoiceReaderFixture() { directory->Add(listener); }

    std::shared_ptr<VoIPBCommandReceiver> MakeReader(
        VoIPBCommandReceiver::Executor executor = VoIPBCommandReceiver::Executor())
    {
        auto reader =
            VoIPBCommandReceiver::Create(kSpeaker, kReaderSession, L"Test: ", std::move(executor));
        reader->SetOutput(output.Port());
        return reader;
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    kltest::ScopedSessionEndpoint installed{endpoint};
    kltest::VoiceSessionEnd listener{kReaderSession, kListener};
    std::shared_ptr<kltest::FakeVoiceSessionDirectory> directory =
        std::make_shared<kltest::FakeVoiceSessionDirectory>();
    kltest::ScopedVoiceSessionDirectory installedDirectory{directory};
    kltest::RecordingPort output;
};

TEST_F(VoiceReaderFixture, V1DataIsNumberedInArrivalOrderAndAStopMutesAtTheLastNumber)
{
    auto reader = MakeReader();
    EXPECT_EQ(VoIP_Version_V1, reader->GetVersion());
    EXPECT_EQ(80u, reader->GetFrameDuration());
    for (const auto& command : {V1Data({1}), V1Data({2, 2}), Voice(54), V1Data({3}), Voice(54)})
    {
        EXPECT_TRUE(reader->HandleCommand(command));
    }
    const std::vector<Unit> expected = {
        {kFrame, 1, {1}}, {kFrame, 2, {2, 2}}, {kMute, 2, {}}, {kFrame, 3, {3}}, {kMute, 3, {}}};
    EXPECT_EQ(expected, Read(output.Take()));
}

TEST_F(VoiceReaderFixture, AV3InitSwitchesToV3ForGoodAndV1DataIsDroppedAfterIt)
{
    auto reader = MakeReader();
    std::vector<std::tuple<int, VoIP_Version, std::uint32_t>> inits;
    const auto slot = [&inits](const std::shared_ptr<BCommand>& command, VoIP_Version version,
                               std::uint32_t frameMs)
    { inits.emplace_back(command->GetCommandType(), version, frameMs); };
    const boost::signals2::scoped_connection first = reader->ConnectInitCommand(slot);

    reader->HandleCommand(V1Data({1}));
    reader->HandleCommand(Voice(84));
    reader->HandleCommand(V1Data({2}));  // dropped: the partner speaks V3
    reader->HandleCommand(V3Data(7, {9}));
    reader->HandleCommand(Voice(41));  // a V1 init no longer switches back

    EXPECT_EQ(VoIP_Version_V3, reader->GetVersion());
    EXPECT_EQ(20u, reader->GetFrameDuration());
    const std::vector<Unit> expected = {{kFrame, 1, {1}}, {kFrame, 7, {9}}};
    EXPECT_EQ(expected, Read(output.Take()));
    const std::vector<std::tuple<int, VoIP_Version, std::uint32_t>> expectedInits = {
        {84, VoIP_Version_V3, 20u}, {41, VoIP_Version_V3, 20u}};
    EXPECT_EQ(expectedInits, inits);
    ASSERT_EQ(2u, directory->notes.size());
    EXPECT_EQ(std::make_pair(kReaderSession, kSpeaker), directory->notes[0]);

    // A slot connected later hears the last init at once, and replaces the
    // earlier one.
    inits.clear();
    std::vector<int> late;
    const boost::signals2::scoped_connection second = reader->ConnectInitCommand(
        [&late](const std::shared_ptr<BCommand>& command, VoIP_Version version, std::uint32_t)
        {
            EXPECT_EQ(VoIP_Version_V3, version);
            late.push_back(command->GetCommandType());
        });
    EXPECT_EQ(std::vector<int>{41}, late);
    reader->HandleCommand(Voice(84));
    EXPECT_EQ((std::vector<int>{41, 84}), late);
    EXPECT_TRUE(inits.empty());
}

TEST_F(VoiceReaderFixture, V3CommandsBecomeFramesMutesAndResets)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<BCommand> command;
        std::vector<Unit> units;
    };
    auto stopAt = Voice(87);
    stopAt->AddParamUInt(1, 41);
    const Case cases[] = {
        {"data", V3Data(5, {0xAA, 0xBB}), {{kFrame, 5, {0xAA, 0xBB}}}},
        {"data without a number reads as 0", V3Data(std::nullopt, {1}), {{kFrame, 0, {1}}}},
        {"a container of three numbered from 10",
         V3Container(10, ContainerOf({{1}, {2, 2}, {3, 3, 3}})),
         {{kFrame, 10, {1}}, {kFrame, 11, {2, 2}}, {kFrame, 12, {3, 3, 3}}}},
        {"numbers wrap inside a container",
         V3Container(0xFFFFFFFF, ContainerOf({{1}, {2}})),
         {{kFrame, -1, {1}}, {kFrame, 0, {2}}}},
        {"stop", stopAt, {{kMute, 41, {}}}},
        {"stop without a number mutes at 0", Voice(87), {{kMute, 0, {}}}},
        {"reset buffer", Voice(86), {{kReset, 1, {}}}},
        {"unknown type", Voice(99), {}},
    };
    auto reader = MakeReader();
    reader->HandleCommand(Voice(84));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reader->HandleCommand(c.command);
        EXPECT_EQ(c.units, Read(output.Take()));
    }
}

TEST_F(VoiceReaderFixture, AContainerIsReadOnlyWithinItsParameter)
{
    const std::vector<std::uint8_t> whole = ContainerOf({{1, 1}, {2, 2, 2}, {3}});
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t frames;
    };
    std::vector<std::uint8_t> lying = whole;
    lying[0] = 0xFF;  // claims 32767 frames (and -1 as a signed count in the high byte)
    lying[1] = 0x7F;
    std::vector<std::uint8_t> longFrame = whole;
    longFrame[2] = 0xFF;  // the first frame claims more bytes than there are
    const Case cases[] = {
        {"whole", whole, 3},
        {"the last frame cut", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), 2},
        {"only the count", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 2), 0},
        {"one byte", {3}, 0},
        {"a count larger than the frames", lying, 3},
        {"a frame longer than the rest", longFrame, 0},
    };
    auto reader = MakeReader();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reader->HandleCommand(V3Container(1, c.bytes));
        EXPECT_EQ(c.frames, output.Take().size());
    }
    // Without parameter 1 or 3 nothing is delivered.
    auto bare = Voice(85);
    bare->AddParamUInt(0, 3);
    reader->HandleCommand(bare);
    EXPECT_TRUE(output.Take().empty());
}

TEST_F(VoiceReaderFixture, WithoutAnOutputUnitsAreDroppedQuietly)
{
    auto reader = VoIPBCommandReceiver::Create(kSpeaker, kReaderSession, L"Test: ");
    for (const auto& command : {V1Data({1}), Voice(54), Voice(86), Voice(87), V3Data(1, {1})})
    {
        EXPECT_TRUE(reader->HandleCommand(command));
    }
    reader->SetOutput(output.Port());
    EXPECT_TRUE(output.Take().empty());
}

// The partner's streams as the participant manager reports them.
TEST_F(VoiceReaderFixture, AControlStreamSwitchesToV3AndALaterV1StreamIsIgnored)
{
    auto reader = MakeReader();
    std::vector<std::uint32_t> changed;
    const boost::signals2::scoped_connection connection = reader->ConnectVersionChanged(
        [&changed](std::uint32_t session) { changed.push_back(session); });

    listener.TellStream(31, kSpeaker, 3);
    EXPECT_EQ(31u, reader->GetV1StreamId());
    EXPECT_EQ((Changes{{31, true}}), Subscriptions(*endpoint));

    listener.TellStream(32, kSpeaker, 25);
    EXPECT_EQ(VoIP_Version_V3, reader->GetVersion());
    EXPECT_EQ(20u, reader->GetFrameDuration());
    EXPECT_EQ(0u, reader->GetV1StreamId());
    EXPECT_EQ((Changes{{31, false}, {32, true}}), Subscriptions(*endpoint));
    EXPECT_EQ(std::vector<std::uint32_t>{kReaderSession}, changed);

    listener.TellStream(33, kSpeaker, 3);
    listener.TellStream(34, kSomeoneElse, 25);  // another partner's
    listener.TellStream(35, kSpeaker, 4);       // not voice
    EXPECT_EQ(VoIP_Version_V3, reader->GetVersion());
    EXPECT_EQ(0u, reader->GetV1StreamId());
    EXPECT_TRUE(Subscriptions(*endpoint).empty());
}

TEST_F(VoiceReaderFixture, TheDataStreamIsSubscribedOnlyWhileTheStreamIsUsed)
{
    auto reader = MakeReader();
    listener.TellStream(40, kSpeaker, 25);
    Subscriptions(*endpoint);
    output.Take();

    listener.TellStream(41, kSpeaker, 26);
    EXPECT_EQ(41u, reader->GetDataStreamId());
    EXPECT_EQ((Changes{{41, false}}), Subscriptions(*endpoint));

    reader->SetStreamUsed(true);
    EXPECT_EQ((Changes{{41, true}}), Subscriptions(*endpoint));
    reader->SetStreamUsed(false);
    EXPECT_EQ((Changes{{41, false}}), Subscriptions(*endpoint));
    // Each change tells the jitter buffer that the stream restarts.
    const std::vector<Unit> mutes = {{kMute, 0, {}}, {kMute, 0, {}}, {kMute, 0, {}}};
    EXPECT_EQ(mutes, Read(output.Take()));
}

TEST_F(VoiceReaderFixture, StreamsRegisteredBeforeTheReaderAreReplayed)
{
    listener.TellStream(50, kSpeaker, 25);
    listener.TellStream(51, kSpeaker, 26);
    auto reader = MakeReader();
    EXPECT_EQ(VoIP_Version_V3, reader->GetVersion());
    EXPECT_EQ(51u, reader->GetDataStreamId());
    reader->SetStreamUsed(true);
    EXPECT_EQ((Changes{{50, true}, {51, false}, {51, true}}), Subscriptions(*endpoint));
}

TEST_F(VoiceReaderFixture, StreamRegistrationsRunOnTheOwnersExecutor)
{
    kltest::QueueExecutor strand;
    auto reader = MakeReader(strand.Executor());
    std::thread managerThread([this] { listener.TellStream(60, kSpeaker, 25); });
    managerThread.join();
    EXPECT_EQ(VoIP_Version_V1, reader->GetVersion());  // not on the manager's thread
    EXPECT_EQ(1, strand.RunAll());
    EXPECT_EQ(VoIP_Version_V3, reader->GetVersion());

    // A reader gone before its step runs is left alone.
    listener.TellStream(61, kSpeaker, 26);
    reader.reset();
    EXPECT_EQ(1, strand.RunAll());
}

TEST_F(VoiceReaderFixture, AConferenceWidgetWithoutVoiceRefusesTheV1Stream)
{
    directory->SetVoiceFlag(false);
    auto reader = MakeReader();
    listener.TellStream(70, kSpeaker, 3);
    EXPECT_EQ(0u, reader->GetV1StreamId());
    EXPECT_TRUE(Subscriptions(*endpoint).empty());
    directory->SetVoiceFlag(true);
    listener.TellStream(71, kSpeaker, 3);
    EXPECT_EQ(71u, reader->GetV1StreamId());
}

TEST_F(VoiceReaderFixture, WithoutTheSessionNothingIsSubscribed)
{
    auto reader = MakeReader();
    directory->Remove(kReaderSession);
    reader->OnStreamRegistered(klhelper::DataStream{kSpeaker, 80, 25});
    reader->OnStreamRegistered(klhelper::DataStream{kSpeaker, 81, 3});
    EXPECT_EQ(VoIP_Version_V1, reader->GetVersion());
    EXPECT_EQ(0u, reader->GetV1StreamId());
    EXPECT_TRUE(Subscriptions(*endpoint).empty());
}

TEST_F(VoiceReaderFixture, TheTransportIsReliableUnlessTheSessionRunsOverUdp)
{
    auto reader = MakeReader();
    const auto reliable = reader->GetReliableTransportPredicate();
    struct Case
    {
        const wchar_t* info;
        std::optional<bool> answer;
    };
    const Case cases[] = {
        {L"TCP 10.0.0.1", true},
        {L"UDP 10.0.0.1", std::nullopt},
        {L"  udp", std::nullopt},
        {L"Udp", std::nullopt},
        {L"UD", true},
        {L"", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.info)));
        listener.session->SetSessionInfo(0, 0, c.info);
        EXPECT_EQ(c.answer, reliable());
    }
    directory->Remove(kReaderSession);
    listener.session->SetSessionInfo(0, 0, L"TCP");
    EXPECT_EQ(std::nullopt, reliable());
    directory->Add(listener);
    reader.reset();
    EXPECT_EQ(std::nullopt, reliable());
}

}  // namespace
}  // namespace klmultimedia

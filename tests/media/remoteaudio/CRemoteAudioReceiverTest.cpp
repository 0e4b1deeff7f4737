#include "media/remoteaudio/CRemoteAudioReceiver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/net/StreamType.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/remoteaudio/IRemoteAudioPlayer.h"
#include "tests/media/voip/commands/VoiceCommandTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/QueueExecutor.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using klmultimedia::AudioFormat;
using klmultimedia::CallbackDescriptor;
using klmultimedia::CRemoteAudioReceiver;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kReceiverSession = 711;
const ParticipantIdentifier kSupporter(0x0C10, kReceiverSession);
const ParticipantIdentifier kSupported(0x0D10, 99);
constexpr std::uint32_t kControlStream = 41;
constexpr std::uint32_t kDataStream = 42;

// What the receiver did to its players, one line per call.
struct PlayerJournal
{
    std::vector<std::string> lines;
    std::vector<std::string> Take() { return std::move(lines); }
};

class JournalPlayer : public klmultimedia::IRemoteAudioPlayer
{
public:
    JournalPlayer(int number, PlayerJournal& journal, bool deviceOpen)
        : m_number(number), m_journal(journal), m_deviceOpen(deviceOpen)
    {
    }
    void Play(bool play) override { Note(play ? "play" : "stop"); }
    void OpenDevice(bool open) override
    {
        Note(open ? "open" : "close");
        m_deviceOpen = open && opens;
    }
    bool IsDeviceOpen() const override { return m_deviceOpen; }
    void AddData(const klhelper::ByteArrayTuple& bytes, std::uint32_t sequence) override
    {
        Note("data " + std::to_string(sequence) + " " + std::to_string(bytes.Length()));
    }
    bool NeedsNewPlayer(const AudioFormat& format,
                        const std::shared_ptr<BCommand>& initCommand) override
    {
        return format.sampleRate != m_rate || format.channels != m_channels ||
               initCommand->GetParamUInt(5).second != m_framesPerPacket;
    }

    std::uint32_t m_rate = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_framesPerPacket = 0;
    bool opens = true;

private:
    void Note(const std::string& what)
    {
        m_journal.lines.push_back("player " + std::to_string(m_number) + " " + what);
    }

    int m_number;
    PlayerJournal& m_journal;
    bool m_deviceOpen;
};

BCommand RemoteInit(std::uint32_t channels, std::uint32_t rate, std::uint32_t framesPerPacket)
{
    BCommand command(74);
    command.AddParamUInt(1, 6);
    command.AddParamUInt(2, 240);
    command.AddParamUInt(3, channels);
    command.AddParamUInt(4, rate);
    command.AddParamUInt(5, framesPerPacket);
    return command;
}

BCommand RemoteData(std::uint32_t sequence, std::uint32_t bytes)
{
    BCommand command(73);
    command.AddParamUInt(1, sequence);
    std::vector<std::uint8_t> packet(bytes, 3);
    command.AddParam(2, packet.data(), bytes);
    const std::uint64_t stamp = 123456;
    command.AddParam(3, reinterpret_cast<const std::uint8_t*>(&stamp), sizeof stamp);
    return command;
}

// One outgoing session of the supporter with a receiver whose players are
// journal players; the subscriptions it sends are read back from the link.
class RemoteAudioReceiverFixture : public ::testing::Test
{
protected:
    RemoteAudioReceiverFixture()
    {
        receiver = std::make_shared<CRemoteAudioReceiver>(
            end.session, klmultimedia::RemoteAudioReceiverOptions(),
            [this](const klmultimedia::RemoteAudioReceiverOptions&, const AudioFormat& format,
                   const std::shared_ptr<BCommand>& init)
            {
                if (refusePlayers)
                {
                    return std::shared_ptr<klmultimedia::IRemoteAudioPlayer>();
                }
                auto player = std::make_shared<JournalPlayer>(++made, journal, devicesOpen);
                player->m_rate = format.sampleRate;
                player->m_channels = format.channels;
                player->m_framesPerPacket = init->GetParamUInt(5).second;
                journal.lines.push_back("made player " + std::to_string(made));
                return std::shared_ptr<klmultimedia::IRemoteAudioPlayer>(player);
            },
            mainThread.Executor());
        receiver->FollowParticipantManager();
        endpoint->TakeSent();
    }

    void TellStreams()
    {
        end.TellStream(kControlStream, kSupported, klhelper::StreamType_RemoteAudioControl);
        end.TellStream(kDataStream, kSupported, klhelper::StreamType_RemoteAudio);
    }
    // The subscriptions sent, as "subscribe 41" or "unsubscribe 42".
    std::vector<std::string> Subscriptions()
    {
        std::vector<std::string> lines;
        for (const auto& sent : endpoint->TakeSent())
        {
            const BCommand& command = sent.command;
            const auto commandClass = command.GetParam(klhelper::BCommand::kParamCommandClass);
            if (command.GetCommandType() != 3 || commandClass.Length() != 1 ||
                commandClass.Data()[0] != 6)
            {
                continue;
            }
            EXPECT_EQ(136U, command.GetParamUInt(klhelper::ipclink::ParamSendFlags).second);
            EXPECT_FALSE(sent.withCallback);
            EXPECT_EQ(0U, command.GetParamUInt(4).second);
            const auto value = command.GetParam(100);
            EXPECT_EQ(1U, value.Length());
            const bool subscribe = value.Length() == 1 && value.Data()[0] == 1;
            lines.push_back(std::string(subscribe ? "subscribe " : "unsubscribe ") +
                            std::to_string(command.GetParamUInt(3).second));
        }
        return lines;
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    kltest::ScopedSessionEndpoint installed{endpoint};
    kltest::VoiceSessionEnd end{kReceiverSession, kSupporter, klshared::kMeetingConnection};
    kltest::QueueExecutor mainThread;
    PlayerJournal journal;
    int made = 0;
    bool devicesOpen = true;
    bool refusePlayers = false;
    std::shared_ptr<CRemoteAudioReceiver> receiver;
};

using Lines = std::vector<std::string>;

TEST_F(RemoteAudioReceiverFixture, SubscribesWhileEnabledAndTheDataStreamOnlyWithAnOpenDevice)
{
    std::vector<std::string> changes;
    const boost::signals2::scoped_connection watch = receiver->ConnectEnabledChanged(
        [&changes](bool before, bool after)
        { changes.push_back(std::to_string(before) + "->" + std::to_string(after)); });

    // Disabled: the partner's streams are known but not subscribed.
    TellStreams();
    EXPECT_EQ(Lines{}, Subscriptions());

    // Enabled: the control stream; the partner answers with its init.
    receiver->Enable();
    EXPECT_EQ(Lines{"subscribe 41"}, Subscriptions());
    EXPECT_TRUE(receiver->IsEnabled());
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    EXPECT_EQ(Lines{"subscribe 42"}, Subscriptions());
    EXPECT_EQ(Lines{"made player 1"}, journal.Take());

    // The first data command starts playback, later ones only feed it.
    receiver->HandleAudioData(RemoteData(1, 30));
    receiver->HandleAudioData(RemoteData(2, 31));
    EXPECT_EQ((Lines{"player 1 data 1 30", "player 1 play", "player 1 data 2 31"}), journal.Take());

    // Disabled: both withdrawn, playback stopped.
    receiver->Disable();
    EXPECT_EQ((Lines{"unsubscribe 42", "unsubscribe 41"}), Subscriptions());
    EXPECT_EQ(Lines{"player 1 stop"}, journal.Take());
    EXPECT_EQ((Lines{"0->1", "1->0"}), changes);

    // Enabled again: the control stream, and the data stream once the
    // partner's init command answers (the same player goes on).
    receiver->Enable();
    EXPECT_EQ(Lines{"subscribe 41"}, Subscriptions());
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    EXPECT_EQ(Lines{"subscribe 42"}, Subscriptions());
    EXPECT_EQ(Lines{}, journal.Take());

    // Suspended by the media manager: the data stream goes until the
    // suspension ends.
    receiver->OnMediaEvent(CallbackDescriptor{4, 0, 1, nullptr});
    EXPECT_EQ(Lines{"unsubscribe 42"}, Subscriptions());
    receiver->OnMediaEvent(CallbackDescriptor{4, 0, 0, nullptr});
    EXPECT_EQ(Lines{"subscribe 42"}, Subscriptions());
}

TEST_F(RemoteAudioReceiverFixture, AClosedDeviceKeepsTheDataStreamUntilTheRetryOpensIt)
{
    devicesOpen = false;
    TellStreams();
    receiver->Enable();
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    EXPECT_EQ(Lines{"subscribe 41"}, Subscriptions());
    EXPECT_EQ(Lines{"made player 1"}, journal.Take());

    // Event 256 retries on the main thread.
    receiver->OnMediaEvent(CallbackDescriptor{256, 0, 0, nullptr});
    EXPECT_EQ(Lines{}, journal.Take());
    mainThread.RunAll();
    EXPECT_EQ(Lines{"player 1 open"}, journal.Take());
    EXPECT_EQ(Lines{"subscribe 42"}, Subscriptions());
    // An open device asks for no retry.
    receiver->OnMediaEvent(CallbackDescriptor{256, 0, 0, nullptr});
    mainThread.RunAll();
    EXPECT_EQ(Lines{}, journal.Take());
}

TEST_F(RemoteAudioReceiverFixture, ASameFormatInitKeepsThePlayerAndAnotherReplacesIt)
{
    TellStreams();
    receiver->Enable();
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    const auto first = receiver->GetPlayer();
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    EXPECT_EQ(first, receiver->GetPlayer());
    EXPECT_EQ(Lines{"made player 1"}, journal.Take());

    const struct
    {
        const char* name;
        BCommand init;
    } changes[] = {
        {"channels", RemoteInit(1, 48000, 23)},
        {"sample rate", RemoteInit(1, 24000, 23)},
        {"codec configuration", RemoteInit(1, 24000, 10)},
    };
    int number = 1;
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        receiver->HandleInitCommand(change.init);
        EXPECT_EQ((Lines{"player " + std::to_string(number) + " stop",
                         "made player " + std::to_string(number + 1)}),
                  journal.Take());
        ++number;
    }
    // The new player starts with the next data command.
    receiver->HandleAudioData(RemoteData(9, 5));
    EXPECT_EQ((Lines{"player 4 data 9 5", "player 4 play"}), journal.Take());

    // An init command lacking any of its parameters 1 to 5 is ignored.
    for (std::uint8_t missing = 1; missing <= 5; ++missing)
    {
        BCommand init(74);
        for (std::uint8_t number2 = 1; number2 <= 5; ++number2)
        {
            if (number2 != missing)
            {
                init.AddParamUInt(number2, 1);
            }
        }
        receiver->HandleInitCommand(init);
    }
    EXPECT_EQ(Lines{}, journal.Take());
}

TEST_F(RemoteAudioReceiverFixture, FollowsOnlyThePartnersStreamsThatItMay)
{
    receiver->Enable();
    // Its own streams, and a partner's stream that requires a feature this
    // client lacks, are not followed.
    end.TellStream(50, kSupporter, klhelper::StreamType_RemoteAudioControl);
    end.Participants().Received_MeetingCommand(
        Script::RegisterStream(51, kSupported, klhelper::StreamType_RemoteAudioControl, 3));
    EXPECT_EQ(Lines{}, Subscriptions());

    TellStreams();
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    EXPECT_EQ((Lines{"subscribe 41", "subscribe 42"}), Subscriptions());
    receiver->HandleAudioData(RemoteData(1, 4));
    journal.Take();

    // The data stream goes: playback stops, the player stays for the next.
    end.Participants().Received_MeetingCommand(Script::CloseStream(kDataStream));
    EXPECT_EQ(Lines{"player 1 stop"}, journal.Take());
    EXPECT_NE(nullptr, receiver->GetPlayer());
    EXPECT_FALSE(receiver->IsDataSubscribed());
    end.TellStream(43, kSupported, klhelper::StreamType_RemoteAudio);
    EXPECT_EQ(Lines{"subscribe 43"}, Subscriptions());

    // The control stream goes: everything is forgotten, and a new one is
    // subscribed afresh.
    end.Participants().Received_MeetingCommand(Script::CloseStream(kControlStream));
    EXPECT_EQ(nullptr, receiver->GetPlayer());
    EXPECT_FALSE(receiver->IsControlSubscribed());
    receiver->HandleAudioData(RemoteData(2, 4));
    EXPECT_EQ(Lines{}, journal.Take());
    end.TellStream(44, kSupported, klhelper::StreamType_RemoteAudioControl);
    EXPECT_EQ(Lines{"subscribe 44"}, Subscriptions());
}

TEST_F(RemoteAudioReceiverFixture, ARefusedPlayerSubscribesNoDataAndADisabledSocketSendsNothing)
{
    TellStreams();
    refusePlayers = true;
    receiver->Enable();
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    receiver->HandleAudioData(RemoteData(1, 4));
    EXPECT_EQ(Lines{"subscribe 41"}, Subscriptions());
    receiver->Disable();
    EXPECT_EQ(Lines{"unsubscribe 41"}, Subscriptions());

    end.socket->SetEnabled(false);
    receiver->Enable();
    EXPECT_EQ(Lines{}, Subscriptions());
    EXPECT_TRUE(receiver->IsControlSubscribed());
}

TEST_F(RemoteAudioReceiverFixture, ReleasingAnActiveReceiverWithdrawsItsSubscriptions)
{
    TellStreams();
    receiver->Enable();
    receiver->HandleInitCommand(RemoteInit(2, 48000, 23));
    Subscriptions();
    receiver.reset();
    EXPECT_EQ((Lines{"unsubscribe 42", "unsubscribe 41"}), Subscriptions());
}

}  // namespace

TEST_F(RemoteAudioReceiverFixture, TheFactorysReceiverFollowsTheSessionAndTheMediaManager)
{
    TellStreams();
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // A second receiver of the session, as an outgoing session makes it: it
    // hears the streams registered before it and the media manager's events.
    const auto made = klmultimedia::RemoteAudioReceiver::Factory(
        end.session, klmultimedia::RemoteAudioReceiverOptions());
    EXPECT_TRUE(log.Contains("RA: RemoteAudioReceiver::Factory started"));
    made->Enable();
    EXPECT_EQ(Lines{"subscribe 41"}, Subscriptions());
    klmultimedia::CMediaManager::GetInstance()->DispatchCallback(
        CallbackDescriptor{4, 0, 1, nullptr});
    made->Disable();
    EXPECT_EQ(Lines{"unsubscribe 41"}, Subscriptions());
    EXPECT_FALSE(made->IsEnabled());
}

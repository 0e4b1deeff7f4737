#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/voip/receiver/VoiceReceiver.h"
#include "session/EventType.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"
#include "tests/media/voip/receiver/VoiceReceiveTestSupport.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::AudioSinkState;
using klmultimedia::VoiceReceiver;

constexpr std::uint32_t kReceiverSession = 7;
constexpr klhelper::ParticipantIdentifier kReceiverOwn(100);
constexpr klhelper::ParticipantIdentifier kReceiverPartner(200);

// A receiver over a playback buffer that keeps what it is given, in a home
// of its own, with one meeting session.
class VoiceReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = std::make_shared<kltest::TestUserSettings>();
        klshared::SetUserSettings(m_settings);
        m_sessions.sessions->AddSession(kReceiverSession, kReceiverOwn);
    }

    std::shared_ptr<VoiceReceiver> MakeReceiver()
    {
        auto buffer = m_buffer;
        auto receiver = VoiceReceiver::Create(
            [buffer](const klmultimedia::AudioDeviceFormat&, double) { return buffer; });
        receiver->ConnectStateObserver(
            [this](AudioSinkState state)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_states.push_back(state);
            });
        return receiver;
    }

    // Returns once everything posted to the receiver's strand before has run.
    static void Drain(VoiceReceiver& receiver)
    {
        std::promise<void> done;
        receiver.RequestPlaybackDataSupplier(
            [&done](std::weak_ptr<MultimediaPipeline::IDataSupplier>) { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kltest::kPatience), std::future_status::ready);
    }

    std::vector<AudioSinkState> States()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }

    kltest::ScopedIpcEndpoint m_cleanup{nullptr};
    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings;
    kltest::ScopedVoiceSessions m_sessions;
    std::shared_ptr<kltest::KeepingPlaybackBuffer> m_buffer =
        std::make_shared<kltest::KeepingPlaybackBuffer>();
    std::mutex m_mutex;
    std::vector<AudioSinkState> m_states;
};

TEST_F(VoiceReceiverTest, PoolThreadsFollowTheProcessorCountUpToFour)
{
    const std::vector<std::pair<unsigned, unsigned>> cases = {{0, 1}, {1, 1}, {2, 2},
                                                              {4, 4}, {8, 4}, {64, 4}};
    for (const auto& [processors, threads] : cases)
    {
        SCOPED_TRACE(processors);
        EXPECT_EQ(VoiceReceiver::ThreadCountFor(processors), threads);
    }
}

// Partners of a known session get a channel, the own participant and
// sessions nobody knows do not; playing marks the partners' streams used,
// stopping unused; every start of playout raises 1061.
TEST_F(VoiceReceiverTest, PlaybackStatusFollowsTheSinkAndSteersThePartnersStreams)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    kltest::EventRecorder running({klshared::EVENT_VOICE_RECEIVER_STATUS});
    const auto receiver = MakeReceiver();
    ASSERT_TRUE(receiver->IsEnabled());
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverOwn);
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession + 1,
                                  klhelper::ParticipantIdentifier(300));
    Drain(*receiver);
    EXPECT_EQ(log.CountContaining("Channel created for participant"), 1u);
    EXPECT_TRUE(log.Contains("Channel created for participant 200 called"));

    receiver->SetPlaybackEnabled(true);
    receiver->SetPlaybackState(true);
    Drain(*receiver);
    receiver->SetPlaybackState(false);
    Drain(*receiver);
    receiver->SetPlaybackState(true);
    Drain(*receiver);
    // A partner that joins while playing is marked at once.
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  klhelper::ParticipantIdentifier(201));
    Drain(*receiver);

    EXPECT_EQ(States(),
              (std::vector<AudioSinkState>{AudioSinkState::Stopped, AudioSinkState::Playing,
                                           AudioSinkState::Stopped, AudioSinkState::Playing}));
    EXPECT_EQ(running.Take().size(), 2u);
    EXPECT_EQ(receiver->GetSinkState(), AudioSinkState::Playing);
    const std::vector<std::string> lines = log.Lines();
    std::vector<std::string> switches;
    std::vector<std::string> marks;
    for (const std::string& line : lines)
    {
        if (line.find("Switch actual playback status to") != std::string::npos)
            switches.push_back(line.substr(line.size() - 1));
        if (line.find("SetStatusStreamIsUsed") != std::string::npos)
            marks.push_back(line.substr(line.find("Participant channel")));
    }
    EXPECT_EQ(switches, (std::vector<std::string>{"0", "1", "0", "1"}));
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_NE(marks[0].find("200: SetStatusStreamIsUsed 0"), std::string::npos) << marks[0];
    EXPECT_NE(marks[1].find("200: SetStatusStreamIsUsed 1"), std::string::npos) << marks[1];
    EXPECT_NE(marks[2].find("200: SetStatusStreamIsUsed 0"), std::string::npos) << marks[2];
    EXPECT_NE(marks[3].find("200: SetStatusStreamIsUsed 1"), std::string::npos) << marks[3];
    EXPECT_NE(marks[4].find("201: SetStatusStreamIsUsed 1"), std::string::npos) << marks[4];

    // A late observer hears the present state at once.
    std::promise<AudioSinkState> present;
    receiver->ConnectStateObserver([&present](AudioSinkState state) { present.set_value(state); });
    auto answer = present.get_future();
    ASSERT_EQ(answer.wait_for(kltest::kPatience), std::future_status::ready);
    EXPECT_EQ(answer.get(), AudioSinkState::Playing);
}

// A receiver made while a meeting runs (its audio widget opened late) has
// a channel for each partner already there, though it never heard their
// arrival; an arrival told again adds no second one.
TEST_F(VoiceReceiverTest, PartnersAlreadyInTheMeetingGetAChannel)
{
    kltest::LogFileCapture log;
    using Script = kltest::ScriptedNetworkSide;
    const auto manager =
        m_sessions.sessions->FindSession(kReceiverSession)->GetParticipantManager();
    manager->SetSynchronisationRunning();
    manager->Received_MeetingCommand(Script::SynchronizationComplete());
    manager->AddOrUpdateParticipant(*Script::Participant(kReceiverOwn, 0, L"Ann"));
    manager->AddOrUpdateParticipant(*Script::Participant(kReceiverPartner, 0, L"Bob"));
    const auto receiver = MakeReceiver();
    Drain(*receiver);
    EXPECT_EQ(log.CountContaining("Channel created for participant"), 1u);
    EXPECT_TRUE(log.Contains("Channel created for participant 200 called"));
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    Drain(*receiver);
    EXPECT_EQ(log.CountContaining("Channel created for participant"), 1u);
}

// A partner that leaves loses its channel, also when its session has gone
// already; when it comes back it gets a new one.
TEST_F(VoiceReceiverTest, APartnerThatLeavesLosesItsChannelEvenAfterItsSession)
{
    kltest::LogFileCapture log;
    const auto receiver = MakeReceiver();
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    Drain(*receiver);
    m_sessions.sessions->RemoveSession(kReceiverSession);
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_REMOVED_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    m_sessions.sessions->AddSession(kReceiverSession, kReceiverOwn);
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    Drain(*receiver);
    EXPECT_EQ(log.CountContaining("Channel created for participant 200"), 2u);
}

// A buffer that does not start leaves the sink in Error: every partner's
// stream is unused, and no start of playout is announced.
TEST_F(VoiceReceiverTest, ABufferThatDoesNotStartMarksTheStreamsUnused)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    kltest::EventRecorder running({klshared::EVENT_VOICE_RECEIVER_STATUS});
    m_buffer->SetStartable(false);
    const auto receiver = MakeReceiver();
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    receiver->SetPlaybackEnabled(true);
    receiver->SetPlaybackState(true);
    Drain(*receiver);
    EXPECT_EQ(States(), std::vector<AudioSinkState>{AudioSinkState::Error});
    EXPECT_TRUE(log.Contains("200: SetStatusStreamIsUsed 0"));
    EXPECT_FALSE(log.Contains("SetStatusStreamIsUsed 1"));
    EXPECT_TRUE(running.Take().empty());
}

// The playout volume of the settings is the receiver's and the sink's; it
// is no output level (those are shares of full scale, the speaker meters
// show them), so the media manager hears none of it.
TEST_F(VoiceReceiverTest, ThePlayoutVolumeIsNoOutputLevel)
{
    m_settings->SetProperty(L"MultiMedia\\PlaybackVolumeV3", klhelper::PropertyValue(5), true,
                            klhelper::ChangedByLogic);
    const auto manager = klmultimedia::CMediaManager::GetInstance();
    klmultimedia::CMediaCallbackHandle handle(manager);
    std::mutex mutex;
    std::vector<float> levels;
    handle.SetCallback(
        [&](const klmultimedia::CallbackDescriptor& descriptor)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (descriptor.kind == klmultimedia::CallbackDescriptor::KindOutputLevel)
                levels.push_back(descriptor.floatValue);
        });
    const auto receiver = MakeReceiver();
    receiver->SetPlaybackEnabled(true);
    Drain(*receiver);
    EXPECT_EQ(receiver->GetVolume(), 5);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(levels, std::vector<float>{});
}

// A device choice of the audio driver reaches the sink, which sets its
// buffer up again on the new output device.
TEST_F(VoiceReceiverTest, TheDriversDeviceChoiceMovesThePlayout)
{
    const auto receiver = MakeReceiver();
    receiver->SetPlaybackEnabled(true);
    Drain(*receiver);
    ASSERT_EQ(m_buffer->StartedOn().size(), 1u);
    klmultimedia::CAudioDriver::GetInstance()->SelectDevices(
        klmultimedia::AudioDeviceIdentifier("microphone-2"),
        klmultimedia::AudioDeviceIdentifier("speaker-2"), 1);
    ASSERT_TRUE(kltest::WaitUntil([this] { return m_buffer->StartedOn().size() == 2; }));
    EXPECT_EQ(m_buffer->StartedOn().back(), "speaker-2");
}

TEST_F(VoiceReceiverTest, WithTheSettingOffNothingIsBuilt)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    m_settings->SetProperty(L"MultiMedia\\AudioVoiceReceiverEnabled",
                            klhelper::PropertyValue(false), true, klhelper::ChangedByLogic);
    const auto receiver = MakeReceiver();
    EXPECT_FALSE(receiver->IsEnabled());
    EXPECT_TRUE(log.Contains("VoIP: VoiceReceiver disabled by setting"));
    // Every operation is a no-op, voice commands are dropped.
    kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kReceiverSession,
                                  kReceiverPartner);
    receiver->SetPlaybackEnabled(true);
    receiver->SetPlaybackState(true);
    receiver->HandleCommand(std::make_shared<klhelper::BCommand>(85));
    EXPECT_EQ(receiver->GetSinkState(), AudioSinkState::Idle);
    EXPECT_TRUE(States().empty());
}

}  // namespace

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "core/wire/BCommand.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/audio/devices/AudioDevice.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/voip/receiver/VoiceReceiver.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "session/EventType.h"
#include "tests/media/voip/receiver/VoiceReceiveTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/media/ArrivalTrace.h"

namespace
{

using klmultimedia::AudioSinkState;
using klmultimedia::VoIP_Version;
using klplatform::HeadlessAudioHardware;
using klplatform::HeadlessVoiceDevice;

constexpr std::uint32_t kHeardSession = 41;
constexpr klhelper::ParticipantIdentifier kHeardOwn(1000);
constexpr std::size_t kHeardRate = 16000;

// A partner's voice and when its data commands leave: one per packet
// duration, as a partner's sender does.
struct Speaker
{
    klhelper::ParticipantIdentifier partner;
    VoIP_Version version;
    kltest::VoiceCommands commands;
    // Sent before the data command of that index, when set.
    std::size_t reinitAt = 0;
    std::shared_ptr<klhelper::BCommand> reinit;
};

std::chrono::milliseconds PacketDuration(VoIP_Version version)
{
    return std::chrono::milliseconds(version == klmultimedia::VoIP_Version_V3 ? 20 : 80);
}

// Partners' voice through the receiver, out of the stand-in speaker, which
// paces the pipeline. The test plays the speaker's 20-ms blocks itself, one
// a step, in step with the partners' packets: each step leaves the
// receiver's threads a block's duration to take the packets in and refill
// the playback buffer, however late the test thread wakes.
class VoiceReceiverPlayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klshared::SetUserSettings(std::make_shared<kltest::TestUserSettings>());
        HeadlessAudioHardware::Standin().Restore();
        m_sessions.sessions->AddSession(kHeardSession, kHeardOwn);
        // The voice unit the sink's buffer will start, held so that it lives
        // on; its device plays only when the test steps it, so that a loaded
        // machine slows the test down instead of starving the receiver.
        m_unit = klmultimedia::KLAudioUnit::GetInstance();
        m_device = std::dynamic_pointer_cast<HeadlessVoiceDevice>(m_unit->GetDevice());
        ASSERT_TRUE(m_device);
        m_device->SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
        m_receiver = klmultimedia::VoiceReceiver::Create();
        ASSERT_TRUE(m_receiver->IsEnabled());
        m_receiver->SetPlaybackEnabled(true);
        m_receiver->SetPlaybackState(true);
        ASSERT_TRUE(kltest::WaitUntil(
            [this] { return m_receiver->GetSinkState() == AudioSinkState::Playing; }));
        m_receiver->RegisterPlaybackDataObserver([tapped = m_tapped](const auto&) { ++*tapped; });
        ASSERT_EQ(m_unit, klmultimedia::KLAudioUnit::GetInstance());
        ASSERT_TRUE(m_device->IsRunning());
    }
    void TearDown() override
    {
        m_receiver.reset();
        m_unit.reset();
        HeadlessAudioHardware::Standin().Restore();
    }

    static Speaker MakeSpeaker(std::int64_t id, VoIP_Version version, double frequency,
                               double amplitude, double seconds)
    {
        const klhelper::ParticipantIdentifier partner(id);
        return {partner, version,
                kltest::EncodeVoiceCommands(
                    version,
                    kltest::VoiceTone(static_cast<std::size_t>(seconds * kHeardRate), frequency,
                                      amplitude),
                    partner),
                0, nullptr};
    }

    // Waits until the receiver's strand ran what was posted to it before:
    // the packets handed to it are then in their partners' jitter buffers.
    void AwaitReceiver()
    {
        const auto done = std::make_shared<std::atomic<bool>>(false);
        m_receiver->RequestPlaybackDataSupplier([done](auto) { *done = true; });
        ASSERT_TRUE(kltest::WaitUntil([done] { return done->load(); }));
    }

    // One block's duration, the packets taken in, one block out of the
    // speaker. While the partners speak, the block played ticks the
    // pipeline, whose next mixed block is given a moment to pass the tap
    // before the next step: once the first passed (the jitter buffers hold
    // back their start), and not when a partner's chain ends or starts
    // anew, where the mixer passes none for a while.
    void Advance(bool speaking = true)
    {
        std::this_thread::sleep_for(kStep);
        AwaitReceiver();
        const std::size_t tapped = m_tapped->load();
        ASSERT_TRUE(m_device->Step(kStepFrames));
        if (speaking && tapped > 0)
            kltest::WaitUntil([&] { return m_tapped->load() > tapped; },
                              std::chrono::milliseconds(100));
    }
    // The jitter buffer's delay and the playback buffer drain.
    void Drain()
    {
        for (int block = 0; block < 15; ++block)
            Advance(false);
    }

    // The partners join, send their init commands and then their voice, one
    // step at a time; `leaving` partners leave after `leaveAfter` of their
    // packets. What the speaker played from the first sound on.
    std::vector<std::int16_t> Play(const std::vector<Speaker>& speakers,
                                   const std::vector<std::size_t>& leaveAfter = {})
    {
        m_device->ClearPlayed();
        for (const Speaker& speaker : speakers)
        {
            kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kHeardSession,
                                          speaker.partner);
            m_receiver->HandleCommand(speaker.commands.init);
        }
        std::vector<bool> left(speakers.size(), false);
        for (std::size_t tick = 0;; ++tick)
        {
            const auto now = kStep * tick;
            bool more = false;
            for (std::size_t s = 0; s < speakers.size(); ++s)
            {
                const Speaker& speaker = speakers[s];
                const auto every = PacketDuration(speaker.version);
                const std::size_t packet = static_cast<std::size_t>(now / every);
                const bool due = now % every == std::chrono::milliseconds(0);
                const std::size_t limit =
                    s < leaveAfter.size() ? leaveAfter[s] : speaker.commands.data.size();
                if (packet < limit)
                {
                    more = true;
                    if (due && speaker.reinit && packet == speaker.reinitAt)
                        m_receiver->HandleCommand(speaker.reinit);
                    if (due)
                        m_receiver->HandleCommand(speaker.commands.data[packet]);
                }
                else if (due && packet == limit && !left[s])
                {
                    left[s] = true;
                    if (limit < speaker.commands.data.size())
                        kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
                                                      kHeardSession, speaker.partner);
                    else
                        m_receiver->HandleCommand(
                            kltest::VoiceStopCommand(speaker.version, limit, speaker.partner));
                }
            }
            if (!more && std::all_of(left.begin(), left.end(), [](bool l) { return l; }))
                break;
            Advance();
        }
        Drain();
        return SoundFromFirst();
    }

    // One V3 partner whose data commands arrive as `trace` says (stamps
    // from 1; those of a step's span before its block plays), then its stop;
    // what the speaker played from the first sound.
    std::vector<std::int16_t> PlayTrace(const Speaker& speaker,
                                        const std::vector<kltest::TraceArrival>& trace)
    {
        m_device->ClearPlayed();
        kltest::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, kHeardSession,
                                      speaker.partner);
        m_receiver->HandleCommand(speaker.commands.init);
        std::chrono::microseconds stepEnd = kStep;
        for (const kltest::TraceArrival& arrival : trace)
        {
            while (std::chrono::microseconds(arrival.timeUs) >= stepEnd)
            {
                Advance();
                stepEnd += kStep;
            }
            m_receiver->HandleCommand(
                speaker.commands.data.at(static_cast<std::size_t>(arrival.stamp - 1)));
        }
        m_receiver->HandleCommand(kltest::VoiceStopCommand(
            speaker.version, static_cast<std::uint32_t>(speaker.commands.data.size()),
            speaker.partner));
        Drain();
        return SoundFromFirst();
    }

    std::vector<std::int16_t> SoundFromFirst()
    {
        const std::vector<float> played = m_device->Played();
        std::vector<std::int16_t> samples;
        bool sounding = false;
        m_silentBefore = 0;
        for (const float value : played)
        {
            const auto sample = static_cast<std::int16_t>(
                std::clamp(std::lround(value * 32768.0f), -32768L, 32767L));
            sounding = sounding || std::abs(sample) > 300;
            if (sounding)
                samples.push_back(sample);
            else
                ++m_silentBefore;
        }
        return samples;
    }

    static constexpr std::chrono::milliseconds kStep{20};
    static constexpr std::uint32_t kStepFrames = kHeardRate / 50;

    kltest::ScopedIpcEndpoint m_cleanup{nullptr};
    kltest::SettingsTestHome m_home;
    kltest::ScopedVoiceSessions m_sessions;
    // The mixed blocks that passed the receiver's tap (shared with the
    // observer, which the pipeline may call after the test's body).
    std::shared_ptr<std::atomic<std::size_t>> m_tapped =
        std::make_shared<std::atomic<std::size_t>>(0);
    std::shared_ptr<klmultimedia::KLAudioUnit> m_unit;
    std::shared_ptr<HeadlessVoiceDevice> m_device;
    std::shared_ptr<klmultimedia::VoiceReceiver> m_receiver;
    // Samples the speaker played before the first sound.
    std::size_t m_silentBefore = 0;
};

// The tone's amplitude window by window (20 ms each), averaged: a whole-span
// measure would count every phase step of a concealed or late frame
// against the tone.
double AmplitudeIn(const std::vector<std::int16_t>& samples, double fromSeconds, double seconds,
                   double frequency)
{
    constexpr std::size_t kWindow = 320;
    const auto from = static_cast<std::size_t>(fromSeconds * kHeardRate);
    const auto count = static_cast<std::size_t>(seconds * kHeardRate) / kWindow;
    if (count == 0 || samples.size() < from + count * kWindow)
        return -1;
    double sum = 0;
    for (std::size_t window = 0; window < count; ++window)
        sum += kltest::ToneAmplitude(samples.data() + from + window * kWindow, kWindow, frequency);
    return sum / double(count);
}

// A 440-Hz tone of one partner plays at about its level, soon after its
// first packet, with both protocol versions (Opus in 20-ms packets, Speex in
// 80-ms packets of four frames).
TEST_F(VoiceReceiverPlayoutTest, APartnersToneIsHeardWithBothVersions)
{
    for (const VoIP_Version version :
         {klmultimedia::VoIP_Version_V3, klmultimedia::VoIP_Version_V1})
    {
        SCOPED_TRACE(version);
        const std::int64_t id = version == klmultimedia::VoIP_Version_V3 ? 2001 : 2002;
        const auto played = Play({MakeSpeaker(id, version, 440, 0.3, 0.9)});
        ASSERT_GT(played.size(), kHeardRate * 3 / 4);
        // Half a second of the tone, after the codec's start.
        EXPECT_NEAR(AmplitudeIn(played, 0.1, 0.5, 440), 0.3, 0.06);
        EXPECT_LT(AmplitudeIn(played, 0.1, 0.5, 660), 0.02);
        // From the first packet to the first sound: the jitter buffer's
        // start and the playback buffer (here some 130 ms with 20-ms
        // packets, 200 ms with 80-ms ones), with room for a loaded machine.
        const std::size_t latencyMs = m_silentBefore / 16;
        EXPECT_LT(latencyMs, version == klmultimedia::VoIP_Version_V3 ? 300u : 450u);
    }
}

// How loud the played voice is reaches the media manager's observers as
// event 261 on the main thread: a 440-Hz tone of amplitude 0.3 has the mean
// magnitude 2 × 0.3 × 32767 / π, 75.9 dB, 0.840 of the level bar's 90.35
// (the codec's loss within some 2.7 dB). The same level is the output
// level that the output device's model, and so the speaker meters, follow.
TEST_F(VoiceReceiverPlayoutTest, ThePlayedVoicesLevelReachesTheMediaManager)
{
    kltest::ManualMainThread main;
    klmultimedia::CMediaCallbackHandle handle(klmultimedia::CMediaManager::GetInstance());
    std::vector<float> levels;
    std::vector<float> outputLevels;
    handle.SetCallback(
        [&levels](const klmultimedia::CallbackDescriptor& descriptor)
        {
            if (descriptor.kind == klmultimedia::CallbackDescriptor::KindRemoteAudioLevel)
                levels.push_back(descriptor.floatValue);
        });
    // The output device's model takes these on the main thread.
    auto& center = klgui::NotificationCenter::DefaultCenter();
    const auto observer = center.AddObserver(
        klmultimedia::AudioDevice::kOutputLevelNotification,
        [&outputLevels](const klgui::Notification& notification)
        {
            const auto found = notification.userInfo.find(klmultimedia::AudioDevice::kLevelKey);
            if (found != notification.userInfo.end())
                outputLevels.push_back(std::any_cast<float>(found->second));
        });
    Play({MakeSpeaker(2005, klmultimedia::VoIP_Version_V3, 440, 0.3, 0.9)});
    main.RunPending();
    handle.SetCallback(nullptr);
    center.RemoveObserver(observer);
    EXPECT_EQ(outputLevels, levels);
    std::vector<float> heard;
    std::copy_if(levels.begin(), levels.end(), std::back_inserter(heard),
                 [](float level) { return level > 0.5f; });
    // 0.9 s of the tone: a report every fifth mixed frame (20 ms each).
    ASSERT_GE(heard.size(), 5u);
    std::nth_element(heard.begin(), heard.begin() + heard.size() / 2, heard.end());
    EXPECT_NEAR(heard[heard.size() / 2], 0.840f, 0.03f);
}

// Two partners play at the same time, each at its own level; when one
// leaves, the mixer goes on with the other.
TEST_F(VoiceReceiverPlayoutTest, TwoPartnersAreMixedAtTheirLevelsAndOneMayLeave)
{
    const auto played = Play({MakeSpeaker(3001, klmultimedia::VoIP_Version_V3, 440, 0.3, 1.2),
                              MakeSpeaker(3002, klmultimedia::VoIP_Version_V3, 660, 0.15, 1.2)},
                             {60, 30});
    ASSERT_GT(played.size(), kHeardRate * 11 / 10);
    // Both at their levels while both speak.
    EXPECT_NEAR(AmplitudeIn(played, 0.1, 0.4, 440), 0.3, 0.06);
    EXPECT_NEAR(AmplitudeIn(played, 0.1, 0.4, 660), 0.15, 0.04);
    // The 660-Hz partner left after 0.6 s; the other goes on alone.
    EXPECT_NEAR(AmplitudeIn(played, 0.8, 0.3, 440), 0.3, 0.06);
    EXPECT_LT(AmplitudeIn(played, 0.8, 0.3, 660), 0.02);
}

// 5 % of the packets lost, up to 40 ms of jitter and some reordering: the
// tone plays on at its level, every lost frame rebuilt or concealed.
TEST_F(VoiceReceiverPlayoutTest, APartnerDamagedByTheNetworkPlaysOn)
{
    const Speaker speaker = MakeSpeaker(6001, klmultimedia::VoIP_Version_V3, 440, 0.3, 1.6);
    kltest::ArrivalTraceShape shape;
    shape.frames = static_cast<int>(speaker.commands.data.size());
    shape.randomLoss = 0.05;
    shape.jitterMs = 40;
    shape.reordering = 0.05;
    shape.seed = 67;
    shape.startUs = 0;
    const auto trace = kltest::MakeArrivalTrace(shape);
    ASSERT_LT(trace.size(), speaker.commands.data.size());

    const auto played = PlayTrace(speaker, trace);
    ASSERT_GT(played.size(), kHeardRate * 3 / 2);
    // The tone holds its level; the concealment after two losses in a row
    // fades to some 0.02 of full scale for a window.
    EXPECT_NEAR(AmplitudeIn(played, 0.1, 1.3, 440), 0.3, 0.05);
    EXPECT_LT(AmplitudeIn(played, 0.1, 1.3, 660), 0.02);
}

// A partner whose codec set-up changes gets a new decode chain; the old one
// leaves the mixer, which would otherwise wait for it for ever.
TEST_F(VoiceReceiverPlayoutTest, APartnerThatChangesItsCodecSetUpPlaysOn)
{
    Speaker speaker = MakeSpeaker(5001, klmultimedia::VoIP_Version_V3, 440, 0.3, 1.2);
    speaker.reinit = std::make_shared<klhelper::BCommand>(*speaker.commands.init);
    speaker.reinit->AddParamUInt(5, 2);
    speaker.reinitAt = 30;
    const auto played = Play({speaker});
    ASSERT_GT(played.size(), kHeardRate * 11 / 10);
    EXPECT_NEAR(AmplitudeIn(played, 0.1, 0.4, 440), 0.3, 0.06);
    EXPECT_NEAR(AmplitudeIn(played, 0.8, 0.3, 440), 0.3, 0.06);
}

// Two full-scale partners in phase: the sum clips at the 16-bit limits and
// never wraps to the other sign, which would be a jump across the range.
TEST_F(VoiceReceiverPlayoutTest, FullScalePartnersClipAndNeverWrap)
{
    const auto played = Play({MakeSpeaker(4001, klmultimedia::VoIP_Version_V3, 440, 0.95, 0.8),
                              MakeSpeaker(4002, klmultimedia::VoIP_Version_V3, 440, 0.95, 0.8)});
    ASSERT_GT(played.size(), kHeardRate * 7 / 10);
    const auto [low, high] = std::minmax_element(played.begin(), played.end());
    EXPECT_EQ(*high, 32767);
    EXPECT_LE(*low, -32767);
    // A sum that wraps jumps across the whole range where it crosses a
    // limit, by some 65000. Clipped, the steepest step is a 440-Hz sine's at
    // full scale, about 5700 a sample, or, where a loaded machine let the
    // playback buffer run dry (it holds no block ahead while playout
    // starts) and a block played as silence, one limit to zero, 32768.
    int steepest = 0;
    for (std::size_t i = kHeardRate / 20; i < kHeardRate * 3 / 5; ++i)
        steepest = std::max(steepest, std::abs(int{played[i]} - int{played[i - 1]}));
    EXPECT_LE(steepest, 32768);
    // Clipped, the tone is still the tone, louder than either input.
    EXPECT_GT(AmplitudeIn(played, 0.1, 0.5, 440), 0.95);
}

}  // namespace

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/FusionPipe.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/pipeline/units/FusionData.h"
#include "media/voip/receiver/VoiceReceiverAudioPipeline.h"
#include "media/voip/receiver/VoiceReceiverChannelPipeline.h"
#include "tests/media/pipeline/RecordingFilter.h"
#include "tests/media/voip/receiver/VoiceReceiveTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

using klmultimedia::VoiceReceiverAudioPipeline;
using klmultimedia::VoiceReceiverChannelPipeline;

// A synchronous factory and clock: everything up to the mixer runs in the
// ticking thread; the mixer hands its bundles to a recording filter.
class ChannelPipelineTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
    std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool =
        MultimediaPipeline::ThreadPool::Create(2, L"ChannelPipelineTest: ");
    std::shared_ptr<klmultimedia::PipelineFactory> m_factory =
        std::make_shared<klmultimedia::PipelineFactory>(m_pool, true);
    std::shared_ptr<MultimediaPipeline::Clock> m_clock = m_factory->CreateClock();
    std::shared_ptr<MultimediaPipeline::FusionPipe> m_mixer = m_factory->CreateFusionPipe();
    std::shared_ptr<kltest::RecordingFilter> m_mixed = std::make_shared<kltest::RecordingFilter>();
};

// Speex packets of four frames (80 ms) into a mixer of 20-ms frames: a
// splitter cuts each decoded packet into four consecutive parts, and the
// jitter buffer gives one packet for every four ticks. Taking the chain out
// of the mixer ends its input behind an end-of-stream unit.
TEST_F(ChannelPipelineTest, LongPacketsAreCutIntoMixerFramesAndPacedByTheTicks)
{
    m_mixer->SetFilter(m_mixed);
    const auto voice =
        kltest::EncodeVoice(klmultimedia::VoIP_Version_V1, kltest::VoiceTone(16000, 440, 0.3));
    ASSERT_EQ(voice.packets.size(), 12u);
    const auto pipeline = VoiceReceiverChannelPipeline::Create(
        voice.init, 80, VoiceReceiverAudioPipeline::Format(), m_clock, m_factory, L"Test: ");
    ASSERT_TRUE(pipeline->IsBuilt());
    pipeline->AddToMixer(*m_mixer);
    // Each packet arrives before the ticks that play it.
    std::int32_t sequence = 0;
    int ticks = 0;
    for (const auto& packet : voice.packets)
    {
        packet->SetSequenceNumber(++sequence);
        packet->SetContentState(1);
        pipeline->GetInputPort()->Push(packet);
        for (int tick = 0; tick < 4; ++tick, ++ticks)
            m_clock->Tick(1);
    }
    pipeline->RemoveFromMixer(*m_mixer);
    ASSERT_TRUE(kltest::WaitUntil(
        [this]
        {
            const auto units = m_mixed->Units();
            return !units.empty() &&
                   units.back()->GetKind() == MultimediaPipeline::DataKindSenderStatus &&
                   static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*units.back())
                           .GetStatus() == 0;
        }));

    std::vector<std::int16_t> samples;
    std::vector<std::int32_t> numbers;
    for (const auto& unit : m_mixed->Units())
    {
        if (unit->GetKind() != MultimediaPipeline::DataKindFusion)
            continue;
        const auto& items = static_cast<const MultimediaPipeline::FusionData&>(*unit).GetItems();
        ASSERT_EQ(items.size(), 1u);
        const auto& frame = dynamic_cast<const klmultimedia::AudioFrameMonoPCMInt16&>(*items[0]);
        ASSERT_EQ(frame.GetSampleCount(), 320);
        numbers.push_back(frame.GetSequenceNumber());
        samples.insert(samples.end(), frame.GetSamples(), frame.GetSamples() + 320);
    }
    // Whole packets in their four parts, never more frames than ticks.
    ASSERT_FALSE(numbers.empty());
    EXPECT_LE(numbers.size(), std::size_t(ticks));
    ASSERT_EQ(numbers.size() % 4, 0u);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - i % 4] + std::int32_t(i % 4)) << i;
    for (std::size_t i = 0; i < numbers.size(); i += 4)
        EXPECT_EQ(numbers[i] % 4, 0) << i;
    // The partner's tone, decoded.
    ASSERT_GT(samples.size(), 3200u);
    EXPECT_NEAR(kltest::ToneAmplitude(samples.data() + 1600, samples.size() - 1600, 440), 0.3,
                0.06);
}

// The chain is kept only for an init command of the same codec set-up and
// the same frame duration; without a decoder nothing is built.
TEST_F(ChannelPipelineTest, AChainFitsOnlyItsOwnCodecSetUpAndFrameDuration)
{
    kltest::LogFileCapture log;
    const auto opus = kltest::EncodeVoice(klmultimedia::VoIP_Version_V3, {}).init;
    const auto speex = kltest::EncodeVoice(klmultimedia::VoIP_Version_V1, {}).init;
    auto otherPacking = std::make_shared<klhelper::BCommand>(*opus);
    otherPacking->AddParamUInt(5, 2);
    const auto pipeline = VoiceReceiverChannelPipeline::Create(
        opus, 20, VoiceReceiverAudioPipeline::Format(), m_clock, m_factory, L"Test: ");
    ASSERT_TRUE(pipeline->IsBuilt());
    struct Case
    {
        const char* name;
        std::shared_ptr<klhelper::BCommand> init;
        std::uint32_t duration;
        bool compatible;
    };
    for (const Case& c :
         {Case{"the same", opus, 20, true}, Case{"longer frames", opus, 80, false},
          Case{"another codec", speex, 20, false}, Case{"other packing", otherPacking, 20, false}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pipeline->IsCompatible(*c.init, c.duration), c.compatible);
    }

    auto unknown = std::make_shared<klhelper::BCommand>(84);
    unknown->AddParamUInt(1, 99);
    for (const auto& init : {unknown, std::shared_ptr<klhelper::BCommand>()})
    {
        const auto broken = VoiceReceiverChannelPipeline::Create(
            init, 20, VoiceReceiverAudioPipeline::Format(), m_clock, m_factory, L"Test: ");
        EXPECT_FALSE(broken->IsBuilt());
        EXPECT_FALSE(broken->GetInputPort());
        EXPECT_FALSE(broken->IsCompatible(*opus, 20));
        // Nothing to take out of a mixer it never joined.
        broken->RemoveFromMixer(*m_mixer);
    }
    EXPECT_EQ(log.CountContaining("Test: VoiceReceiverChannelPipeline: Wrong Codec parameters!"),
              2u);
}

}  // namespace

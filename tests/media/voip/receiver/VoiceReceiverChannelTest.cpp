#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/FusionPipe.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/receiver/VoiceReceiverAudioPipeline.h"
#include "media/voip/receiver/VoiceReceiverChannel.h"
#include "media/voip/receiver/VoiceReceiverChannelPipeline.h"
#include "tests/media/pipeline/RecordingFilter.h"
#include "tests/media/voip/receiver/VoiceReceiveTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

using klmultimedia::VoiceReceiverChannel;

constexpr klhelper::ParticipantIdentifier kChannelPartner(77);

std::shared_ptr<klhelper::BCommand> FromPartner(const std::shared_ptr<klhelper::BCommand>& init)
{
    auto command = std::make_shared<klhelper::BCommand>(*init);
    command->SetParticipantIdentifier(kChannelPartner);
    return command;
}

// Init commands build the channel's pipeline; one that fits the running
// pipeline changes nothing, one that does not replaces it, and one without
// a usable codec leaves the channel without output. Each complete pipeline
// is announced once with the participant.
TEST(VoiceReceiverChannelTest, InitCommandsBuildKeepOrReplaceThePipeline)
{
    kltest::SettingsTestHome home;
    kltest::LogFileCapture log;
    const auto pool = MultimediaPipeline::ThreadPool::Create(1, L"VoiceReceiverChannelTest: ");
    const auto factory = std::make_shared<klmultimedia::PipelineFactory>(pool, true);
    const auto clock = factory->CreateClock();
    const auto channel = VoiceReceiverChannel::Create(
        kChannelPartner, 9, klmultimedia::VoiceReceiverAudioPipeline::Format(), factory, clock,
        L"Meeting");
    std::vector<klhelper::ParticipantIdentifier> announced;
    channel->ConnectInitialized([&](const klhelper::ParticipantIdentifier& participant)
                                { announced.push_back(participant); });
    EXPECT_EQ(channel->GetLogPrefix(), L"Meeting VoIP: Receiver: Participant channel 77: ");
    EXPECT_FALSE(channel->GetPipeline());

    const auto opus = kltest::EncodeVoice(klmultimedia::VoIP_Version_V3, {}).init;
    channel->ProcessCommand(FromPartner(opus));
    const auto first = channel->GetPipeline();
    ASSERT_TRUE(first && first->IsBuilt());
    EXPECT_EQ(announced, std::vector<klhelper::ParticipantIdentifier>{kChannelPartner});
    EXPECT_TRUE(
        log.Contains("Meeting VoIP: Receiver: Participant channel 77: Initialize to version V3"));
    EXPECT_EQ(channel->GetLogPrefix(), L"MeetingVoIP: Receiver: Participant channel 77 (V3): ");
    EXPECT_TRUE(log.Contains("MeetingVoIP: Receiver: Participant channel 77 (V3): Initialized"));

    // The same set-up again: nothing changes, nothing is logged.
    channel->ProcessCommand(FromPartner(opus));
    EXPECT_EQ(channel->GetPipeline(), first);
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(log.CountContaining("Initialize to version"), 1u);

    // Another packing: a new pipeline, announced again.
    auto repacked = std::make_shared<klhelper::BCommand>(*opus);
    repacked->AddParamUInt(5, 2);
    channel->ProcessCommand(FromPartner(repacked));
    const auto second = channel->GetPipeline();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(announced.size(), 2u);
    const auto mixer = factory->CreateFusionPipe();
    const auto mixed = std::make_shared<kltest::RecordingFilter>();
    mixer->SetFilter(mixed);
    second->AddToMixer(*mixer);

    // A codec nobody has: the pipeline stays incomplete and unannounced,
    // and what the partner sends now reaches no decoder, not the old one.
    auto unknown = std::make_shared<klhelper::BCommand>(84);
    unknown->AddParamUInt(1, 99);
    channel->ProcessCommand(FromPartner(unknown));
    ASSERT_TRUE(channel->GetPipeline());
    EXPECT_FALSE(channel->GetPipeline()->IsBuilt());
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_TRUE(log.Contains("Wrong Codec parameters!"));
    const auto voice = kltest::EncodeVoiceCommands(
        klmultimedia::VoIP_Version_V3, kltest::VoiceTone(6400, 440, 0.3), kChannelPartner);
    for (const auto& data : voice.data)
    {
        channel->ProcessCommand(data);
        clock->Tick(1);
    }
    // The mixer input ends behind everything the chain delivered.
    second->RemoveFromMixer(*mixer);
    const auto units = mixed->WaitForUnits(1);
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(units[0]->GetKind(), MultimediaPipeline::DataKindSenderStatus);
    EXPECT_EQ(
        static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*units[0]).GetStatus(), 0);
}

}  // namespace

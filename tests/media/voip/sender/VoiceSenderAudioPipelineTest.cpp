/*
 * Runs one sender audio pipeline through its whole life without a working input: created, given
 * devices, built, started, stopped and dismantled. The accessors are read before the build, after
 * it and after dismantling, so each change of state shows. A log capture runs alongside, and its
 * lines are checked at the end.
 */
#include "media/voip/sender/VoiceSenderAudioPipeline.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "media/audio/capture/NoiseGateHysteresis.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/IPipe.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::VoiceSenderAudioPipeline;

// An input that cannot be opened is no build failure: the stages stand
// without a capture source, Start and Stop only log, and the gain target
// still reaches the level callback. Dismantling drops every stage.
TEST(VoiceSenderAudioPipelineTest, BuildsWithoutACaptureSourceWhenTheInputFails)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    klshared::SetUserSettings(std::make_shared<kltest::TestUserSettings>());
    // Capturing has to begin before Create, because the constructor's own line is among those
    // looked up at the end.
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const auto pool = MultimediaPipeline::ThreadPool::Create(2, L"AudioPipeline");
    const auto factory = std::make_shared<klmultimedia::PipelineFactory>(pool, false);
    // The function that should supply the capture unit returns null, which leaves the pipeline
    // without a source.
    const auto pipeline = VoiceSenderAudioPipeline::Create(pool, factory, [] { return nullptr; });
    pipeline->SetDevices(klmultimedia::AudioDeviceIdentifier("missing"),
                         klmultimedia::AudioDeviceIdentifier::DefaultOutputDevice());
    EXPECT_FALSE(pipeline->IsBuilt());
    EXPECT_EQ(pipeline->GetGateThresholdMark(), 0.0f);
    ASSERT_TRUE(pipeline->Build());
    EXPECT_TRUE(pipeline->IsBuilt());
    EXPECT_FALSE(pipeline->HasCaptureSource());
    EXPECT_TRUE(pipeline->GetOutputPipe());
    ASSERT_TRUE(pipeline->GetNoiseGate());
    pipeline->Start();
    pipeline->Stop();

    std::vector<std::int32_t> levels;
    pipeline->SetLevelCallback([&](std::int32_t level) { levels.push_back(level); });
    pipeline->SetAgcTargetLevel(3);
    // One level is set here, yet two calls are expected; only the last must carry the 3.
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels.back(), 3);

    pipeline->Dismantle();
    EXPECT_FALSE(pipeline->IsBuilt());
    EXPECT_FALSE(pipeline->GetOutputPipe());
    EXPECT_FALSE(pipeline->GetNoiseGate());
    // Each line is looked up on its own, so neither order nor repetition is checked.
    for (const char* line :
         {"VoIP: VoiceSenderAudioPipeline: Constructor", "Building pipeline started",
          "Building pipeline finished", "Start", "Stop"})
    {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
}

}  // namespace

#include "media/voip/sender/VoiceSenderFormatChannel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/signals2/signal.hpp>

#include "core/wire/BCommand.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/voip/sender/VoiceSenderAudioPipeline.h"
#include "media/voip/sender/VoiceSenderSessionFormatChannel.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::VoiceSenderFormatChannel;
using klmultimedia::VoiceSenderSessionFormatChannel;

// Stands for a session's command writer: keeps the kinds of the units that
// reach it, counts its init commands and tells listeners of each "sent"
// unit.
class RecordingVoiceWriter : public klmultimedia::IVoIPBCommandSender
{
public:
    void Process(const MultimediaPipeline::DataPtr& unit) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_units.push_back(unit);
        }
        m_sent(klhelper::BCommand(85));
    }
    void SetLogPrefix(const std::wstring& prefix) override { logPrefix = prefix; }
    using IVoIPBCommandSender::SetLogPrefix;
    void SendInitCommand() override { ++inits; }
    boost::signals2::connection ConnectCommandSent(const CommandSentSlot& slot) override
    {
        return m_sent.connect(slot);
    }
    // Process takes every unit itself.
    void OnSenderStatus(std::uint8_t) override {}
    void OnEncodedFrame(const klmultimedia::AudioFrameEncoded&) override {}

    std::string Pattern()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return kltest::UnitPattern(m_units);
    }

    int inits = 0;
    std::wstring logPrefix;

private:
    std::mutex m_mutex;
    std::vector<MultimediaPipeline::DataPtr> m_units;
    boost::signals2::signal<void(const klhelper::BCommand&)> m_sent;
};

class VoiceFormatChannelTest : public ::testing::Test
{
protected:
    VoiceFormatChannelTest() { klshared::SetUserSettings(settings); }

    std::shared_ptr<VoiceSenderFormatChannel> MakeChannel(klmultimedia::VoIP_Version version)
    {
        auto channel =
            VoiceSenderFormatChannel::Create(version, klmultimedia::MakeVoiceFormat(), factory);
        channel->ConnectInUse(
            [this](bool inUse)
            {
                const std::lock_guard<std::mutex> lock(mutex);
                inUseNews.push_back(inUse);
            },
            token);
        return channel;
    }

    VoiceSenderSessionFormatChannel MakeSessionChannel(
        const std::shared_ptr<VoiceSenderFormatChannel>& channel, std::uint32_t sessionId)
    {
        VoiceSenderSessionFormatChannel session;
        session.SetFormatChannel(channel);
        session.SetLogPrefix(sessionId, channel->GetVersion());
        return session;
    }

    std::vector<bool> TakeInUse()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(inUseNews, {});
    }

    // Pushes `count` 20-ms frames of a loud square wave into the channel.
    static void Feed(const std::shared_ptr<VoiceSenderFormatChannel>& channel, int count)
    {
        std::vector<std::int16_t> samples(320);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 20) % 2 ? 12000 : -12000;
        for (int frame = 0; frame < count; ++frame)
            channel->GetInputPort()->Push(kltest::MakeCaptureFrame(samples.data(), samples.size()));
    }

    kltest::ScopedIpcEndpoint cleanup{nullptr};
    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<MultimediaPipeline::ThreadPool> pool =
        MultimediaPipeline::ThreadPool::Create(2, L"FormatChannel");
    std::shared_ptr<klmultimedia::PipelineFactory> factory =
        std::make_shared<klmultimedia::PipelineFactory>(pool, false);
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::mutex mutex;
    std::vector<bool> inUseNews;
};

// Two sessions on V3: the format channel goes into use with the first and
// out of use with the last; encoded frames reach a session's writer only
// while that session's gate is open.
TEST_F(VoiceFormatChannelTest, InUseWithTheFirstSessionAndGatedPerSession)
{
    const auto v3 = MakeChannel(klmultimedia::VoIP_Version_V3);
    ASSERT_TRUE(v3->GetInitCommand());
    EXPECT_EQ(v3->GetInitCommand()->GetCommandType(), 84);
    auto first = MakeSessionChannel(v3, 1);
    auto second = MakeSessionChannel(v3, 2);
    const auto firstWriter = std::make_shared<RecordingVoiceWriter>();
    const auto secondWriter = std::make_shared<RecordingVoiceWriter>();
    first.SetCommandSender(firstWriter);
    second.SetCommandSender(secondWriter);
    EXPECT_EQ(firstWriter->logPrefix, L"VoIP: Sender: Session-format channel (1, V3): ");
    EXPECT_TRUE(TakeInUse().empty());

    first.SetUsage(true);
    second.SetUsage(true);
    EXPECT_EQ(TakeInUse(), std::vector<bool>{true});
    first.SetPipingStatus(true);
    Feed(v3, 5);
    ASSERT_TRUE(kltest::WaitUntil([&] { return firstWriter->Pattern() == "EEEEE"; }))
        << firstWriter->Pattern();

    first.SetUsage(false);
    EXPECT_TRUE(TakeInUse().empty());
    second.SetUsage(false);
    EXPECT_EQ(TakeInUse(), std::vector<bool>{false});
    Feed(v3, 3);
    pool->StopThreads();
    EXPECT_EQ(firstWriter->Pattern(), "EEEEE");
    EXPECT_EQ(secondWriter->Pattern(), "");
}

// A local listener alone attaches the V3 channel and asks for the init
// command; one that comes before the writer waits for it. Removing it
// detaches the channel.
TEST_F(VoiceFormatChannelTest, AListenerAloneAttachesTheChannel)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const auto v3 = MakeChannel(klmultimedia::VoIP_Version_V3);
    auto session = MakeSessionChannel(v3, 4);
    std::atomic<int> heard{0};
    session.AddListener(std::make_shared<VoiceSenderSessionFormatChannel::ListenerSlot>(
        [&](const klhelper::BCommand&) { ++heard; }));
    session.InitConnection();  // no writer yet: nothing to send
    EXPECT_FALSE(session.IsActive());

    const auto writer = std::make_shared<RecordingVoiceWriter>();
    session.SetCommandSender(writer);
    EXPECT_TRUE(session.IsActive());
    EXPECT_EQ(writer->inits, 1);
    EXPECT_EQ(TakeInUse(), std::vector<bool>{true});
    EXPECT_TRUE(log.Contains("(4, V3): Update active state us = 0, ul = 1 to 1"));
    session.SetPipingStatus(true);
    Feed(v3, 2);
    ASSERT_TRUE(kltest::WaitUntil([&] { return heard.load() == 2; }));

    session.RemoveListener();
    EXPECT_FALSE(session.IsActive());
    EXPECT_EQ(TakeInUse(), std::vector<bool>{false});
    // A new subscriber asks for the init command again on a built channel.
    session.InitConnection();
    EXPECT_EQ(writer->inits, 2);
}

// What a session decides before its writer exists is kept: its
// transmission switch (without a log line, as there is no gate yet) and
// its partner's use of the version; both apply once the writer arrives.
TEST_F(VoiceFormatChannelTest, SwitchesBeforeTheWriterApplyWhenItArrives)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    const auto v1 = MakeChannel(klmultimedia::VoIP_Version_V1);
    ASSERT_TRUE(v1->GetInitCommand());
    EXPECT_EQ(v1->GetInitCommand()->GetCommandType(), 41);
    auto session = MakeSessionChannel(v1, 9);
    session.SetPipingStatus(true);
    session.SetUsage(true);
    EXPECT_FALSE(log.Contains("Set piping status"));
    EXPECT_FALSE(session.IsActive());

    const auto writer = std::make_shared<RecordingVoiceWriter>();
    session.SetCommandSender(writer);
    EXPECT_TRUE(session.IsActive());
    EXPECT_EQ(TakeInUse(), std::vector<bool>{true});
    // Speex packs four frames a packet.
    Feed(v1, 8);
    ASSERT_TRUE(kltest::WaitUntil([&] { return writer->Pattern() == "EE"; })) << writer->Pattern();

    // A format channel that has gone builds nothing.
    auto orphan = MakeSessionChannel(MakeChannel(klmultimedia::VoIP_Version_V3), 10);
    orphan.SetCommandSender(std::make_shared<RecordingVoiceWriter>());
    orphan.SetUsage(true);
    EXPECT_FALSE(orphan.IsActive());
}

}  // namespace

#include "media/voip/RemoteAudioReceiverToPipelineAdapter.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/bytes/ByteArrayTuple.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/RemoteAudioPipeline.h"
#include "media/voip/AudioFrameEncoded.h"
#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"

namespace
{

using klmultimedia::RemoteAudioReceiverToPipelineAdapter;

// A pipeline that only keeps what its owner pushes (into a list that
// outlives it, so that the adapter's last push can be read).
class PushedUnitsPipeline : public klmultimedia::RemoteAudioPipeline
{
public:
    explicit PushedUnitsPipeline(std::shared_ptr<std::vector<MultimediaPipeline::DataPtr>> pushed)
        : RemoteAudioPipeline(nullptr, nullptr, klmultimedia::DataTypeAudioFramePCM()),
          m_pushed(std::move(pushed))
    {
    }
    void Push(const MultimediaPipeline::DataPtr& unit) override { m_pushed->push_back(unit); }

private:
    std::shared_ptr<std::vector<MultimediaPipeline::DataPtr>> m_pushed;
};

TEST(RemoteAudioReceiverToPipelineAdapterTest, StopAndEndCarryTheLastSequenceNumber)
{
    auto pushed = std::make_shared<std::vector<MultimediaPipeline::DataPtr>>();
    auto adapter = std::make_unique<RemoteAudioReceiverToPipelineAdapter>(
        std::make_unique<PushedUnitsPipeline>(pushed), klmultimedia::AudioFormat(48000, 16, 2));
    EXPECT_TRUE(adapter->IsDeviceOpen());
    adapter->Play(true);  // the pipeline plays what arrives: nothing to push
    EXPECT_TRUE(pushed->empty());

    const std::int64_t before = klhelper::GetTimeMicroseconds();
    std::vector<klhelper::ByteArrayTuple> packets;
    for (const std::uint32_t sequence : {7u, 8u, 9u})
    {
        packets.push_back(klhelper::ByteArrayTuple::Copy("abc", 3));
        adapter->AddData(packets.back(), sequence);
    }
    adapter->Play(false);
    adapter.reset();

    ASSERT_EQ(pushed->size(), 5u);
    for (std::size_t index = 0; index < 3; ++index)
    {
        SCOPED_TRACE(index);
        const auto* frame =
            dynamic_cast<const klmultimedia::AudioFrameEncoded*>((*pushed)[index].get());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetSequenceNumber(), 7 + static_cast<int>(index));
        // The packet's bytes are shared, not copied.
        EXPECT_EQ(frame->GetPayload().get(), packets[index].Data());
        EXPECT_EQ(frame->GetPayloadLength(), 3u);
        EXPECT_GE(frame->GetTimeStamp(), before);
        EXPECT_LE(frame->GetTimeStamp(), klhelper::GetTimeMicroseconds());
    }
    EXPECT_EQ((*pushed)[3]->GetKind(), MultimediaPipeline::DataKindMuteChannel);
    EXPECT_EQ((*pushed)[3]->GetSequenceNumber(), 9);
    EXPECT_EQ((*pushed)[4]->GetKind(), MultimediaPipeline::DataKindEndOfStream);
    EXPECT_EQ((*pushed)[4]->GetSequenceNumber(), 9);
}

TEST(RemoteAudioReceiverToPipelineAdapterTest, AnAdapterWithoutPacketsEndsAtZero)
{
    auto pushed = std::make_shared<std::vector<MultimediaPipeline::DataPtr>>();
    {
        RemoteAudioReceiverToPipelineAdapter adapter(std::make_unique<PushedUnitsPipeline>(pushed),
                                                     klmultimedia::AudioFormat(48000, 16, 1));
        // Without a codec (the pipeline was never initialised) even a good
        // init command of the same format needs a new player.
        EXPECT_TRUE(adapter.NeedsNewPlayer(klmultimedia::AudioFormat(48000, 16, 1),
                                           kltest::MakeRemoteOpusStream(1, 2).initCommand));
    }
    ASSERT_EQ(pushed->size(), 1u);
    EXPECT_EQ((*pushed)[0]->GetKind(), MultimediaPipeline::DataKindEndOfStream);
    EXPECT_EQ((*pushed)[0]->GetSequenceNumber(), 0);
}

// A codec whose chain the pipeline refused (the stream's rate is not the
// codec's) plays nothing: its own init command needs a new player too.
TEST(RemoteAudioReceiverToPipelineAdapterTest, ARefusedChainNeedsANewPlayerForItsOwnCommand)
{
    const auto stream = kltest::MakeRemoteOpusStream(2, 2);
    const klmultimedia::AudioFormat format(44100, 16, 2);
    auto pipeline = std::make_unique<klmultimedia::RemoteAudioPipeline>(
        nullptr, nullptr, klmultimedia::DataTypeAudioFramePCM());
    pipeline->Init(format, stream.initCommand, nullptr, nullptr);
    ASSERT_FALSE(pipeline->HasInput());
    RemoteAudioReceiverToPipelineAdapter adapter(std::move(pipeline), format);
    EXPECT_TRUE(adapter.NeedsNewPlayer(format, stream.initCommand));
}

}  // namespace

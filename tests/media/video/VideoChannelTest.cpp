#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "media/video/CVideoChannel.h"
#include "media/video/CVideoFrame.h"
#include "media/video/IVideoFrameSink.h"
#include "media/video/codecs/IVideoCodec.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/support/IoWorkerDrain.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/media/Yv12Format.h"

namespace
{

using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using klmultimedia::CVideoChannel;
using klmultimedia::CVideoFrame;
using klmultimedia::IVideoCodec;

// What a channel hands its sink.
class RecordingSink : public klmultimedia::IVideoFrameSink
{
public:
    struct Picture
    {
        std::uint32_t width;
        std::uint32_t height;
        std::shared_ptr<IVideoCodec> codec;
    };

    void SetSession(const std::shared_ptr<klgui::CServerClientBaseGUI>& session) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sessionsSet.push_back(session);
        current = session;
    }
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return current.lock();
    }
    void OnFrame(const std::shared_ptr<CVideoFrame>& frame,
                 const std::shared_ptr<IVideoCodec>& codec) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        pictures.push_back({frame->GetWidth(), frame->GetHeight(), codec});
    }
    void OnVideoStopped() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++stopped;
    }

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<klgui::CServerClientBaseGUI>> sessionsSet;
    std::weak_ptr<klgui::CServerClientBaseGUI> current;
    std::vector<Picture> pictures;
    int stopped = 0;
};

class TestEndpoint : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 1; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

std::shared_ptr<TestEndpoint> MakeSession(std::uint32_t sessionID)
{
    const auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = sessionID;
    auto session = std::make_shared<TestEndpoint>(connectParam);
    session->SetSelfReference(session);
    return session;
}

// A sender's camera: an encoder of flat pictures with a moving bar and the
// init command it wrote.
class Camera
{
public:
    Camera(std::uint32_t width, std::uint32_t height)
        : m_width(width), m_height(height), m_buffer(width * height * 3 / 2, 100)
    {
        klmultimedia::VideoFormat format = kltest::Yv12Format(width, height);
        IVideoCodec::CreateEncoder(m_encoder, m_initCommand, IVideoCodec::kCodecTypeTheora, format);
    }

    const BCommand& InitCommand() const { return *m_initCommand; }

    // The next picture's packet, as the session hands it on.
    ByteArrayTuple NextPacket()
    {
        for (std::uint32_t row = 0; row < m_height; ++row)
        {
            m_buffer[row * m_width + m_step % m_width] = 250;
        }
        ++m_step;
        klmultimedia::VideoFormat format = m_encoder->GetFormat();
        const auto picture = std::make_shared<CVideoFrame>(
            format, m_buffer.data(), static_cast<std::uint32_t>(m_buffer.size()), false);
        const auto packet = m_encoder->Process(picture);
        return packet ? ByteArrayTuple::Copy(packet->GetBuffer(), packet->GetBufferSize())
                      : ByteArrayTuple();
    }

private:
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::vector<std::uint8_t> m_buffer;
    std::shared_ptr<IVideoCodec> m_encoder;
    std::shared_ptr<BCommand> m_initCommand;
    std::uint32_t m_step = 0;
};

BCommand UnsupportedInitCommand()
{
    BCommand command(41, 4, nullptr);
    command.AddParamUInt(1, 5);
    return command;
}

TEST(VideoChannelTest, PacketsAfterTheParametersReachTheSinkWithTheirDecoder)
{
    Camera camera(64, 48);
    const auto sink = std::make_shared<RecordingSink>();
    const auto channel = CVideoChannel::Create(sink, camera.InitCommand());
    ASSERT_TRUE(channel->GetDecoder());
    for (int index = 0; index < 3; ++index)
    {
        channel->DecodeFrame(camera.NextPacket());
    }
    // Nothing decodable: a packet libtheora refuses, and none at all.
    const std::uint8_t junk[] = {0x80, 0x00, 0x01};
    channel->DecodeFrame(ByteArrayTuple::Copy(junk, sizeof(junk)));
    ASSERT_EQ(sink->pictures.size(), 3u);
    for (const auto& picture : sink->pictures)
    {
        EXPECT_EQ(picture.width, 64u);
        EXPECT_EQ(picture.height, 48u);
        EXPECT_EQ(picture.codec, channel->GetDecoder());
    }
}

TEST(VideoChannelTest, AnUnsupportedCodecIsLoggedOnceAndItsPacketsDropped)
{
    // This test counts every line: a media pool that an earlier test
    // released stops on the I/O worker and logs it there, which must be
    // over before the count begins.
    ASSERT_TRUE(kltest::WaitForIoWorker());
    const kltest::LogFileCapture log;
    Camera camera(64, 48);
    const auto sink = std::make_shared<RecordingSink>();
    const auto channel = CVideoChannel::Create(sink, UnsupportedInitCommand());
    EXPECT_FALSE(channel->GetDecoder());
    const std::size_t linesAfterCreation = log.Lines().size();
    for (int index = 0; index < 4; ++index)
    {
        channel->DecodeFrame(camera.NextPacket());
    }
    EXPECT_TRUE(sink->pictures.empty());
    EXPECT_EQ(log.CountContaining("VideoCodec: Codec 5 not supported by this client version"), 1u);
    EXPECT_EQ(log.Lines().size(), linesAfterCreation) << log.Text();
}

TEST(VideoChannelTest, NewParametersRebuildTheDecoderUnlessTheirCodecIsUnsupported)
{
    Camera first(64, 48);
    const auto sink = std::make_shared<RecordingSink>();
    const auto channel = CVideoChannel::Create(sink, first.InitCommand());
    const auto decoder = channel->GetDecoder();
    ASSERT_TRUE(decoder);
    channel->DecodeFrame(first.NextPacket());

    channel->SetDecoderParameters(UnsupportedInitCommand());
    EXPECT_EQ(channel->GetDecoder(), decoder);
    channel->DecodeFrame(first.NextPacket());
    ASSERT_EQ(sink->pictures.size(), 2u);

    // The sender restarted its camera at another size.
    Camera second(32, 32);
    channel->SetDecoderParameters(second.InitCommand());
    EXPECT_NE(channel->GetDecoder(), decoder);
    channel->DecodeFrame(second.NextPacket());
    ASSERT_EQ(sink->pictures.size(), 3u);
    EXPECT_EQ(sink->pictures.back().width, 32u);
    EXPECT_EQ(sink->pictures.back().codec, channel->GetDecoder());
}

TEST(VideoChannelTest, OnlyAnotherLiveSessionIsPassedToTheSink)
{
    Camera camera(64, 48);
    const auto sink = std::make_shared<RecordingSink>();
    const auto channel = CVideoChannel::Create(sink, camera.InitCommand());
    const auto first = MakeSession(801);
    const auto second = MakeSession(802);

    channel->SetSession(first);
    channel->SetSession(first);
    channel->SetSession(std::weak_ptr<klgui::CServerClientBaseGUI>());
    channel->SetSession(second);
    const std::vector<std::shared_ptr<klgui::CServerClientBaseGUI>> expected = {first, second};
    EXPECT_EQ(sink->sessionsSet, expected);
}

TEST(VideoChannelTest, DestroyingTheChannelTellsTheSinkTheVideoStopped)
{
    const auto sink = std::make_shared<RecordingSink>();
    for (const bool supported : {true, false})
    {
        SCOPED_TRACE(supported);
        Camera camera(64, 48);
        sink->stopped = 0;
        auto channel = CVideoChannel::Create(
            sink, supported ? camera.InitCommand() : UnsupportedInitCommand());
        EXPECT_EQ(sink->stopped, 0);
        channel.reset();
        EXPECT_EQ(sink->stopped, 1);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "core/wire/BCommand.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/VideoFrameNotifications.h"
#include "gui/client/video/VideoFrameSinkFactory.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/client/RemoteScreenTestSupport.h"
#include "tests/gui/widgets/video/RecordingVideoWidget.h"
#include "tests/support/media/Yv12Format.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kFactorySession = 7720;
const ParticipantIdentifier kPlayerOwn(100, kFactorySession);
const ParticipantIdentifier kPlayerOther(200, kFactorySession);

// The played-back video as the player's view hears of it.
class PlayerViewRecorder
{
public:
    struct Picture
    {
        ParticipantIdentifier participant;
        bool presenter;
        std::uint32_t width;
    };

    PlayerViewRecorder()
    {
        auto& center = NotificationCenter::DefaultCenter();
        m_ids.push_back(center.AddObserver(
            kVideoFrameNewFrameNotification,
            [this](const Notification& notification)
            {
                const auto object =
                    std::any_cast<KLVideoFrame>(notification.userInfo.at(kVideoFrameObjectKey));
                pictures.push_back(
                    {std::any_cast<ParticipantIdentifier>(
                         notification.userInfo.at(kVideoFrameIdentifierKey)),
                     std::any_cast<bool>(notification.userInfo.at(kVideoFrameIsPresenterKey)),
                     object.GetFrame()->GetWidth()});
            }));
        m_ids.push_back(center.AddObserver(kVideoFrameVideoTerminatedNotification,
                                           [this](const Notification& notification)
                                           {
                                               ended.push_back(std::any_cast<ParticipantIdentifier>(
                                                   notification.userInfo.at(kVideoFrameObjectKey)));
                                           }));
    }
    ~PlayerViewRecorder()
    {
        for (const auto id : m_ids)
        {
            NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }

    std::vector<Picture> pictures;
    std::vector<ParticipantIdentifier> ended;

private:
    std::vector<NotificationCenter::ObserverId> m_ids;
};

// A participant's camera: its init command (sent by `owner`) and packets.
class SinkCamera
{
public:
    explicit SinkCamera(const ParticipantIdentifier& owner)
    {
        klmultimedia::VideoFormat format = kltest::Yv12Format(64, 48);
        klmultimedia::IVideoCodec::CreateEncoder(
            m_encoder, m_initCommand, klmultimedia::IVideoCodec::kCodecTypeTheora, format);
        kltest::AddSender(*m_initCommand, owner);
        m_picture = std::make_shared<klmultimedia::CVideoFrame>(
            format, m_pixels.data(), static_cast<std::uint32_t>(m_pixels.size()), false);
    }
    const BCommand& InitCommand() const { return *m_initCommand; }
    klhelper::ByteArrayTuple NextPacket()
    {
        const auto packet = m_encoder->Process(m_picture);
        return klhelper::ByteArrayTuple::Copy(packet->GetBuffer(), packet->GetBufferSize());
    }

private:
    std::vector<std::uint8_t> m_pixels = std::vector<std::uint8_t>(64 * 48 * 3 / 2, 77);
    std::shared_ptr<klmultimedia::IVideoCodec> m_encoder;
    std::shared_ptr<BCommand> m_initCommand;
    std::shared_ptr<klmultimedia::CVideoFrame> m_picture;
};

class VideoFrameSinkFactoryTest : public kltest::ClientFixture
{
protected:
    VideoFrameSinkFactoryTest() : ClientFixture(kFactorySession)
    {
        param->GetParticipantManager()->SetMyParticipantIdentifier(kPlayerOwn);
        client->SetPseudoSocket(socket);
    }

    kltest::VideoWidgetCreators creators;
    kltest::ScopedScreenWindows windows;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    klmultimedia::VideoFrameSinkFactory factory;
};

// A played-back recording: every participant's pictures go to the player's
// panel, marked as the presenter's exactly when they are the session's own
// participant's; the end of a channel ends that participant's video.
TEST_F(VideoFrameSinkFactoryTest, PlaybackVideoGoesToThePlayersPanelWithThePresenterFlag)
{
    param->connectionMode = klmultimedia::VideoFrameSinkFactory::kSessionPlayerMode;
    // The recording's screen, number 0.
    client->CreateRemoteDesktop(0, kPlayerOther, 1);
    PlayerViewRecorder view;
    SinkCamera own(kPlayerOwn);
    SinkCamera other(kPlayerOther);
    auto ownChannel = factory.CreateVideoChannel(param, client, own.InitCommand());
    auto otherChannel = factory.CreateVideoChannel(param, client, other.InitCommand());
    ASSERT_TRUE(ownChannel && otherChannel);
    ownChannel->DecodeFrame(own.NextPacket());
    otherChannel->DecodeFrame(other.NextPacket());
    ASSERT_EQ(view.pictures.size(), 2u);
    EXPECT_EQ(view.pictures[0].participant, kPlayerOwn);
    EXPECT_TRUE(view.pictures[0].presenter);
    EXPECT_EQ(view.pictures[0].width, 64u);
    EXPECT_EQ(view.pictures[1].participant, kPlayerOther);
    EXPECT_FALSE(view.pictures[1].presenter);

    otherChannel.reset();
    EXPECT_EQ(view.ended, std::vector<ParticipantIdentifier>{kPlayerOther});
    EXPECT_TRUE(creators.made.empty()) << "no video widget in playback";
}

// The screen can come after the camera's init command.
TEST_F(VideoFrameSinkFactoryTest, ThePlayersPanelIsFoundWhenTheScreenComesLater)
{
    param->connectionMode = klmultimedia::VideoFrameSinkFactory::kSessionPlayerMode;
    PlayerViewRecorder view;
    SinkCamera camera(kPlayerOther);
    const auto channel = factory.CreateVideoChannel(param, client, camera.InitCommand());
    channel->DecodeFrame(camera.NextPacket());
    EXPECT_TRUE(view.pictures.empty());
    client->CreateRemoteDesktop(0, kPlayerOther, 1);
    channel->DecodeFrame(camera.NextPacket());
    EXPECT_EQ(view.pictures.size(), 1u);
}

// A live session: the pictures go to the session's video widget, made for
// the participant (a client widget on the outgoing side).
TEST_F(VideoFrameSinkFactoryTest, LiveVideoGoesToTheSessionsVideoWidget)
{
    PlayerViewRecorder view;
    SinkCamera camera(kPlayerOther);
    auto channel = factory.CreateVideoChannel(param, client, camera.InitCommand());
    ASSERT_TRUE(channel);
    ASSERT_EQ(creators.made.size(), 1u);
    const auto widget = creators.made.front();
    EXPECT_EQ(widget->added, std::vector<ParticipantIdentifier>{kPlayerOther});
    channel->DecodeFrame(camera.NextPacket());
    ASSERT_EQ(widget->frames.size(), 1u);
    EXPECT_EQ(widget->frames[0].participant, kPlayerOther);
    EXPECT_EQ(widget->frames[0].session, client);
    channel.reset();
    EXPECT_EQ(widget->stopped, std::vector<ParticipantIdentifier>{kPlayerOther});
    EXPECT_TRUE(view.pictures.empty());
}

// The session's own handling of a partner's camera commands with the
// factory installed as the running program installs it: decoder parameters
// (41), pictures (44), the reset of the participant's video channel (42).
TEST_F(VideoFrameSinkFactoryTest, ASessionsCameraCommandsReachTheWidgetThroughTheInstalledFactory)
{
    klmultimedia::InstallVideoFrameSinks(std::make_shared<klmultimedia::VideoFrameSinkFactory>());
    SinkCamera camera(kPlayerOther);
    EXPECT_TRUE(client->HandleReceivedCommand(std::make_shared<BCommand>(camera.InitCommand())));
    for (std::uint32_t number = 1; number <= 2; ++number)
    {
        auto picture = kltest::PartnerCommand(44);
        picture->AddParam(1, camera.NextPacket());
        picture->AddParamUInt(2, number);
        kltest::AddSender(*picture, kPlayerOther);
        EXPECT_TRUE(client->HandleReceivedCommand(picture));
    }
    auto reset = kltest::PartnerCommand(42);
    const std::uint8_t videoFlag = 2;
    reset->AddParam(1, &videoFlag, 1);
    kltest::AddSender(*reset, kPlayerOther);
    EXPECT_TRUE(client->HandleReceivedCommand(reset));
    klmultimedia::InstallVideoFrameSinks(nullptr);

    ASSERT_EQ(creators.made.size(), 1u);
    const auto widget = creators.made.front();
    EXPECT_EQ(widget->added, std::vector<ParticipantIdentifier>{kPlayerOther});
    EXPECT_EQ(widget->frames.size(), 2u);
    EXPECT_EQ(widget->stopped, std::vector<ParticipantIdentifier>{kPlayerOther});
}

}  // namespace
}  // namespace klgui

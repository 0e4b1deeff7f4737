#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "gui/client/video/VideoFrameSinkFactory.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/CKLWidgetVideoMac.h"
#include "gui/widgets/video/KLWidgetVideoViewController.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "session/media/SessionMedia.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kCameraWindowSession = 7730;
const ParticipantIdentifier kCameraWindowOwner(410, kCameraWindowSession);

// An outgoing session with the program's video path: the installed channel
// factory and the program's video widget, whose tiles take the pictures.
class CameraVideoTileTest : public kltest::ClientFixture
{
protected:
    CameraVideoTileTest() : ClientFixture(kCameraWindowSession)
    {
        client->SetPseudoSocket(socket);
        klmultimedia::InstallVideoFrameSinks(
            std::make_shared<klmultimedia::VideoFrameSinkFactory>());
    }
    ~CameraVideoTileTest() override
    {
        klmultimedia::InstallVideoFrameSinks(nullptr);
        // The channels and the manager hold the widget.
        if (const auto channels = client->GetMultiMediaChannels(false))
        {
            channels->RemoveAll();
        }
        CWidgetManager::ReleaseInstance();
    }

    void Receive(const std::shared_ptr<BCommand>& command)
    {
        kltest::AddSender(*command, kCameraWindowOwner);
        EXPECT_TRUE(client->HandleReceivedCommand(command));
    }
    // The partner's tile in the session's video widget; none without.
    std::shared_ptr<KLWidgetVideoRemote> PartnerTile() const
    {
        const auto widget = std::dynamic_pointer_cast<CKLWidgetVideoMac>(
            CWidgetManager::GetInstance()->GetWidget(kWidgetTypeVideo, client));
        const auto box = widget ? std::dynamic_pointer_cast<KLWidgetVideoViewController>(
                                      widget->GetViewController())
                                : nullptr;
        return box ? box->RemoteVideoWithParticipantIdentifier(kCameraWindowOwner) : nullptr;
    }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

// The partner's camera sends colour bars: its init command, two pictures
// and, at its end, the reset of its video channel. The partner's tile in the
// video widget holds the bars as its video layer takes them (4:2:2, each
// bar's samples within the codec's loss of the camera's) until the reset
// marks its video stopped.
TEST_F(CameraVideoTileTest, APartnersCameraShowsInItsTileUntilItsChannelIsReset)
{
    kltest::ColourBarsPicture bars(320, 240);
    std::shared_ptr<klmultimedia::IVideoCodec> camera;
    std::shared_ptr<BCommand> initCommand;
    klmultimedia::IVideoCodec::CreateEncoder(
        camera, initCommand, klmultimedia::IVideoCodec::kCodecTypeTheora, bars.frame->GetFormat());
    ASSERT_TRUE(camera && camera->IsInitialised());
    Receive(initCommand);
    for (std::uint32_t number = 1; number <= 2; ++number)
    {
        const auto packet = camera->Process(bars.frame);
        ASSERT_TRUE(packet);
        auto picture = kltest::PartnerCommand(44);
        picture->AddParam(
            1, klhelper::ByteArrayTuple::Copy(packet->GetBuffer(), packet->GetBufferSize()));
        picture->AddParamUInt(2, number);
        Receive(picture);
    }
    const auto tile = PartnerTile();
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->GetCurrentFrame());
    EXPECT_EQ(tile->GetWidth(), 320);
    EXPECT_EQ(tile->GetHeight(), 240);
    const auto shown = tile->GetCurrentFrame()->CopyVideoFrameBuffer();
    ASSERT_TRUE(shown);
    // Each bar's middle, in the middle row: Y0 U Y1 V against the camera's
    // YV12 samples there (Y plane, then Cr, then Cb).
    const std::uint8_t* y = bars.bytes.data();
    const std::uint8_t* cr = y + 320 * 240;
    const std::uint8_t* cb = cr + 320 * 240 / 4;
    for (int bar = 0; bar < 8; ++bar)
    {
        SCOPED_TRACE("bar " + std::to_string(bar));
        const int column = bar * 40 + 20;
        const std::uint8_t* pixel = shown->GetData() + 120 * shown->GetStride() + column * 2;
        const std::size_t chroma = 60 * 160 + column / 2;
        EXPECT_NEAR(pixel[0], y[120 * 320 + column], 12);
        EXPECT_NEAR(pixel[1], cb[chroma], 12);
        EXPECT_NEAR(pixel[3], cr[chroma], 12);
    }
    EXPECT_FALSE(tile->IsVideoStopped());

    auto reset = kltest::PartnerCommand(42);
    const std::uint8_t videoFlag = 2;
    reset->AddParam(1, &videoFlag, 1);
    Receive(reset);
    EXPECT_TRUE(tile->IsVideoStopped());
}

}  // namespace
}  // namespace klgui

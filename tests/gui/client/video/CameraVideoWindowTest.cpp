#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "gui/client/video/VideoFrameSinkFactory.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/CKLWidgetVideoMac.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/media/SessionMedia.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kCameraWindowSession = 7730;
const ParticipantIdentifier kCameraWindowOwner(410, kCameraWindowSession);

// An outgoing session with the program's video path: the installed channel
// factory and the program's video widget, whose windows live on a loop the
// test runs.
class CameraVideoWindowTest : public kltest::ClientFixture
{
protected:
    CameraVideoWindowTest() : ClientFixture(kCameraWindowSession)
    {
        client->SetPseudoSocket(socket);
        CWidgetManager::SetWidgetCreatorForTests(
            [this](WidgetType type, const std::shared_ptr<IControl>& control, bool collapsed,
                   std::shared_ptr<IKLWidgetView>& view) -> std::shared_ptr<IKLWidget>
            {
                if (type != kWidgetTypeVideo)
                {
                    return nullptr;
                }
                auto widget = std::make_shared<CKLWidgetVideoMac>(control, collapsed, *loop);
                view = widget;
                return widget;
            });
        klmultimedia::InstallVideoFrameSinks(
            std::make_shared<klmultimedia::VideoFrameSinkFactory>());
    }
    ~CameraVideoWindowTest() override
    {
        klmultimedia::InstallVideoFrameSinks(nullptr);
        // The channels and the manager hold the widget; its windows go
        // before their loop.
        if (const auto channels = client->GetMultiMediaChannels(false))
        {
            channels->RemoveAll();
        }
        CWidgetManager::SetWidgetCreatorForTests(nullptr);
        CWidgetManager::ReleaseInstance();
    }

    void Receive(const std::shared_ptr<BCommand>& command)
    {
        kltest::AddSender(*command, kCameraWindowOwner);
        EXPECT_TRUE(client->HandleReceivedCommand(command));
    }
    void RunLoop()
    {
        loop->Post([] {});
        loop->PostDelayed(std::chrono::milliseconds(60), [this] { loop->Stop(); });
        loop->Run();
    }
    static std::string Printed(const std::string& title)
    {
        const auto window = klplatform::HeadlessWindow::Find(title);
        if (!window || !window->IsVisible())
        {
            return "(not shown)";
        }
        testing::internal::CaptureStdout();
        window->Print();
        return testing::internal::GetCapturedStdout();
    }

    const std::unique_ptr<klplatform::MainLoop> loop = klplatform::MainLoop::Create();
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

// The partner's camera sends colour bars: its init command, two pictures
// and, at its end, the reset of its video channel. The partner's window
// shows the bars (read back from its snapshot with Pillow) until the reset.
TEST_F(CameraVideoWindowTest, APartnersCameraShowsInItsWindowUntilItsChannelIsReset)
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
    RunLoop();
    const std::string title = CKLWidgetVideoMac::WindowTitle(kCameraWindowOwner);
    EXPECT_NE(Printed(title).find("  Video: 320x240 drawn 320x240 at 0,0"), std::string::npos)
        << Printed(title);

    const bool pillow = kltest::PythonAvailable() && kltest::RunPython("import PIL");
    if (pillow)
    {
        kltest::TempDir dir;
        const std::string path = dir.File("camera.png");
        ASSERT_TRUE(klplatform::HandleWindowCommandLine("snapshot " + title + " " + path));
        // Each bar's middle, in the middle row: h(igh) or l(ow) per channel.
        const auto read = kltest::RunPython(
            "import sys\n"
            "from PIL import Image\n"
            "image = Image.open(sys.argv[1]).convert('RGB')\n"
            "for bar in range(8):\n"
            "    pixel = image.getpixel((bar * 40 + 20, 120))\n"
            "    print(''.join('h' if c >= 150 else 'l' if c <= 100 else '?' for c in pixel))\n",
            {path});
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, "hhh\nhhl\nlhh\nlhl\nhlh\nhll\nllh\nlll\n");
    }

    auto reset = kltest::PartnerCommand(42);
    const std::uint8_t videoFlag = 2;
    reset->AddParam(1, &videoFlag, 1);
    Receive(reset);
    RunLoop();
    EXPECT_EQ(Printed(title), "(not shown)");
    if (!pillow)
    {
        GTEST_SKIP() << "no python3 with Pillow: the window's picture was not read back";
    }
}

}  // namespace
}  // namespace klgui

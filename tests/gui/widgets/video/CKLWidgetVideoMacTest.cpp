#include "gui/widgets/video/CKLWidgetVideoMac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/video/CVideoFrame.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{

using klhelper::ParticipantIdentifier;
using klmultimedia::CVideoFrame;
using klmultimedia::VideoFormat;
using kltest::ColourBarsPicture;

// A session the widget can be attached to.
class VideoTestSession : public CServerClientBaseGUI
{
public:
    VideoTestSession() : CServerClientBaseGUI(klshared::CreateConnectParam(nullptr, false)) {}
    int GetEndpointSide() const override { return kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

class CKLWidgetVideoMacTest : public ::testing::Test
{
protected:
    ~CKLWidgetVideoMacTest() override
    {
        // Its windows go with it, before the loop their layers draw on.
        widget.reset();
    }

    // Turns of the loop for a while: posted work runs and the layers draw.
    void RunLoop(std::chrono::milliseconds time = std::chrono::milliseconds(60))
    {
        loop->Post([] {});
        loop->PostDelayed(time, [this] { loop->Stop(); });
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
    std::shared_ptr<CKLWidgetVideoMac> widget =
        std::make_shared<CKLWidgetVideoMac>(std::weak_ptr<IControl>(), false, *loop);
    const ParticipantIdentifier presenter{510, 7612u};
    const ParticipantIdentifier viewer{-3, 0xFFFFFFF0u};
};

// A decoder's picture on the decoder's thread, released as soon as the
// call returns: the partner's window shows it, and Pillow reads the bars
// back from its snapshot in their order and colours.
TEST_F(CKLWidgetVideoMacTest, APictureOfColourBarsShowsInThePartnersWindow)
{
    std::thread decoder(
        [this]
        {
            ColourBarsPicture picture(640, 480);
            widget->NewFrame(picture.frame, nullptr, {}, presenter);
            std::fill(picture.bytes.begin(), picture.bytes.end(), 0);
        });
    decoder.join();
    RunLoop();
    const std::string title = CKLWidgetVideoMac::WindowTitle(presenter);
    EXPECT_EQ(title, "Video " + std::to_string(presenter.ToInt64()));
    EXPECT_NE(Printed(title).find("  Video: 640x480 drawn 320x240 at 0,0"), std::string::npos)
        << Printed(title);

    if (!kltest::PythonAvailable() || !kltest::RunPython("import PIL"))
    {
        GTEST_SKIP() << "no python3 with Pillow";
    }
    kltest::TempDir dir;
    const std::string path = dir.File("video.png");
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("snapshot " + title + " " + path));
    // Each bar's middle, in the middle row: h(igh) or l(ow) per channel.
    const auto read = kltest::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "image = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(image.size[0], image.size[1])\n"
        "for bar in range(8):\n"
        "    pixel = image.getpixel((bar * 40 + 20, 120))\n"
        "    print(''.join('h' if c >= 150 else 'l' if c <= 100 else '?' for c in pixel))\n",
        {path});
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "320 240\nhhh\nhhl\nlhh\nlhl\nhlh\nhll\nllh\nlll\n");
}

// Windows follow the participants: one each, made when the video is about
// to arrive, closed when it ends, made again for a new video; the session's
// end closes the rest.
TEST_F(CKLWidgetVideoMacTest, EachParticipantHasAWindowUntilItsVideoEnds)
{
    const std::string presenterTitle = CKLWidgetVideoMac::WindowTitle(presenter);
    const std::string viewerTitle = CKLWidgetVideoMac::WindowTitle(viewer);
    widget->AddVideoOfParticipant(presenter);
    EXPECT_EQ(Printed(presenterTitle), "(not shown)") << "made on the main loop";
    RunLoop();
    EXPECT_NE(Printed(presenterTitle).find("  Video: no frame"), std::string::npos);

    ColourBarsPicture small(160, 120);
    widget->NewFrame(small.frame, nullptr, {}, viewer);
    widget->NewFrame(small.frame, nullptr, {}, presenter);
    RunLoop();
    EXPECT_NE(Printed(viewerTitle).find("  Video: 160x120 drawn 320x240 at 0,0"),
              std::string::npos);
    EXPECT_NE(Printed(presenterTitle).find("  Video: 160x120 drawn 320x240 at 0,0"),
              std::string::npos);

    widget->StopVideoOfParticipant(viewer);
    RunLoop();
    EXPECT_EQ(Printed(viewerTitle), "(not shown)");
    EXPECT_NE(Printed(presenterTitle).find("160x120"), std::string::npos);

    ColourBarsPicture large(640, 480);
    widget->NewFrame(large.frame, nullptr, {}, viewer);
    RunLoop();
    EXPECT_NE(Printed(viewerTitle).find("  Video: 640x480 drawn 320x240 at 0,0"),
              std::string::npos);

    const auto first = std::make_shared<VideoTestSession>();
    const auto second = std::make_shared<VideoTestSession>();
    widget->AddSession(first);
    widget->AddSession(second);
    widget->RemoveSession(second);
    RunLoop();
    EXPECT_NE(Printed(viewerTitle), "(not shown)") << "a session left, another is attached";
    widget->RemoveSession(first);
    RunLoop();
    EXPECT_EQ(Printed(viewerTitle), "(not shown)");
    EXPECT_EQ(Printed(presenterTitle), "(not shown)");
}

// A picture no conversion reaches RGB from opens nothing; the drop is
// logged once per participant.
TEST_F(CKLWidgetVideoMacTest, APictureWithoutAConversionToRgbIsDropped)
{
    kltest::LogFileCapture log;
    ColourBarsPicture bars(64, 48);
    VideoFormat iyuv = bars.frame->GetFormat();
    iyuv.pixelFormat = klmultimedia::KLC_IYUV;
    const auto picture = std::make_shared<CVideoFrame>(
        iyuv, bars.bytes.data(), static_cast<std::uint32_t>(bars.bytes.size()), false);
    widget->NewFrame(picture, nullptr, {}, viewer);
    widget->NewFrame(picture, nullptr, {}, viewer);
    widget->NewFrame(nullptr, nullptr, {}, viewer);
    RunLoop();
    EXPECT_EQ(Printed(CKLWidgetVideoMac::WindowTitle(viewer)), "(not shown)");
    EXPECT_EQ(log.CountContaining("cannot be shown"), 1u) << log.Text();
}

}  // namespace
}  // namespace klgui

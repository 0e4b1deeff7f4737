#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"

#include "gui/widgets/video/VideoFrameSinkToVideoWidget.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "session/connect/CConnectParam.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/widgets/ControlPanelTestSupport.h"
#include "tests/gui/widgets/video/RecordingVideoWidget.h"

namespace
{

using klhelper::ParticipantIdentifier;
using klmultimedia::CVideoFrameSinkToVideoWidget;

constexpr std::uint32_t kSinkSession = 6310;
const ParticipantIdentifier kCameraOwner(300, kSinkSession);

std::shared_ptr<kltest::SideSession> MakeSideSession(int side,
                                                     std::uint32_t sessionID = kSinkSession)
{
    auto param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = sessionID;
    auto session = std::make_shared<kltest::SideSession>(param, side);
    session->SetSelfReference(session);
    return session;
}

// A picture as a decoder would give it, and a codec to name as its maker.
class SinkFixture : public ::testing::Test
{
protected:
    SinkFixture()
    {
        klmultimedia::VideoFormat format;
        format.width = 64;
        format.height = 48;
        format.bitsPerPixel = 12;
        format.pixelFormat = klmultimedia::KLC_YV12;
        format.planeCount = 3;
        frame = std::make_shared<klmultimedia::CVideoFrame>(
            format, pixels.data(), static_cast<std::uint32_t>(pixels.size()), false);
        std::shared_ptr<klhelper::BCommand> initCommand;
        klmultimedia::IVideoCodec::CreateEncoder(
            codec, initCommand, klmultimedia::IVideoCodec::kCodecTypeTheora, format);
    }

    kltest::VideoWidgetCreators creators;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64 * 48 * 3 / 2, 90);
    std::shared_ptr<klmultimedia::CVideoFrame> frame;
    std::shared_ptr<klmultimedia::IVideoCodec> codec;
};

using VideoFrameSinkToVideoWidgetTest = SinkFixture;

// The session's side decides how a missing widget is made: inside the
// control panel of an incoming session, as a client widget of an outgoing
// one, not at all otherwise.
TEST_F(VideoFrameSinkToVideoWidgetTest, OpensTheSessionsWidgetAsItsSideNeedsAndFeedsIt)
{
    struct Case
    {
        int side;
        bool inPanel;
        bool asClientWidget;
    };
    const Case cases[] = {{1, true, false}, {2, false, true}, {3, false, false}};
    std::uint32_t sessionID = kSinkSession;
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.side);
        ++sessionID;
        creators.made.clear();
        creators.panelRequests.clear();
        const auto session = MakeSideSession(each.side, sessionID);
        const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
        sink->OnFrame(frame, codec);  // no session yet: nowhere to go
        sink->SetSession(session);
        EXPECT_EQ(sink->GetSession(), session);

        ASSERT_EQ(creators.made.size(), each.inPanel || each.asClientWidget ? 1u : 0u);
        EXPECT_EQ(creators.panelRequests.size(), each.inPanel ? 1u : 0u);
        if (creators.made.empty())
        {
            continue;
        }
        const auto& widget = creators.made.front();
        EXPECT_EQ(widget->GetWidgetSessionID(), sessionID);
        if (each.inPanel)
        {
            EXPECT_EQ(creators.panelRequests.front().options,
                      (klgui::WidgetOptions{1, 0, 1, 0, -1, 0}));
            EXPECT_EQ(creators.panelRequests.front().session, session);
        }
        else
        {
            EXPECT_EQ(widget->creationFlags, (std::array<bool, 4>{false, true, true, false}));
        }
        EXPECT_EQ(widget->added, std::vector<ParticipantIdentifier>{kCameraOwner});
        EXPECT_EQ(widget->placements, std::vector<int>{26});

        sink->OnFrame(frame, codec);
        ASSERT_EQ(widget->frames.size(), 1u);
        EXPECT_EQ(widget->frames[0].participant, kCameraOwner);
        EXPECT_EQ(widget->frames[0].width, 64u);
        EXPECT_EQ(widget->frames[0].codec, codec);
        EXPECT_EQ(widget->frames[0].session, session);
        sink->OnVideoStopped();
        EXPECT_EQ(widget->stopped, std::vector<ParticipantIdentifier>{kCameraOwner});
    }
}

TEST_F(VideoFrameSinkToVideoWidgetTest, AnExistingWidgetIsUsedAsItIs)
{
    const auto session = MakeSideSession(1);
    const auto existing = std::make_shared<kltest::RecordingVideoWidget>(kSinkSession);
    klgui::CWidgetManagerStandIn::GetInstance()->AddWidget(existing);
    const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(session);
    EXPECT_TRUE(creators.made.empty());
    EXPECT_TRUE(existing->placements.empty());
    sink->OnFrame(frame, codec);
    EXPECT_EQ(existing->frames.size(), 1u);
}

// A session other than the current one is looked at: its widget found or
// made, its hidden control panel shown; the current one again is not.
TEST_F(VideoFrameSinkToVideoWidgetTest, OnlyAnotherSessionIsLookedAt)
{
    const auto panel = std::make_shared<kltest::NotingPanel>();
    panel->CreateView("VideoSinkTestPanel");
    const auto session = MakeSideSession(1);
    session->SetControlPanel(panel);
    ASSERT_TRUE(panel->IsHidden());
    const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(session);
    ASSERT_EQ(creators.made.size(), 1u);
    EXPECT_EQ(creators.panelRequests.at(0).control, panel);
    EXPECT_EQ(panel->GetShowCount(), 1);

    panel->Close();
    sink->SetSession(session);
    sink->SetSession(nullptr);
    EXPECT_EQ(panel->GetShowCount(), 1);
    EXPECT_EQ(sink->GetSession(), session);

    const auto other = MakeSideSession(1, kSinkSession + 100);
    other->SetControlPanel(panel);
    sink->SetSession(other);
    EXPECT_EQ(creators.made.size(), 2u);
    EXPECT_EQ(panel->GetShowCount(), 2);
    EXPECT_EQ(sink->GetSession(), other);
    panel->Destroy();
}

TEST_F(VideoFrameSinkToVideoWidgetTest, FromAnotherThreadTheSessionIsSetOnTheMainThread)
{
    const auto session = MakeSideSession(2);
    const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    // As the channel does with every picture until the main thread ran.
    std::thread other(
        [&]
        {
            for (int picture = 0; picture < 3; ++picture)
            {
                sink->SetSession(session);
            }
        });
    other.join();
    EXPECT_FALSE(sink->GetSession()) << "not before the main thread ran";
    EXPECT_TRUE(creators.made.empty());
    EXPECT_EQ(main.loop->Posted(), 1);
    main.RunWith([&] { main.loop->Stop(0); });
    SetMainThreadCall(nullptr);
    EXPECT_EQ(sink->GetSession(), session);
    EXPECT_EQ(creators.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

// Nobody else keeps the widget: the sinks that show in it do, until the
// last of them goes.
TEST_F(VideoFrameSinkToVideoWidgetTest, TheWidgetLivesWhileASinkShowsInIt)
{
    creators.keep = false;
    const auto session = MakeSideSession(1);
    auto first = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    auto second = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    first->SetSession(session);
    second->SetSession(session);
    ASSERT_EQ(creators.seen.size(), 1u);
    first->OnFrame(frame, codec);
    first.reset();
    second->OnFrame(frame, codec);
    const std::weak_ptr<kltest::RecordingVideoWidget> widget = creators.seen.front();
    ASSERT_FALSE(widget.expired());
    EXPECT_EQ(widget.lock()->frames.size(), 2u);
    second.reset();
    EXPECT_TRUE(widget.expired());
}

// A channel, and with it its sink, ends on the session's thread; the
// widget's windows belong to the main thread, and so does its end.
TEST_F(VideoFrameSinkToVideoWidgetTest, ASinkEndingOnAnotherThreadLetsGoOfItsWidgetOnTheMainThread)
{
    creators.keep = false;
    const auto session = MakeSideSession(1);
    auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(session);
    ASSERT_EQ(creators.seen.size(), 1u);
    const std::weak_ptr<kltest::RecordingVideoWidget> widget = creators.seen.front();
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    std::thread([&] { sink.reset(); }).join();
    EXPECT_FALSE(widget.expired()) << "not before the main thread ran";
    main.RunWith([&] { main.loop->Stop(0); });
    SetMainThreadCall(nullptr);
    EXPECT_TRUE(widget.expired());
}

TEST_F(VideoFrameSinkToVideoWidgetTest, AClosedSessionEndsTheDelivery)
{
    auto session = MakeSideSession(2);
    const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(session);
    ASSERT_EQ(creators.made.size(), 1u);
    session.reset();
    EXPECT_FALSE(sink->GetSession());
    sink->OnFrame(frame, codec);
    sink->OnVideoStopped();
    EXPECT_TRUE(creators.made.front()->frames.empty());
    EXPECT_TRUE(creators.made.front()->stopped.empty());
}

}  // namespace

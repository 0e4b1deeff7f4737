#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/VideoFrameSinkToVideoWidget.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "session/connect/CConnectParam.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/widgets/video/RecordingVideoWidget.h"
#include "tests/support/gui/ControlPanelTestSupport.h"
#include "tests/support/media/Yv12Format.h"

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
        klmultimedia::VideoFormat format = kltest::Yv12Format(64, 48);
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
    const int sides[] = {klgui::kSessionKindIncoming, klgui::kSessionKindOutgoing, 3};
    std::uint32_t sessionID = kSinkSession;
    for (const int side : sides)
    {
        SCOPED_TRACE(side);
        ++sessionID;
        klgui::CWidgetManager::ReleaseInstance();
        creators.made.clear();
        const auto session = MakeSideSession(side, sessionID);
        const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
        sink->OnFrame(frame, codec);  // no session yet: nowhere to go
        sink->SetSession(session);
        EXPECT_EQ(sink->GetSession(), session);

        const bool made = side != 3;
        ASSERT_EQ(creators.made.size(), made ? 1u : 0u);
        if (!made)
        {
            continue;
        }
        const auto& widget = creators.made.front();
        EXPECT_TRUE(widget->IsSessionAttached(session));
        EXPECT_EQ(widget->GetSessionKind(), side);
        EXPECT_EQ(klgui::CWidgetManager::GetInstance()->GetWidget(klgui::kWidgetTypeVideo, session),
                  widget);
        EXPECT_EQ(widget->added, std::vector<ParticipantIdentifier>{kCameraOwner});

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

// A widget that shows was asked to: a collapsed one expands and flashes.
TEST_F(VideoFrameSinkToVideoWidgetTest, ANewWidgetIsExpandedAndFlashed)
{
    creators.startCollapsed = true;
    const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(MakeSideSession(klgui::kSessionKindOutgoing));
    ASSERT_EQ(creators.made.size(), 1u);
    EXPECT_FALSE(creators.made.front()->IsCollapsed());
    EXPECT_EQ(creators.made.front()->Count("FlashTitle(5)"), 1);
}

TEST_F(VideoFrameSinkToVideoWidgetTest, AnExistingWidgetIsUsedAsItIs)
{
    const auto session = MakeSideSession(klgui::kSessionKindIncoming);
    const auto existing = klgui::CWidgetManager::GetInstance()->CreateWidget(
        klgui::kWidgetTypeVideo, nullptr, session, false, false, false, false, -1, false);
    ASSERT_EQ(creators.made.size(), 1u);
    creators.made.front()->Clear();
    const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(session);
    EXPECT_EQ(creators.made.size(), 1u);
    // It only hears that the participant's stream begins.
    EXPECT_EQ(creators.made.front()->added, std::vector<ParticipantIdentifier>{kCameraOwner});
    sink->OnFrame(frame, codec);
    EXPECT_EQ(creators.made.front()->frames.size(), 1u);
}

// A session other than the current one is looked at: its widget found (the
// incoming side's one widget, now also attached to it), its hidden control
// panel shown; the current one again is not.
TEST_F(VideoFrameSinkToVideoWidgetTest, OnlyAnotherSessionIsLookedAt)
{
    const auto panel = std::make_shared<kltest::NotingPanel>();
    panel->CreateView("VideoSinkTestPanel");
    const auto session = MakeSideSession(klgui::kSessionKindIncoming);
    session->SetControlPanel(panel);
    ASSERT_TRUE(panel->IsHidden());
    const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(session);
    ASSERT_EQ(creators.made.size(), 1u);
    EXPECT_EQ(creators.controls.at(0), panel);
    EXPECT_EQ(panel->GetShowCount(), 1);

    panel->Close();
    sink->SetSession(session);
    sink->SetSession(nullptr);
    EXPECT_EQ(panel->GetShowCount(), 1);
    EXPECT_EQ(sink->GetSession(), session);

    const auto other = MakeSideSession(klgui::kSessionKindIncoming, kSinkSession + 100);
    other->SetControlPanel(panel);
    sink->SetSession(other);
    EXPECT_EQ(creators.made.size(), 1u);
    EXPECT_TRUE(creators.made.front()->IsSessionAttached(other));
    EXPECT_EQ(panel->GetShowCount(), 2);
    EXPECT_EQ(sink->GetSession(), other);
    panel->Destroy();
}

TEST_F(VideoFrameSinkToVideoWidgetTest, FromAnotherThreadTheSessionIsSetOnTheMainThread)
{
    const auto session = MakeSideSession(klgui::kSessionKindOutgoing);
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

// When the manager drops the session's widget, the sinks that show in it
// keep it until the last of them goes.
TEST_F(VideoFrameSinkToVideoWidgetTest, TheWidgetLivesWhileASinkShowsInIt)
{
    creators.keep = false;
    const auto session = MakeSideSession(klgui::kSessionKindIncoming);
    auto first = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    auto second = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    first->SetSession(session);
    second->SetSession(session);
    ASSERT_EQ(creators.seen.size(), 1u);
    const std::weak_ptr<kltest::RecordingVideoWidget> widget = creators.seen.front();
    klgui::CWidgetManager::GetInstance()->RemoveSessionFromWidgets(klgui::kAllWidgetTypes, session);
    first->OnFrame(frame, codec);
    first.reset();
    ASSERT_FALSE(widget.expired());
    EXPECT_EQ(widget.lock()->frames.size(), 0u) << "the session has no widget any more";
    second.reset();
    EXPECT_TRUE(widget.expired());
}

// A channel, and with it its sink, ends on the session's thread; the
// widget's windows belong to the main thread, and so does its end.
TEST_F(VideoFrameSinkToVideoWidgetTest, ASinkEndingOnAnotherThreadLetsGoOfItsWidgetOnTheMainThread)
{
    creators.keep = false;
    const auto session = MakeSideSession(klgui::kSessionKindIncoming);
    auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
    sink->SetSession(session);
    ASSERT_EQ(creators.seen.size(), 1u);
    const std::weak_ptr<kltest::RecordingVideoWidget> widget = creators.seen.front();
    klgui::CWidgetManager::GetInstance()->RemoveSessionFromWidgets(klgui::kAllWidgetTypes, session);
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    std::thread([&] { sink.reset(); }).join();
    EXPECT_FALSE(widget.expired()) << "not before the main thread ran";
    main.RunWith([&] { main.loop->Stop(0); });
    SetMainThreadCall(nullptr);
    EXPECT_TRUE(widget.expired());
}

// A decoder's picture over the fixture's pixels, with or without the
// key-frame mark.
std::shared_ptr<klmultimedia::CVideoFrame> DecodedPicture(const klmultimedia::CVideoFrame& like,
                                                          std::vector<std::uint8_t>& pixels,
                                                          bool keyFrame)
{
    const std::uint32_t ySize = like.GetWidth() * like.GetHeight();
    return std::make_shared<klmultimedia::CVideoFrame>(
        like.GetFormat(), pixels.data(), ySize, static_cast<std::int32_t>(like.GetWidth()),
        pixels.data() + ySize, pixels.data() + ySize * 5 / 4, ySize / 4, like.GetWidth() / 2,
        keyFrame);
}

// The widget shows a participant from a key frame on. A key frame decoded
// before the session reached the sink (set on the main thread, late on a
// loaded machine) is not lost: the next picture handed over carries the
// mark, once; the stream's end forgets it, and so does a decoder made anew,
// whose pictures are grey until a key frame of its own.
TEST_F(VideoFrameSinkToVideoWidgetTest, AKeyFrameThatFoundNoWidgetMarksTheFirstPictureHandedOver)
{
    struct Case
    {
        const char* name;
        std::vector<bool> beforeSession;  // key-frame marks of the pictures then
        bool stoppedBetween;
        bool newDecoderAfter;             // the sender's new parameters
        std::vector<bool> expectedMarks;  // of the three delta pictures after
    };
    const Case cases[] = {
        {"key frame missed", {true, false}, false, false, {true, false, false}},
        {"only deltas missed", {false, false}, false, false, {false, false, false}},
        {"nothing missed", {}, false, false, {false, false, false}},
        {"the stream ended since", {true}, true, false, {false, false, false}},
        {"a decoder made anew since", {true}, false, true, {false, false, false}},
    };
    std::shared_ptr<klmultimedia::IVideoCodec> newDecoder;
    std::shared_ptr<klhelper::BCommand> initCommand;
    klmultimedia::IVideoCodec::CreateEncoder(
        newDecoder, initCommand, klmultimedia::IVideoCodec::kCodecTypeTheora, frame->GetFormat());
    ASSERT_TRUE(newDecoder);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        klgui::CWidgetManager::ReleaseInstance();
        creators.made.clear();
        const auto sink = std::make_shared<CVideoFrameSinkToVideoWidget>(kCameraOwner);
        for (const bool key : c.beforeSession)
        {
            sink->OnFrame(DecodedPicture(*frame, pixels, key), codec);
        }
        if (c.stoppedBetween)
        {
            sink->OnVideoStopped();
        }
        const auto session = MakeSideSession(klgui::kSessionKindOutgoing);
        sink->SetSession(session);
        ASSERT_EQ(creators.made.size(), 1u);
        const auto& widget = creators.made.front();
        for (int picture = 0; picture < 3; ++picture)
        {
            sink->OnFrame(DecodedPicture(*frame, pixels, false),
                          c.newDecoderAfter ? newDecoder : codec);
        }
        std::vector<bool> marks;
        for (const auto& shown : widget->frames)
        {
            EXPECT_EQ(shown.width, 64u);
            marks.push_back(shown.keyFrame);
        }
        ASSERT_EQ(marks, c.expectedMarks);
        EXPECT_EQ(widget->PassKeyFrameGate(kCameraOwner, marks.front()), c.expectedMarks.front());
    }
}

TEST_F(VideoFrameSinkToVideoWidgetTest, AClosedSessionEndsTheDelivery)
{
    auto session = MakeSideSession(klgui::kSessionKindOutgoing);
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

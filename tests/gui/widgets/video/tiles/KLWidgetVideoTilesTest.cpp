/*
 * Checks the video tiles one by one: how a tile's flags and picture size drive the metrics, texts
 * and placeholders around it, and how captured camera pictures become frames. Tile models come
 * from static Create functions and are handed to a view controller with SetRepresentedObject; the
 * tests then change the model and read the controller again. The account picture loader is static
 * state shared by the tiles, so the test that installs one takes it out again. Small helper
 * classes record what reaches them, such as pointer crossings, picture requests and camera frames.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/tiles/KLWidgetVideoAccountPictureData.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoCameraPreview.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoInviteViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalControlsViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoPendingViewController.h"
#include "media/video/CVideoFrame.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/video/CameraTestPattern.h"

namespace video_tiles_test
{
using klgui::KLVideoSize;
using klgui::KLWidgetVideoAccountPictureData;
using klgui::KLWidgetVideoBase;
using klgui::KLWidgetVideoLocalControlsViewController;
using klgui::MessageBoxContent;

// A tile of a fixed picture size.
class SizedVideoTile : public KLWidgetVideoBase
{
public:
    static std::shared_ptr<SizedVideoTile> Create(int width, int height)
    {
        // The private constructor is out of reach for make_shared, so the tile is made with new.
        // Start is a separate step after construction because a virtual call from the base
        // constructor would not yet reach the overrides below.
        std::shared_ptr<SizedVideoTile> tile(new SizedVideoTile(width, height));
        tile->Start();
        return tile;
    }
    // Matches the invite controller that the size test gives this tile to.
    Kind GetKind() const override { return Kind::Invite; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }

private:
    SizedVideoTile(int width, int height)
        : KLWidgetVideoBase({}, klhelper::InvalidParticipantIdentifier, true),
          m_width(width),
          m_height(height)
    {
    }
    int m_width;
    int m_height;
};

// The size around a picture is the picture plus a fixed border, and the ratio applies to the
// picture alone. The border therefore has to be taken off before scaling and added again
// afterwards; scaling the outer size would distort the picture.
TEST(VideoTileSizeTest, ATileKeepsItsPictureInTheModelsAspectRatio)
{
    const auto tile = SizedVideoTile::Create(640, 480);
    tile->SetDetailsShown(true);
    tile->SetMiniaturized(false);
    const auto controller = klgui::KLWidgetVideoInviteViewController::Create();
    controller->SetRepresentedObject(tile);
    // Large with details the border is 4 across and 27 down: 640 + 4 = 644 and 480 + 27 = 507.
    EXPECT_EQ(controller->MaximumVideoSize(), (KLVideoSize{644, 507}));
    struct Case
    {
        KLVideoSize available;
        KLVideoSize expected;
    };
    // One case for each limit: the available height, the available width, and the picture's own
    // size, beyond which a tile does not grow.
    const Case cases[] = {
        // The height limits: (200 − 27) × 4/3 + 4.
        {{1000, 200}, {234.666672f, 200}},
        // The width limits: (100 − 4) × 3/4 + 27.
        {{100, 400}, {100, 99}},
        // Beyond the maximum size.
        {{5000, 5000}, {644, 507}},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.available.width) + "x" +
                     std::to_string(entry.available.height));
        const KLVideoSize size = controller->ConstrainSizeToAspectRatio(entry.available);
        // 173 × 4/3 has no exact float value, so the sizes are compared with the tolerance of
        // EXPECT_FLOAT_EQ.
        EXPECT_FLOAT_EQ(size.width, entry.expected.width);
        EXPECT_FLOAT_EQ(size.height, entry.expected.height);
    }
    // Small with details: the narrower metrics.
    tile->SetMiniaturized(true);
    EXPECT_EQ(controller->HorizontalInset(), 3);
    // The room below stays at the 27 of the large tile; the horizontal inset is what shrinks.
    EXPECT_EQ(controller->VideoSpacing(), 27);
    EXPECT_EQ(controller->VideoControlsInset(), 3);
    EXPECT_EQ(controller->PlaceholderHeight(), 128);
    // Docked (no details): no inset and no room for the name.
    tile->SetDetailsShown(false);
    // The tile is still miniaturized, so the change comes from the details flag alone. The
    // controller was not given the tile again: its metrics follow the tile's current flags.
    EXPECT_EQ(controller->HorizontalInset(), 0);
    EXPECT_EQ(controller->VideoSpacing(), 0);
}

TEST(VideoTileModelTest, ARemoteTileWithoutFramesIsStoppedWithRatioOne)
{
    const auto remote =
        klgui::KLWidgetVideoRemote::Create({}, klhelper::ParticipantIdentifier(5, 1), nullptr);
    EXPECT_TRUE(remote->IsVideoStopped());
    EXPECT_EQ(remote->GetWidth(), 0);
    EXPECT_EQ(remote->GetHeight(), 0);
    // Two different answers for a missing size: the tile without frames reports 1, while the
    // static helper turns 0 × 0 into the default ratio instead of dividing by zero.
    EXPECT_FLOAT_EQ(remote->GetAspectRatio(), 1.0f);
    EXPECT_FLOAT_EQ(KLWidgetVideoBase::AspectRatioOf(0, 0), KLWidgetVideoBase::kDefaultAspectRatio);
}

// Observers are told about changes of value, not about calls of a setter. Five setter calls below
// lead to two notifications: the repeated values are silent, and the last change comes after the
// observer has left.
TEST(VideoTileModelTest, ObserversHearEachRealChangeOnce)
{
    const auto tile = SizedVideoTile::Create(4, 3);
    std::vector<klgui::KLWidgetVideoProperty> heard;
    // The observer writes into a local vector by reference, so it must not be called once this
    // test has returned.
    const auto id = tile->Observe([&heard](klgui::KLWidgetVideoProperty property)
                                  { heard.push_back(property); });
    tile->SetFullscreen(true);
    tile->SetFullscreen(true);
    tile->SetName(L"Anna");
    tile->SetName(L"Anna");
    tile->StopObserving(id);
    // This does change the value, from true to false, so the silence can only come from
    // StopObserving.
    tile->SetFullscreen(false);
    // Comparing whole vectors checks the order and the number of notifications as well as their
    // kind.
    EXPECT_EQ(heard,
              (std::vector<klgui::KLWidgetVideoProperty>{klgui::KLWidgetVideoProperty::Fullscreen,
                                                         klgui::KLWidgetVideoProperty::Name}));
}

// The account pictures asked for, answered by the test.
struct RecordedPictureLoads
{
    struct Load
    {
        unsigned account;
        int size;
        // The callback through which a loader would deliver the picture.
        std::function<void(const MessageBoxContent::AccountPicture&)> shown;
    };
    std::vector<Load> loads;
};

// A tile asks for its picture at the size it is shown in, 128 while small and 256 while large, and
// asks again when that changes. Answers carry the size they were requested for, so one that
// arrives after a switch can be told apart and dropped.
TEST(VideoTileModelTest, ThePictureFollowsTheTilesSizeAndIgnoresTheOtherSize)
{
    auto recorded = std::make_shared<RecordedPictureLoads>();
    // The loader has to be in place before the tile is created, because creation alone already
    // sends the first request. The lambda shares ownership of the recorder, which thus lives as
    // long as the loader is installed.
    KLWidgetVideoBase::SetPictureLoad(
        [recorded](unsigned account, const std::string&, int size, bool,
                   std::function<void(const MessageBoxContent::AccountPicture&)> shown)
        {
            recorded->loads.push_back({account, size, std::move(shown)});
            return std::make_shared<int>(0);
        });
    const auto pending = klgui::KLWidgetVideoPending::Create(
        {}, L"Anna", {7}, 3, KLWidgetVideoAccountPictureData{42, std::string("https://p")});
    // Fatal on failure, because the next lines index into the vector.
    ASSERT_EQ(recorded->loads.size(), 1u);
    EXPECT_EQ(recorded->loads[0].account, 42u);
    EXPECT_EQ(recorded->loads[0].size, 128);
    // Until a picture arrives the tile shows a placeholder that matches its size.
    EXPECT_EQ(pending->GetParticipantImage().placeholder, KLWidgetVideoBase::kPendingPictureSmall);

    // Enlarging the tile sends a second request and swaps the placeholder at once, before any
    // answer.
    pending->SetMiniaturized(false);
    ASSERT_EQ(recorded->loads.size(), 2u);
    EXPECT_EQ(recorded->loads[1].size, 256);
    EXPECT_EQ(pending->GetParticipantImage().placeholder, KLWidgetVideoBase::kPendingPictureBig);

    auto pixels = std::make_shared<klplatform::PicturePixels>();
    pixels->width = 1;
    pixels->height = 1;
    // One opaque green pixel, matching the width and height of 1.
    pixels->argb = {0xff00ff00};
    // A late answer for the small picture is not taken.
    pending->DidLoadAccountPicture(128, {"Anna", "", pixels});
    EXPECT_FALSE(pending->GetParticipantImage().pixels);
    pending->DidLoadAccountPicture(256, {"Anna", "", pixels});
    // Compares pointers: the tile hands out the very pixels it was given.
    EXPECT_EQ(pending->GetParticipantImage().pixels, pixels);
    // A placeholder from the loader becomes the tile's own placeholder.
    pending->DidLoadAccountPicture(256, {"Anna", "account_placeholder", nullptr});
    EXPECT_EQ(pending->GetParticipantImage().placeholder, KLWidgetVideoBase::kPendingPictureBig);
    // The loader outlives the test unless it is removed, and later tiles would go on recording
    // into it.
    KLWidgetVideoBase::SetPictureLoad(nullptr);

    // Without an account the placeholder by size.
    const auto anonymous = klgui::KLWidgetVideoPending::Create({}, L"Bo", {8}, 4, std::nullopt);
    EXPECT_EQ(anonymous->GetParticipantImage().placeholder,
              KLWidgetVideoBase::kPendingPictureSmall);
}

// The comparison is stricter than plain equality: data without an address are not even equal to
// themselves, so it cannot serve where a value must equal its own copy.
TEST(VideoTileModelTest, PictureDataAreEqualOnlyWithTheSameAccountAndAddress)
{
    struct Case
    {
        KLWidgetVideoAccountPictureData first;
        KLWidgetVideoAccountPictureData second;
        bool equal;
    };
    const Case cases[] = {
        {{1, std::string("a")}, {1, std::string("a")}, true},
        {{1, std::string("a")}, {2, std::string("a")}, false},
        {{1, std::string("a")}, {1, std::string("b")}, false},
        // Without an address nothing says they load the same picture.
        {{1, std::nullopt}, {1, std::nullopt}, false},
        {{1, std::string("a")}, {1, std::nullopt}, false},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.first.accountId) + " " +
                     entry.first.baseURL.value_or("-") + " / " +
                     std::to_string(entry.second.accountId) + " " +
                     entry.second.baseURL.value_or("-"));
        EXPECT_EQ(entry.first.IsEqualToAccountPictureData(entry.second), entry.equal);
    }
}

TEST(VideoTileModelTest, TheCallingTextIsBigOnlyWhileLargeWithDetails)
{
    const auto pending = klgui::KLWidgetVideoPending::Create({}, L"Anna", {7}, 3, std::nullopt);
    const auto controller = klgui::KLWidgetVideoPendingViewController::Create();
    controller->SetRepresentedObject(pending);
    // A new pending tile starts miniaturized, so the small text applies first.
    EXPECT_FALSE(controller->IsLargeTextShown());
    pending->SetMiniaturized(false);
    pending->SetDetailsShown(true);
    // Both conditions are needed: not miniaturized, and details shown. Dropping the details below
    // is enough to bring the small text back.
    EXPECT_TRUE(controller->IsLargeTextShown());
    EXPECT_FALSE(controller->GetContent()->GetBigCallingTextField()->IsHidden());
    EXPECT_TRUE(controller->GetContent()->GetSmallCallingTextField()->IsHidden());
    pending->SetDetailsShown(false);
    EXPECT_FALSE(controller->IsLargeTextShown());
    EXPECT_TRUE(controller->GetContent()->GetBigCallingTextField()->IsHidden());
    // Without details no room is kept for text, so the content may be no taller than the
    // placeholder.
    EXPECT_EQ(controller->MaximumContentHeight(), controller->PlaceholderHeight());
}

TEST(VideoLocalControlsTest, TheControlsHideOnlyWhileEverythingShownIsOn)
{
    struct Case
    {
        bool docked;
        int video;
        int speaker;
        int microphone;
        bool canHide;
    };
    // Docked, the video button alone decides: {1, 0, 0} may hide although speaker and microphone
    // are off. Undocked, all three must be 1. The state −1, unavailable, counts as not on.
    const Case cases[] = {
        {false, 1, 1, 0, false}, {false, 1, 1, 1, true},   {true, 1, 0, 0, true},
        {true, 0, 1, 1, false},  {false, -1, 1, 1, false},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.docked) + " " + std::to_string(entry.video) + " " +
                     std::to_string(entry.speaker) + " " + std::to_string(entry.microphone));
        KLWidgetVideoLocalControlsViewController controls(entry.docked);
        controls.SetVideoButtonState(entry.video);
        controls.SetSpeakerButtonState(entry.speaker);
        controls.SetMicrophoneButtonState(entry.microphone);
        EXPECT_EQ(controls.CanHide(), entry.canHide);
    }
}

// A button's state is −1 for unavailable, 0 for off and 1 for on. PicturesFor answers false for
// any state it has no pictures for, and the setters then keep the previous picture.
TEST(VideoLocalControlsTest, EachStateHasItsPicturesAndUnavailableOneForBoth)
{
    using Button = KLWidgetVideoLocalControlsViewController::Button;
    klplatform::PictureStates pictures;
    ASSERT_TRUE(
        KLWidgetVideoLocalControlsViewController::PicturesFor(Button::Speaker, -1, pictures));
    EXPECT_EQ(pictures.normal, "widget_video_controls_speaker_unavailable");
    // An unavailable button does not react to the pointer, hence the same picture for both.
    EXPECT_EQ(pictures.mouseOver, pictures.normal);
    ASSERT_TRUE(
        KLWidgetVideoLocalControlsViewController::PicturesFor(Button::Microphone, 0, pictures));
    EXPECT_EQ(pictures.normal, "widget_video_controls_microphone_off");
    EXPECT_EQ(pictures.mouseOver, "widget_video_controls_microphone_off_mouseover");
    ASSERT_TRUE(KLWidgetVideoLocalControlsViewController::PicturesFor(Button::Video, 1, pictures));
    EXPECT_EQ(pictures.normal, "widget_video_controls_video_on");
    EXPECT_FALSE(KLWidgetVideoLocalControlsViewController::PicturesFor(Button::Video, 2, pictures));

    KLWidgetVideoLocalControlsViewController controls(true);
    controls.SetSpeakerButtonState(1);
    // The unknown state 7 must leave the picture of state 1 in place.
    controls.SetSpeakerButtonState(7);
    EXPECT_EQ(controls.GetButton(Button::Speaker)->GetPictures().normal,
              "widget_video_controls_speaker_on");
}

// A tile controller that notes the pointer's crossings of its tile.
class HoverProbeTile : public klgui::KLWidgetVideoBaseViewController
{
public:
    std::string StateText() const override { return "probe"; }
    // The overrides record without calling the base class, so the base reaction to the pointer
    // stays out of this test.
    void MouseEntered() override { crossings.push_back("entered"); }
    void MouseExited() override { crossings.push_back("exited"); }
    std::vector<std::string> crossings;
};

// The pointer crossing a tile's root view tells its controller (the own
// tile shows and hides its controls so); a tile without a visible area
// hears nothing.
TEST(VideoTileHoverTest, ThePointerCrossingATileTellsItsController)
{
    for (const bool visible : {true, false})
    {
        SCOPED_TRACE(visible);
        const auto tile = std::make_shared<HoverProbeTile>();
        tile->SetRepresentedObject(
            klgui::KLWidgetVideoRemote::Create({}, klhelper::ParticipantIdentifier(5, 1), nullptr));
        const auto window = klplatform::HeadlessWindow::Create("Tiles");
        window->SetFrame({0, 0, 400, 300});
        const auto root = tile->GetView();
        window->GetContentView()->AddSubview(root);
        // The visible tile covers x from 10 to 210 and y from 10 to 160. The first two pointer
        // positions lie inside it and the third outside; an area of zero size contains none of
        // them.
        root->SetFrame({10, 10, visible ? 200.0 : 0.0, visible ? 150.0 : 0.0});
        const auto content = window->GetContentView();
        content->MovePointer({50, 50});
        // A move within the tile is not another crossing, so "entered" is expected once.
        content->MovePointer({60, 60});
        content->MovePointer({350, 250});
        EXPECT_EQ(tile->crossings, visible ? (std::vector<std::string>{"entered", "exited"})
                                           : std::vector<std::string>{});
        // Takes the model away from the controller before both go out of scope.
        tile->SetRepresentedObject(nullptr);
    }
}

// A processor that counts what reaches it.
class CountingFrameProcessor : public klmultimedia::ICameraFrameProcessing
{
public:
    void UpdateVideoFormat(const klmultimedia::CameraImageBuffer&) override { ++formats; }
    void ProcessVideoFrame(const klmultimedia::CameraImageBuffer&) override { ++frames; }
    int formats = 0;
    int frames = 0;
};

// The preview's copy of a captured picture shows what the camera drew, in
// each layout the capture delivers: the stand-in pattern's frame counter
// reads back from it; a layout it cannot read gives no copy. The pictures
// still reach the frame processor.
TEST(VideoCameraPreviewTest, TheCopyShowsTheCapturedPictureInEachLayout)
{
    using Pattern = klplatform::CameraTestPattern;
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    for (const std::uint32_t layout :
         {klplatform::kCameraPixelFormatYuvs, klplatform::kCameraPixelFormat2vuy,
          klplatform::kCameraPixelFormatBgra})
    {
        SCOPED_TRACE(layout);
        // Rows are packed without padding, so the row length is width times bytes per pixel.
        const std::size_t rowBytes =
            static_cast<std::size_t>(kWidth * Pattern::BytesPerPixel(layout));
        std::vector<std::uint8_t> pixels(rowBytes * kHeight);
        ASSERT_TRUE(Pattern::Render(1234, layout, kWidth, kHeight, pixels.data(), rowBytes));
        klmultimedia::CameraImageBuffer buffer;
        buffer.pixelFormat = layout;
        buffer.width = kWidth;
        buffer.height = kHeight;
        buffer.bytesPerRow = rowBytes;
        // The buffer borrows this memory without owning it; the vector has to outlive every use of
        // the buffer.
        buffer.baseAddress = pixels.data();

        const auto processor = std::make_shared<CountingFrameProcessor>();
        // Declared before the preview, and so destroyed after it, because the callback holds a
        // reference to it.
        std::vector<std::shared_ptr<klgui::KLVideoFrame>> shown;
        const auto preview = klgui::KLWidgetVideoCameraPreview::Create(
            processor, [&shown](std::shared_ptr<klgui::KLVideoFrame> picture)
            { shown.push_back(std::move(picture)); });
        preview->UpdateVideoFormat(buffer);
        preview->ProcessVideoFrame(buffer);
        EXPECT_EQ(processor->formats, 1);
        EXPECT_EQ(processor->frames, 1);
        // The picture has to be there as soon as ProcessVideoFrame returns; nothing here waits for
        // it.
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(shown[0] && shown[0]->GetFrame());

        // ReadCounter works on packed RGB rows, so the frame is converted to 24 bits per pixel
        // first.
        klmultimedia::CVideoFrame rgb(klmultimedia::KLC_RGB_24, 1);
        ASSERT_TRUE(rgb.ConvertFrom(*shown[0]->GetFrame()));
        // The converted picture's first row is its top one, whichever way
        // its rows lie in memory.
        std::vector<std::uint8_t> topDown;
        for (int row = 0; row < kHeight; ++row)
        {
            // The stride is signed and may be negative when the rows lie bottom up. The offset is
            // therefore computed as ptrdiff_t; unsigned arithmetic would wrap. Copying 320 × 3 =
            // 960 bytes per row drops any padding.
            const std::uint8_t* first = rgb.GetBuffer() + std::ptrdiff_t{row} * rgb.GetStride();
            topDown.insert(topDown.end(), first, first + kWidth * 3);
        }
        // An optional is compared, so an unreadable counter fails just like a wrong number.
        EXPECT_EQ(Pattern::ReadCounter(topDown.data(), kWidth, kHeight,
                                       static_cast<std::size_t>(kWidth) * 3),
                  std::optional<std::uint32_t>(1234));
    }
    // Everything but the layout is valid: 16 pixels of 2 bytes give rows of 32 bytes, and 16 rows
    // fill the 512 byte vector. The null result can then only be due to the layout.
    klmultimedia::CameraImageBuffer unknown;
    std::vector<std::uint8_t> pixels(16 * 16 * 2);
    unknown.pixelFormat = 0x47504A4D;  // a JPEG picture
    unknown.width = 16;
    unknown.height = 16;
    unknown.bytesPerRow = 32;
    unknown.baseAddress = pixels.data();
    klgui::ConvertedFramePool targets(klmultimedia::KLC_YV12, 1);
    EXPECT_EQ(klgui::KLWidgetVideoCameraPreview::CopyPicture(unknown, targets), nullptr);
}

}  // namespace video_tiles_test

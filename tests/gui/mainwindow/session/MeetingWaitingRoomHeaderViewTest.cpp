#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/session/MeetingWaitingRoomHeaderView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{
namespace
{

using Branding = MeetingWaitingRoomHeaderView::Branding;

// A waiting-room window 600 x 400 whose header fills its top 126 points.
class WaitingRoomHeaderTest : public ::testing::Test
{
protected:
    ~WaitingRoomHeaderTest() override { MeetingWaitingRoomHeaderView::SetBrandingSource(nullptr); }

    std::shared_ptr<MeetingWaitingRoomHeaderView> Header(const Branding& branding)
    {
        MeetingWaitingRoomHeaderView::SetBrandingSource([branding] { return branding; });
        window->SetFrame({100, 100, 600, 400});
        auto header = std::make_shared<MeetingWaitingRoomHeaderView>(
            klplatform::WindowFrame{0, 274, 600, 126});
        header->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMinYMargin);
        header->Build();
        window->GetContentView()->AddSubview(header);
        header->AwakeFromNib();
        return header;
    }

    const std::shared_ptr<klplatform::HeadlessWindow> window =
        klplatform::HeadlessWindow::Create("Waiting Room");
};

Branding CustomLogo(double width, double height)
{
    Branding branding;
    branding.hasCustomProperties = true;
    branding.isStandardLogo = false;
    branding.logo = {"custom_logo", width, height};
    branding.backgroundColor = Color{"", 0x20, 0x40, 0x80, 255};
    return branding;
}

TEST_F(WaitingRoomHeaderTest, TheHeightFollowsTheLogoBetweenFiftyAndOneHundredTwentySixPoints)
{
    struct Case
    {
        const char* name;
        Branding branding;
        double headerHeight;
        klplatform::ImageRef logo;
        double logoY;
        std::string background;
    };
    Branding standardKept = CustomLogo(300, 40);
    standardKept.isStandardLogo = true;
    const Case cases[] = {
        {"standard logo",
         Branding{},
         126,
         {"waitingroom_logo", 580, 126},
         0,
         "waitingroom_logo_stretch"},
        {"200 points high",
         CustomLogo(400, 200),
         126,
         {"custom_logo", 252, 126},
         0,
         "color #204080"},
        {"40 points high", CustomLogo(300, 40), 50, {"custom_logo", 300, 40}, 5, "color #204080"},
        {"module keeps the standard logo",
         standardKept,
         126,
         {"waitingroom_logo", 580, 126},
         0,
         "waitingroom_logo_stretch"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto header = Header(c.branding);
        const auto frame = header->GetFrame();
        EXPECT_EQ(frame.height, c.headerHeight);
        // The top edge stays where it was laid out; the window follows.
        EXPECT_EQ(frame.y + frame.height, 400 - (126 - c.headerHeight));
        EXPECT_EQ(window->GetFrame().height, 400 - (126 - c.headerHeight));
        EXPECT_EQ(header->GetLogo(), c.logo);
        EXPECT_EQ(header->GetBackground().name, c.background);
        const auto drawn = header->DrawRect();
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].destination, (klplatform::WindowFrame{0, 0, 600, c.headerHeight}));
        EXPECT_EQ(drawn[1].destination.y, c.logoY);
        header->RemoveFromSuperview();
    }
}

TEST_F(WaitingRoomHeaderTest, AWiderWindowShiftsACustomLogoAndUncutsTheStandardOne)
{
    struct Case
    {
        const char* name;
        Branding branding;
        double widthGained;
        double logoX;
        double cut;
    };
    const Case cases[] = {
        {"custom, as laid out", CustomLogo(300, 100), 0, 0, 0},
        {"custom, 100 wider", CustomLogo(300, 100), 100, 50, 0},
        {"standard, as laid out", Branding{}, 0, 0, 290},
        {"standard, 100 wider", Branding{}, 100, 0, 240},
        {"standard, 700 wider", Branding{}, 700, 60, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto header = Header(c.branding);
        auto frame = header->GetFrame();
        frame.width += c.widthGained;
        header->SetFrame(frame);
        const auto logo = header->DrawRect().back();
        EXPECT_EQ(logo.destination.x, c.logoX);
        EXPECT_EQ(logo.source.x, c.cut);
        EXPECT_EQ(logo.destination.width, header->GetLogo().width - c.cut);
        header->RemoveFromSuperview();
    }
}

// The desktop draws the pictures as image views where DrawRect puts them:
// the cut part of the standard logo lies left of the header, and a module's
// background colour leaves the background picture out.
TEST_F(WaitingRoomHeaderTest, TheImageViewsSitWhereThePicturesAreDrawn)
{
    struct Case
    {
        const char* name;
        Branding branding;
        double widthGained;
        bool backgroundShown;
        klplatform::WindowFrame logo;
    };
    const Case cases[] = {
        {"standard, as laid out", Branding{}, 0, true, {-290, 0, 580, 126}},
        {"standard, 700 wider", Branding{}, 700, true, {60, 0, 580, 126}},
        {"custom, 100 wider", CustomLogo(300, 100), 100, false, {50, 0, 300, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto header = Header(c.branding);
        auto frame = header->GetFrame();
        frame.width += c.widthGained;
        header->SetFrame(frame);
        const auto logo = header->GetLogoView();
        const auto background = header->GetBackgroundView();
        ASSERT_TRUE(logo && background);
        EXPECT_EQ(logo->GetFrame(), c.logo);
        EXPECT_EQ(logo->GetPicture(), header->GetLogo().name);
        EXPECT_EQ(!background->IsHidden(), c.backgroundShown);
        if (c.backgroundShown)
        {
            EXPECT_EQ(background->GetFrame(),
                      (klplatform::WindowFrame{0, 0, frame.width, frame.height}));
            EXPECT_EQ(background->GetPicture(), "waitingroom_logo_stretch");
        }
        klplatform::ViewDescription described;
        logo->Describe(described);
        EXPECT_EQ(described.kind, klplatform::ViewKind::Image);
        header->RemoveFromSuperview();
    }
}

TEST_F(WaitingRoomHeaderTest, TheHeaderPrintsWhatItDraws)
{
    const auto header = Header(CustomLogo(300, 40));
    testing::internal::CaptureStdout();
    window->Print();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("  Header: background color #204080 600x50, logo custom_logo 300x40 at "
                           "0,5 cut 0\n"),
              std::string::npos)
        << printed;
    // The picture views are unnamed: the header's line is its only one.
    EXPECT_EQ(printed.find("waitingroom_logo"), std::string::npos) << printed;
}

}  // namespace
}  // namespace klgui

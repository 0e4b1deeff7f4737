#include "gui/mainwindow/session/ClientViewBaseController.h"

#include <gtest/gtest.h>

#include <memory>

namespace klgui
{
namespace
{

class ScreenSource : public ClientViewSource
{
public:
    std::shared_ptr<klplatform::HeadlessView> GetClientView() const override { return view; }
    std::shared_ptr<klplatform::HeadlessView> view =
        std::make_shared<klplatform::HeadlessView>("Remote screen");
};

TEST(ClientViewBaseControllerTest, TheScreenViewFillsTheScrollViewWithBothScrollers)
{
    const auto source = std::make_shared<ScreenSource>();
    ClientViewBaseController controller(source, "ClientView");
    auto scroll = std::make_shared<ScrollView>();
    scroll->SetFrame({0, 0, 800, 600});
    controller.SetScrollView(scroll);
    controller.AwakeFromNib();
    EXPECT_EQ(scroll->GetDocumentView(), source->view);
    EXPECT_EQ(source->view->GetFrame(), (klplatform::WindowFrame{0, 0, 800, 600}));
    EXPECT_TRUE(scroll->HasHorizontalScroller());
    EXPECT_TRUE(scroll->HasVerticalScroller());
    EXPECT_TRUE(scroll->AutohidesScrollers());
    EXPECT_TRUE(scroll->UsesLegacyScrollers());
    EXPECT_EQ(controller.GetNibName(), "ClientView");

    // The session window reset its mediator: a later load finds no screen.
    controller.ResetMediator();
    EXPECT_FALSE(controller.GetMediator());
    auto empty = std::make_shared<ScrollView>();
    controller.SetScrollView(empty);
    controller.AwakeFromNib();
    EXPECT_FALSE(empty->GetDocumentView());
    EXPECT_FALSE(empty->HasHorizontalScroller());
}

}  // namespace
}  // namespace klgui

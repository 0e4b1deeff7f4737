#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gui/widgets/MissingWidgets.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/chat/KLWidgetChatViewController.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListViewController.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardViewController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace widget_type_boxes_test
{

using klgui::KLWidgetMediator;
using klgui::WidgetBaseViewController;

template <typename Controller>
std::shared_ptr<WidgetBaseViewController> Make(bool expanded)
{
    return std::make_shared<Controller>(std::weak_ptr<KLWidgetMediator>(), false, expanded);
}

TEST(WidgetTypeBoxesTest, EachTypesBoxShowsOneLineMarkedUnavailableWithItsReason)
{
    struct Case
    {
        klgui::WidgetType type;
        std::function<std::shared_ptr<WidgetBaseViewController>(bool)> make;
        const char* viewName;
        const char* line;
    };
    const Case cases[] = {
        {klgui::kWidgetTypeWhiteboard, Make<klgui::KLWidgetWhiteboardViewController>,
         "KLWidgetWhiteboardView", "Whiteboard"},
        // The audio conference's box shows the conference, the file share's
        // lists its files, the participant list its rows, the video box its
        // tiles (their own tests).
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.viewName);
        const auto box = c.make(true);
        EXPECT_EQ(box->GetViewName(), c.viewName);
        const auto lines = box->GetWidgetWindow()->GetContentView()->GetSubviews();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]->GetName(), "Header");
        EXPECT_EQ(lines[1]->GetName(), c.line);
        EXPECT_EQ(lines[1]->GetUnavailableReason(), klgui::MissingWidgetReason(c.type));
        EXPECT_FALSE(lines[1]->IsEnabled());
        // A small box with a header; without a mediator its title is empty.
        const CSize size = box->GetMinimumWidgetSize();
        EXPECT_GT(size.cy, WidgetBaseViewController::kHeaderHeight);
        EXPECT_LE(size.cy, 300);
        EXPECT_EQ(box->GetWidgetWindow()->GetTitle(), "");

        // Collapsed from the start, the box prints its header alone.
        const auto collapsed = c.make(false);
        EXPECT_EQ(collapsed->GetWidgetWindow()->GetLabel("Header"), " (collapsed)");
        EXPECT_FALSE(
            collapsed->GetWidgetWindow()->GetContentView()->GetSubviews()[1]->IsShownInTree());
    }
}

}  // namespace widget_type_boxes_test

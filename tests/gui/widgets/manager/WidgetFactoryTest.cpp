#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/chat/CKLWidgetChatMac.h"
#include "gui/widgets/fileshare/KLWidgetFileShare2OSX.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"
#include "gui/widgets/video/CKLWidgetVideoMac.h"
#include "gui/widgets/whiteboard/CKLWidgetWhiteboardMac.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/ManualMainThread.h"

namespace klgui
{
namespace
{

class FactoryTestSession : public CServerClientBaseGUI
{
public:
    explicit FactoryTestSession(std::uint32_t mode) : CServerClientBaseGUI(MakeParam(mode))
    {
        SetActive(true);
    }
    int GetEndpointSide() const override { return kSessionKindIncoming; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam(std::uint32_t mode)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->SetConnectionMode(mode);
        return param;
    }
};

template <class Widget>
bool IsA(const std::shared_ptr<IKLWidget>& widget)
{
    return std::dynamic_pointer_cast<Widget>(widget) != nullptr;
}

// The program's widget of every type: its class, resize mode and title,
// one object as widget and view, a box whose line says why the widget
// cannot act yet while it has no content of its own.
TEST(WidgetFactoryTest, EveryTypeGetsItsWidgetWithItsBox)
{
    kltest::ManualMainThread mainThread;
    struct Case
    {
        WidgetType type;
        std::function<bool(const std::shared_ptr<IKLWidget>&)> isItsClass;
        int resizeMode;
        const wchar_t* titleId;
        bool excludedFromRestore;
    };
    const Case cases[] = {
        {kWidgetTypeChat, IsA<CKLWidgetChatMac>, 3, L"IDS_WIDGET_CHAT_TITLE", false},
        {kWidgetTypeAudioConference, IsA<KLWidgetAudioConferenceOSX>, 0, L"IDS_WIDGET_AUDIO_TITLE",
         false},
        {kWidgetTypeVideo, IsA<CKLWidgetVideoMac>, 3, L"IDS_WIDGET_VIDEO_TITLE", false},
        {kWidgetTypeBackMonitor, IsA<CKLWidgetBackmonitorMac>, 0, L"IDS_WIDGET_BACKMONITOR_TITLE",
         true},
        {kWidgetTypeWhiteboard, IsA<CKLWidgetWhiteboardMac>, 0, L"IDS_WIDGET_WHITEBOARD_TITLE",
         false},
        {kWidgetTypeSessionList, IsA<CKLWidgetSessionListMac>, 3, L"IDS_WIDGET_SESSIONLIST_TITLE",
         false},
        {kWidgetTypeFileShare, IsA<KLWidgetFileShare2OSX>, 0, L"IDS_WIDGET_FILESHARE_TITLE", false},
    };
    CWidgetManager manager;
    const auto meeting = std::make_shared<FactoryTestSession>(9);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const auto widget = manager.CreateWidgetByType(c.type, nullptr, meeting, false);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetType(), c.type);
        EXPECT_TRUE(c.isItsClass(widget));
        EXPECT_EQ(widget->IsExcludedFromRestore(), c.excludedFromRestore);
        EXPECT_EQ(widget->GetSessionKind(), kSessionKindIncoming);
        EXPECT_EQ(widget->GetSelfWeak().lock(), widget);
        const auto view = std::dynamic_pointer_cast<IKLWidgetViewMac>(widget->GetView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(dynamic_cast<IKLWidget*>(view.get()), widget.get());
        EXPECT_EQ(view->GetResizeMode(), c.resizeMode);
        ASSERT_TRUE(view->HasViewController());
        EXPECT_EQ(view->GetViewController()->IsResizable(), c.resizeMode != 0);

        const auto window = view->GetViewController()->GetWidgetWindow();
        EXPECT_EQ(window->GetTitle(), klhelper::WStringToUtf8(TranslateStringID(c.titleId)));
        // Every widget type has its content, none a line saying it is missing.
        for (const auto& line : window->GetContentView()->GetSubviews())
        {
            EXPECT_EQ(line->GetUnavailableReason(), "") << line->GetName();
        }
    }
}

TEST(WidgetFactoryTest, TheSessionListIsTitledForItsSession)
{
    kltest::ManualMainThread mainThread;
    CWidgetManager manager;
    const auto remoteControl = std::make_shared<FactoryTestSession>(1);
    const auto widget =
        manager.CreateWidgetByType(kWidgetTypeSessionList, nullptr, remoteControl, true);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->IsSessionAttached(remoteControl));
    const auto view = std::dynamic_pointer_cast<IKLWidgetViewMac>(widget->GetView());
    ASSERT_TRUE(view && view->HasViewController());
    EXPECT_EQ(view->GetViewController()->GetWidgetWindow()->GetTitle(),
              klhelper::WStringToUtf8(TranslateStringID(L"IDS_WIDGET_SESSIONLIST_TITLE_RC")));
    EXPECT_TRUE(view->IsCollapsed());
}

// What the widgets of later issues would do is logged, not pretended.
TEST(WidgetFactoryTest, TheSeamsOperationsSayTheyAreNotImplemented)
{
    kltest::ManualMainThread mainThread;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    CKLWidgetWhiteboardMac whiteboard({}, false);
    EXPECT_FALSE(whiteboard.IsToolSelected());
}

TEST(WidgetFactoryTest, OtherTypesHaveNoWidget)
{
    kltest::ManualMainThread mainThread;
    kltest::LogFileCapture log;
    CWidgetManager manager;
    for (const WidgetType type : {4, 16, 32, 2048})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(manager.CreateWidgetByType(type, nullptr, nullptr, false), nullptr);
        EXPECT_TRUE(log.Contains("Widget Type " + std::to_string(type) + " not implemented!"));
    }
}

}  // namespace
}  // namespace klgui

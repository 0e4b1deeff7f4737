#pragma once

// A widget that is its own view (as every widget of the program is), with
// a mediator that makes the chat box and notes when it goes, and a control
// panel whose hiding and showing reach the box, on a main loop that the test
// runs on its own thread.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetViewMac.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/base/WidgetCommonViewController.h"
#include "gui/widgets/control/CControlMac.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace widget_view_fixture
{

// Where the mediator and its box went: the thread that released them.
struct Releases
{
    std::atomic<bool> mediatorGone{false};
    std::thread::id mediatorThread;
};

class NotedMediator : public klgui::KLWidgetMediator
{
public:
    // A plain box of 240 x 120 whose content is one line of text.
    class TestWidgetBox : public klgui::WidgetBaseViewController
    {
    public:
        TestWidgetBox(std::weak_ptr<klgui::KLWidgetMediator> mediator, bool resizable,
                      bool expanded)
            : WidgetBaseViewController("TestWidgetView", std::move(mediator), resizable, expanded,
                                       CSize(240, 120))
        {
        }

    protected:
        void BuildContent(klplatform::HeadlessWindow& window) override
        {
            window.GetContentView()->AddSubview(
                std::make_shared<klplatform::TextView>("Content", "Drawn by the widget"));
        }
    };

    NotedMediator(std::weak_ptr<klgui::IKLWidgetViewMac> view, std::shared_ptr<Releases> releases)
        : KLWidgetMediator(std::move(view)), m_releases(std::move(releases))
    {
    }
    ~NotedMediator() override
    {
        m_releases->mediatorThread = std::this_thread::get_id();
        m_releases->mediatorGone = true;
    }
    std::wstring GetTitle() const override { return L"Test widget"; }

protected:
    std::shared_ptr<klgui::WidgetBaseViewController> MakeViewController(bool resizable,
                                                                        bool expanded) override
    {
        return std::make_shared<TestWidgetBox>(weak_from_this(), resizable, expanded);
    }

private:
    const std::shared_ptr<Releases> m_releases;
};

// Notes what the view's hooks heard.
class NotedWidget : public klgui::IKLWidgetViewMac,
                    public klgui::IKLWidget,
                    public std::enable_shared_from_this<NotedWidget>
{
public:
    NotedWidget(std::weak_ptr<klgui::IControl> control, bool collapsed,
                std::shared_ptr<Releases> releases)
        : IKLWidgetViewMac(std::move(control), 3, collapsed), m_releases(std::move(releases))
    {
    }

    // What the factory does: the widget is its own view.
    static std::shared_ptr<NotedWidget> Make(std::weak_ptr<klgui::IControl> control, bool collapsed,
                                             std::shared_ptr<Releases> releases)
    {
        auto widget =
            std::make_shared<NotedWidget>(std::move(control), collapsed, std::move(releases));
        widget->SetSelf(widget);
        widget->SetView(widget);
        widget->CreateView();
        return widget;
    }

    klgui::WidgetType GetType() const override { return klgui::kWidgetTypeChat; }
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>& view) override { SetViewSelf(view); }
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override { return GetViewSelf().lock(); }
    void CreateMediator(bool resizable, bool collapsed) override
    {
        auto mediator = std::make_shared<NotedMediator>(weak_from_this(), m_releases);
        SetMediator(mediator);
        mediator->CreateViewController(resizable, !collapsed);
    }
    void InitContent() override
    {
        ++contentBuilds;
        IKLWidgetViewMac::InitContent();
    }
    void OnExpansionUnchanged(bool collapsed) override { unchanged.push_back(collapsed); }
    std::vector<klgui::WidgetMenuEntry> GetMenuItems() const override { return menuItems; }
    void OnWidgetMenuItem(std::uint32_t identifier) override { chosen.push_back(identifier); }

    int contentBuilds = 0;
    std::vector<bool> unchanged;
    std::vector<klgui::WidgetMenuEntry> menuItems;
    std::vector<std::uint32_t> chosen;

private:
    const std::shared_ptr<Releases> m_releases;
};

// A panel whose hiding and showing of a view reach its box, as the panel's
// window controller does.
class BoxPanel : public klgui::CControlMac
{
public:
    std::wstring GetName() const override { return L"Test panel"; }
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return nullptr; }
    bool HasSession(std::uint32_t) const override { return false; }
    void CloseSessions(bool) override {}
    std::shared_ptr<klgui::IKLWidget> GetOrCreateWidget(int, bool, bool, bool) override
    {
        return nullptr;
    }
    void SetConnectionMode(std::uint32_t mode) override { StoreConnectionMode(mode); }
    void OnInstanceRequested() override {}
    std::vector<klgui::ControlMenuItem> GetMenuItems() const override { return {}; }
    void HideWidgetView(const std::shared_ptr<klgui::IKLWidgetView>& view) override
    {
        SetBoxHidden(view, true);
    }
    void UnhideWidgetView(const std::shared_ptr<klgui::IKLWidgetView>& view) override
    {
        SetBoxHidden(view, false);
    }
    void RemoveExpiredWidgetViews() override { ++prunes; }

    int prunes = 0;

private:
    static void SetBoxHidden(const std::shared_ptr<klgui::IKLWidgetView>& view, bool hidden)
    {
        const auto mac = std::dynamic_pointer_cast<klgui::IKLWidgetViewMac>(view);
        if (const auto controller = mac ? mac->GetViewController() : nullptr)
        {
            controller->SetHidden(hidden);
        }
    }
};

class WidgetViewFixture : public ::testing::Test
{
protected:
    WidgetViewFixture() { SetMainThreadCall(main.call); }
    ~WidgetViewFixture() override { SetMainThreadCall(nullptr); }

    std::shared_ptr<NotedWidget> MakeWidget(bool collapsed)
    {
        auto widget = NotedWidget::Make(panel, collapsed, releases);
        widget->GetViewController()->GetCommonViewController().SetTimerSource(timers);
        return widget;
    }

    // Runs the work the main loop has queued so far.
    void RunQueued()
    {
        main.loop->Post([this] { main.loop->Stop(0); });
        main.loop->Run();
    }

    kltest::MainThreadTestLoop main;
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<Releases> releases = std::make_shared<Releases>();
    std::shared_ptr<BoxPanel> panel = std::make_shared<BoxPanel>();
};

}  // namespace widget_view_fixture

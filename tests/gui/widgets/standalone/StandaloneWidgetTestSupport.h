#pragma once

// A widget's real box for the standalone window's tests: a mediator that
// makes a plain box of 200 × 120 points titled "Chat", the recording
// widget with such a mediator, and a recorder of the meeting's blacklist.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/system/CSize.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "tests/support/gui/RecordingWidget.h"

namespace kltest
{

class BoxMediator : public klgui::KLWidgetMediator
{
public:
    static constexpr int kContentWidth = 200;
    static constexpr int kContentHeight = 120;

    using KLWidgetMediator::KLWidgetMediator;
    std::wstring GetTitle() const override { return L"Chat"; }

protected:
    std::shared_ptr<klgui::WidgetBaseViewController> MakeViewController(bool resizable,
                                                                        bool expanded) override
    {
        return std::make_shared<klgui::WidgetBaseViewController>(
            "TestBox", weak_from_this(), resizable, expanded, CSize(kContentWidth, kContentHeight));
    }
};

// A box without a widget behind it, expanded.
inline std::shared_ptr<BoxMediator> MakeBoxMediator()
{
    auto mediator = std::make_shared<BoxMediator>(std::weak_ptr<klgui::IKLWidgetViewMac>());
    mediator->CreateViewController(true, true);
    return mediator;
}

// A recording widget whose view makes a real box.
class BoxWidget : public RecordingWidget
{
public:
    using RecordingWidget::RecordingWidget;

    static std::shared_ptr<BoxWidget> Make(klgui::WidgetType type)
    {
        auto widget = std::make_shared<BoxWidget>(type, std::weak_ptr<klgui::IControl>(), false);
        widget->SetSelf(widget);
        widget->SetView(widget);
        widget->CreateView();
        // The recording view makes no mediator itself.
        widget->CreateMediator(true, false);
        return widget;
    }

    void CreateMediator(bool resizable, bool collapsed) override
    {
        const auto self = std::dynamic_pointer_cast<klgui::IKLWidgetViewMac>(GetViewSelf().lock());
        auto mediator = std::make_shared<BoxMediator>(self);
        mediator->CreateViewController(resizable, !collapsed);
        SetMediator(mediator);
    }
};

// Records what the widgets' mediators add to and remove from the meeting's
// blacklist while it is installed (the panel serves a meeting).
class BlacklistRecorder
{
public:
    BlacklistRecorder()
    {
        auto blacklist = std::make_shared<klgui::WidgetWindowBlacklist>();
        blacklist->add = [this](std::int64_t number) { added.push_back(number); };
        blacklist->remove = [this](std::int64_t number) { removed.push_back(number); };
        blacklist->isMeetingPanel = [] { return true; };
        klgui::KLWidgetMediator::SetWindowBlacklist(blacklist);
    }
    ~BlacklistRecorder() { klgui::KLWidgetMediator::SetWindowBlacklist(nullptr); }
    BlacklistRecorder(const BlacklistRecorder&) = delete;
    BlacklistRecorder& operator=(const BlacklistRecorder&) = delete;

    std::vector<std::int64_t> added;
    std::vector<std::int64_t> removed;
};

}  // namespace kltest

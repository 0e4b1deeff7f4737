#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetViewMac.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetMainThread.h"

namespace klgui
{

// What every side-panel widget of this program shares: one object that is
// both the widget (`Widget`, an IKLWidget or one of its seams) and its view
// (the view side first), whose view is the object itself and whose
// mediator is `Mediator`. A widget kind that has no content yet stops here
// and says which of its operations it cannot do (LogNotImplemented).
//
// Threads: as IKLWidget and IKLWidgetViewMac; the mediator is made on the
// main thread (CreateView).
template <class Widget, class Mediator>
class MacWidget : public IKLWidgetViewMac, public Widget
{
public:
    MacWidget(WidgetType type, std::weak_ptr<IControl> control, int resizeMode, bool collapsed)
        : IKLWidgetViewMac(std::move(control), resizeMode, collapsed), m_type(type)
    {
    }

    WidgetType GetType() const override { return m_type; }
    void SetView(const std::weak_ptr<IKLWidgetView>& view) override { SetViewSelf(view); }
    std::shared_ptr<IKLWidgetView> GetView() const override { return GetViewSelf().lock(); }

    void CreateMediator(bool resizable, bool collapsed) override
    {
        // The view pointer the factory set is this object.
        const auto self = std::static_pointer_cast<IKLWidgetViewMac>(GetViewSelf().lock());
        if (!self)
        {
            return;
        }
        auto mediator = std::make_shared<Mediator>(self);
        mediator->CreateViewController(resizable, !collapsed);
        SetMediator(std::move(mediator));
    }

protected:
    // Runs `work` on the main thread with the widget held until it ran: at
    // once on the main thread and where there is no dispatcher, never once
    // the widget is gone. `Self` is the widget's own class.
    template <class Self>
    void PostToMain(std::function<void(Self&)> work) const
    {
        // The factory's view pointer is this object.
        const auto self = std::static_pointer_cast<Self>(
            std::static_pointer_cast<IKLWidgetViewMac>(GetViewSelf().lock()));
        if (!self)
        {
            return;
        }
        RunOrPostOnWidgetMainThread([self, work = std::move(work)] { work(*self); });
    }

    // An operation of a widget that this program cannot do yet.
    void LogNotImplemented(const char* className, const char* operation) const
    {
        klhelper::Log(klhelper::LogFormat(L"%1%::%2%() not implemented") % className % operation,
                      klhelper::LogLevelWarning);
    }

private:
    const WidgetType m_type;
};

// The mediator of a widget kind: its view controller and its title (the
// text of `titleId`, or the title the widget's view was given).
template <class ViewController>
class MacWidgetMediator : public KLWidgetMediator
{
public:
    MacWidgetMediator(std::weak_ptr<IKLWidgetViewMac> widgetView, const wchar_t* titleId)
        : KLWidgetMediator(std::move(widgetView)), m_titleId(titleId)
    {
    }

    std::wstring GetTitle() const override
    {
        if (const auto view = GetWidgetView())
        {
            std::wstring title = view->GetTitle();
            if (!title.empty())
            {
                return title;
            }
        }
        return TranslateStringID(m_titleId);
    }

protected:
    std::shared_ptr<WidgetBaseViewController> MakeViewController(bool resizable,
                                                                 bool expanded) override
    {
        return std::make_shared<ViewController>(weak_from_this(), resizable, expanded);
    }

private:
    const wchar_t* const m_titleId;
};

}  // namespace klgui

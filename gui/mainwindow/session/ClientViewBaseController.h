#pragma once

#include <memory>
#include <string>

#include "gui/mainwindow/controls/KLViewCrossfader.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

// What the session's window mediator gives the views of a session window:
// the view that shows the partner's screen (or a played-back recording).
class ClientViewSource
{
public:
    virtual ~ClientViewSource() = default;
    virtual std::shared_ptr<klplatform::HeadlessView> GetClientView() const = 0;
};

// The base of the view controllers that show a remote screen or a recording
// inside a scroll view: once loaded, the screen's view fills the scroll view
// as its document, with both scrollers, always visible beside the clip and
// hidden while the document fits. The mediator is held weakly and forgotten
// when the session window resets its own. Main thread.
class ClientViewBaseController
{
public:
    ClientViewBaseController(std::weak_ptr<ClientViewSource> mediator, std::string nibName);
    virtual ~ClientViewBaseController() = default;

    void ResetMediator() { m_mediator.reset(); }
    std::shared_ptr<ClientViewSource> GetMediator() const { return m_mediator.lock(); }
    const std::string& GetNibName() const { return m_nibName; }

    // The controller's scroll view, as its interface file lays it out.
    const std::shared_ptr<ScrollView>& GetScrollView() const { return m_scrollView; }
    void SetScrollView(std::shared_ptr<ScrollView> scrollView)
    {
        m_scrollView = std::move(scrollView);
    }

    // Puts the mediator's screen view into the scroll view; nothing without
    // a mediator, a screen view or a scroll view.
    virtual void AwakeFromNib();

private:
    std::weak_ptr<ClientViewSource> m_mediator;
    const std::string m_nibName;
    std::shared_ptr<ScrollView> m_scrollView;
};

}  // namespace klgui

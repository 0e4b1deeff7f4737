#include "gui/mainwindow/dialogs/HostedWebViewController.h"

#include "app/dispatch/MainThreadCall.h"
#include "gui/mainwindow/controls/ViewLayout.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/WebPageView.h"

namespace klgui
{

HostedWebViewController::HostedWebViewController()
    : klui::KLViewController(std::make_shared<klplatform::HeadlessView>("HostedWebView")),
      m_webView(klplatform::CreateWebView(klplatform::WebViewUse::Hosted, MainThreadPoster())),
      m_buttonView(std::make_shared<klplatform::HeadlessView>("HostedBrowserTabButtons"))
{
    m_webView->SetResourceLoadDelegate(this);
    m_webView->SetFrameLoadDelegate(this);
}

HostedWebViewController::~HostedWebViewController()
{
    m_webView->SetResourceLoadDelegate(nullptr);
    m_webView->SetFrameLoadDelegate(nullptr);
    m_popover = nullptr;
}

void HostedWebViewController::AwakeFromNib()
{
    klui::KLViewController::AwakeFromNib();
    OrganizeButtonBar(*m_buttonView);
    if (m_loaded)
    {
        return;
    }
    // The page loads once; a later target address does not reload it.
    m_loaded = true;
    klplatform::WebRequest request;
    request.url = m_targetURL;
    m_webView->LoadMainFrame(request);
}

void HostedWebViewController::SetWebViewContentSize(double width, double height)
{
    m_contentWidth = width;
    m_contentHeight = height;
}

void HostedWebViewController::SetButtonContent(int index, const HostedTabButtonContent& content)
{
    if (index >= 0 && index < 4)
    {
        m_buttonContents[index] = content;
    }
}

const HostedTabButtonContent& HostedWebViewController::GetButtonContent(int index) const
{
    static const HostedTabButtonContent kNone;
    return index >= 0 && index < 4 ? m_buttonContents[index] : kNone;
}

void HostedWebViewController::SetTitleObserver(std::function<void(const std::string&)> observer)
{
    m_titleObserver = std::move(observer);
    if (m_titleObserver)
    {
        m_titleObserver(GetTitle());
    }
}

void HostedWebViewController::WillSendRequest(klplatform::WebRequest& request,
                                              const klplatform::WebResponse*)
{
    if (m_willLoad)
    {
        m_willLoad(request.url, std::string());
    }
}

void HostedWebViewController::DidReceiveTitle(const std::string& title, bool mainFrame)
{
    if (!mainFrame)
    {
        return;
    }
    SetTitle(title);
    if (m_titleObserver)
    {
        m_titleObserver(title);
    }
}

void HostedWebViewController::DidFinishLoad(const std::string& url)
{
    if (m_willLoad)
    {
        m_willLoad(url, std::string());
    }
    if (m_didLoad)
    {
        m_didLoad(url, std::string());
    }
}

void HostedWebViewController::DidFailLoad(const std::string&)
{
    if (m_error)
    {
        m_error();
    }
}

HostedWebWindowController::HostedWebWindowController()
    : KLWindowController("HostedWebWindow"),
      m_webViewController(std::make_shared<HostedWebViewController>())
{
}

HostedWebWindowController::~HostedWebWindowController()
{
    m_webViewController->SetTitleObserver(nullptr);
    m_webViewController->GetWebView()->SetChangeHandler(nullptr);
}

void HostedWebWindowController::LoadWindow()
{
    if (m_loaded)
    {
        return;
    }
    m_loaded = true;
    const std::weak_ptr<klplatform::HeadlessWindow> window = GetWindow();
    m_webViewController->SetTitleObserver(
        [window](const std::string& title)
        {
            if (const auto shown = window.lock())
            {
                shown->SetTitle(title);
            }
        });
    // The page's address and load state, as selectable lines of text.
    const auto makeText = [](const char* name)
    {
        auto text =
            std::make_shared<klplatform::TextView>(name, "", klplatform::TextStyle::Caption);
        text->SetSelectable(true);
        text->SetWraps(true);
        return text;
    };
    auto pageView = makeText("Page");
    auto stateView = makeText("State");
    const std::weak_ptr<klplatform::WebView> view = m_webViewController->GetWebView();
    m_webViewController->GetWebView()->SetChangeHandler(
        [pageText = std::weak_ptr<klplatform::TextView>(pageView),
         stateText = std::weak_ptr<klplatform::TextView>(stateView), view]
        {
            const auto page = view.lock();
            const auto address = pageText.lock();
            const auto state = stateText.lock();
            if (page && address && state)
            {
                address->SetText(page->GetMainFrameURL());
                state->SetText(page->GetStateText());
            }
        });
    AwakeFromNib();
    const auto& shown = GetWindow();
    shown->SetFrame({0, 0, m_webViewController->GetWebViewContentWidth(),
                     m_webViewController->GetWebViewContentHeight()});
    shown->Center();
    const auto stack = AddDialogStack(*shown, 4, 12);
    stack->AddArranged(pageView, klplatform::ViewAlignment::Fill);
    stack->AddArranged(stateView, klplatform::ViewAlignment::Fill);
    // The page itself takes the rest of the content size.
    stack->AddArranged(std::make_shared<klplatform::WebPageView>(m_webViewController->GetWebView()),
                       klplatform::ViewAlignment::Fill);
    m_webViewController->AwakeFromNib();
}

void HostedWebWindowController::ShowWindow()
{
    LoadWindow();
    KLWindowController::ShowWindow();
}

void HostedWebWindowController::WindowWillClose()
{
    if (const auto& callback = m_webViewController->GetWindowDidCloseCallback())
    {
        callback();
    }
}

}  // namespace klgui

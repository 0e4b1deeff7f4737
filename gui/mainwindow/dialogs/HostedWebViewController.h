#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ui/KLViewController.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "platform/application/webview/WebView.h"

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

// What one tab button of a hosted page's button bar shows.
struct HostedTabButtonContent
{
    std::string title;
    std::string imageName;
    bool state = false;
};

// One page of the product's web services shown in a view of the program:
// it loads the target address into its web view when its view is loaded,
// carries up to four tab buttons above the page, takes the main frame's
// title as its own and reports the loading, a failed load and the closing
// of its hosting window through callbacks. A session window's comment page
// derives from it and shows it in a popover. Main thread.
class HostedWebViewController : public klui::KLViewController,
                                public klplatform::WebViewResourceLoadDelegate,
                                public klplatform::WebViewFrameLoadDelegate
{
public:
    // The second argument is always empty.
    using LoadCallback = std::function<void(const std::string& url, const std::string&)>;
    using Callback = std::function<void()>;

    static constexpr const char* kDefaultTabIdentifier = "HostedBrowserTabButtons";

    HostedWebViewController();
    ~HostedWebViewController() override;

    // Lays out the button bar and loads the target address, once.
    void AwakeFromNib() override;

    const std::shared_ptr<klplatform::WebView>& GetWebView() const { return m_webView; }
    const std::shared_ptr<klplatform::HeadlessView>& GetButtonView() const { return m_buttonView; }
    // The popover a subclass shows the view in (not owned).
    void SetPopover(klplatform::HeadlessWindow* popover) { m_popover = popover; }
    klplatform::HeadlessWindow* GetPopover() const { return m_popover; }

    void SetTargetURL(std::string url) { m_targetURL = std::move(url); }
    const std::string& GetTargetURL() const { return m_targetURL; }
    void SetWebViewContentSize(double width, double height);
    double GetWebViewContentWidth() const { return m_contentWidth; }
    double GetWebViewContentHeight() const { return m_contentHeight; }
    void SetSelectedTabIdentifier(std::string identifier)
    {
        m_selectedTabIdentifier = std::move(identifier);
    }
    const std::string& GetSelectedTabIdentifier() const { return m_selectedTabIdentifier; }
    // Buttons 0 to 3.
    void SetButtonContent(int index, const HostedTabButtonContent& content);
    const HostedTabButtonContent& GetButtonContent(int index) const;

    void SetWillLoadCallback(LoadCallback callback) { m_willLoad = std::move(callback); }
    void SetDidLoadCallback(LoadCallback callback) { m_didLoad = std::move(callback); }
    void SetErrorCallback(Callback callback) { m_error = std::move(callback); }
    void SetWindowDidCloseCallback(Callback callback) { m_windowDidClose = std::move(callback); }
    const Callback& GetWindowDidCloseCallback() const { return m_windowDidClose; }

    // Runs after each change of the title (a hosting window's title follows).
    void SetTitleObserver(std::function<void(const std::string&)> observer);

    void WillSendRequest(klplatform::WebRequest& request,
                         const klplatform::WebResponse* redirectResponse) override;
    void DidReceiveResponse(const klplatform::WebResponse&) override {}
    void DidReceiveTitle(const std::string& title, bool mainFrame) override;
    void DidFinishLoad(const std::string& url) override;
    void DidFailLoad(const std::string& error) override;

private:
    const std::shared_ptr<klplatform::WebView> m_webView;
    const std::shared_ptr<klplatform::HeadlessView> m_buttonView;
    klplatform::HeadlessWindow* m_popover = nullptr;
    std::string m_targetURL;
    double m_contentWidth = 0;
    double m_contentHeight = 0;
    std::string m_selectedTabIdentifier = kDefaultTabIdentifier;
    HostedTabButtonContent m_buttonContents[4];
    LoadCallback m_willLoad;
    LoadCallback m_didLoad;
    Callback m_error;
    Callback m_windowDidClose;
    std::function<void(const std::string&)> m_titleObserver;
    bool m_loaded = false;
};

// A window of its own for a hosted page: its title follows the page's, its
// content is the page at the view controller's content size, centred. The
// user configures the view controller before the window is first shown,
// when the page loads; the window shows the page's address ("Page") and
// load state ("State") as text.
// Main thread.
class HostedWebWindowController : public KLWindowController
{
public:
    HostedWebWindowController();
    ~HostedWebWindowController() override;

    const std::shared_ptr<HostedWebViewController>& GetWebViewController() const
    {
        return m_webViewController;
    }

    // Loads the window (once) and shows it.
    void ShowWindow();

protected:
    void WindowWillClose() override;

private:
    void LoadWindow();

    const std::shared_ptr<HostedWebViewController> m_webViewController;
    bool m_loaded = false;
};

}  // namespace klgui

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/DontGrabThisWindow.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "gui/webview/HttpRequestHandlers.h"
#include "gui/webview/KLWebViewCookieStorage.h"
#include "platform/application/webview/WebView.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/WebPageView.h"

namespace klgui
{

namespace BrowserUI
{

// The result of a call into a page's script; the value stays empty.
struct JavaScriptResult
{
    std::optional<std::wstring> value;
    std::int32_t errorCode = 0;
    std::wstring errorText;
};

class IJavaScriptCaller
{
public:
    virtual ~IJavaScriptCaller() = default;
    virtual JavaScriptResult CallJavaScript(const std::wstring& name,
                                            const std::vector<std::wstring>& arguments) = 0;
};

// Takes the function that yields a page's script caller.
class IJavaScriptCallerReceiver
{
public:
    virtual ~IJavaScriptCallerReceiver() = default;
    virtual void SetJavaScriptCallerProvider(
        std::function<std::shared_ptr<IJavaScriptCaller>()> provider) = 0;
};

// The owner of an embedded page.
class IBrowserUIController
{
public:
    virtual ~IBrowserUIController() = default;
    // The page's path on the internal host; empty when the page is loaded
    // from elsewhere.
    virtual std::wstring GetRootPath() const = 0;
    virtual std::shared_ptr<IJavaScriptCallerReceiver> GetJavaScriptCallerReceiver() = 0;
    virtual std::shared_ptr<CHttpRequestDispatcher> GetHttpRequestDispatcher() = 0;
    virtual void Create() = 0;
};

}  // namespace BrowserUI

// A failed call of a web view's side, as the platform reports errors.
struct KLWebViewError
{
    std::string domain;
    std::int32_t code = 0;
    std::string description;
};
extern const char* const kKLWebViewErrorDomain;  // "KLWebViewErrorDomain"

// What calls into the page (the web-view controller).
class KLWebViewJavaScriptCaller
{
public:
    virtual ~KLWebViewJavaScriptCaller() = default;
    virtual bool CallJavaScript(const std::string& name, const std::vector<std::string>& arguments,
                                KLWebViewError* error) = 0;
};

namespace BrowserUI
{
// The script caller a page's owner gets: it calls through the delegate (not
// owned; cleared when the session goes). Main thread.
class JavaScriptCallerOSX : public IJavaScriptCaller,
                            public std::enable_shared_from_this<JavaScriptCallerOSX>
{
public:
    void SetDelegate(KLWebViewJavaScriptCaller* delegate) { m_delegate = delegate; }
    JavaScriptResult CallJavaScript(const std::wstring& name,
                                    const std::vector<std::wstring>& arguments) override;

private:
    KLWebViewJavaScriptCaller* m_delegate = nullptr;
};
}  // namespace BrowserUI

// The answer of one in-process request: its handler (may be empty) and the
// type the last DataForRequest found.
class KLWebViewRequestDataProvider
{
public:
    explicit KLWebViewRequestDataProvider(std::shared_ptr<BrowserUI::IHttpRequestHandler> handler);

    const std::shared_ptr<BrowserUI::IHttpRequestHandler>& GetHttpRequestHandler() const
    {
        return m_handler;
    }
    const std::wstring& GetMIMEType() const { return m_mimeType; }
    // The body for status 200, else nothing (with an error of the status's
    // code when asked for one); without a handler status 0 and no error.
    std::optional<std::string> DataForRequest(std::int32_t& status, KLWebViewError* error);

private:
    const std::shared_ptr<BrowserUI::IHttpRequestHandler> m_handler;
    std::wstring m_mimeType;
};

// The provider a request carries, under "KLWebViewURLProtocolDelegateKey".
void SetDataProvider(klplatform::WebRequest& request,
                     const std::shared_ptr<KLWebViewRequestDataProvider>& provider);
std::shared_ptr<KLWebViewRequestDataProvider> GetDataProvider(
    const klplatform::WebRequest& request);
// The request as the in-process handlers see it.
BrowserUI::SRequestInfo RequestInfoOf(const klplatform::WebRequest& request);

// The protocol that answers an embedded page's internal requests in-process:
// by default those to the host "webViewInternalHost"; a subclass replaces
// the test. A claimed request always gets a response (status, "Content-Type"
// and body; status 0 and no field without provider).
class KLWebViewURLProtocol : public klplatform::WebURLProtocol
{
public:
    static constexpr const char* kInternalHost = "webViewInternalHost";

    bool CanInit(const klplatform::WebRequest& request) const override;
    klplatform::WebResponse StartLoading(const klplatform::WebRequest& request) override;

    // Registers a protocol of this object's class with the URL loading,
    // once per class for the life of the process.
    static void RegisterProtocol(const std::shared_ptr<KLWebViewURLProtocol>& protocol);
};

// The data source of a web window: the page's owner, its address and title,
// its protocol and what happens when the window closes. Main thread.
class KLWebViewSession
{
public:
    KLWebViewSession(std::shared_ptr<BrowserUI::IBrowserUIController> controller,
                     std::shared_ptr<KLWebViewURLProtocol> urlProtocol);
    ~KLWebViewSession();
    KLWebViewSession(const KLWebViewSession&) = delete;
    KLWebViewSession& operator=(const KLWebViewSession&) = delete;

    const std::shared_ptr<BrowserUI::JavaScriptCallerOSX>& GetJavaScriptCaller() const
    {
        return m_javaScriptCaller;
    }
    const std::shared_ptr<BrowserUI::IBrowserUIController>& GetBrowserUIController() const
    {
        return m_controller;
    }
    const std::shared_ptr<KLWebViewURLProtocol>& GetURLProtocol() const { return m_urlProtocol; }
    const std::string& GetRootURL() const { return m_rootURL; }
    void SetRootURL(std::string url) { m_rootURL = std::move(url); }
    const std::string& GetWindowTitle() const { return m_windowTitle; }
    void SetWindowTitle(std::string title) { m_windowTitle = std::move(title); }
    void SetWindowWillCloseHandler(std::function<void()> handler)
    {
        m_windowWillCloseHandler = std::move(handler);
    }

    // A provider for the request, holding the root dispatcher's handler for
    // its path (also when there is none); nothing, logged, without a
    // controller or dispatcher.
    std::shared_ptr<KLWebViewRequestDataProvider> DispatchURL(
        const klplatform::WebRequest* request) const;
    void SetJavaScriptDelegate(KLWebViewJavaScriptCaller* delegate);
    // Runs the close handler on a later turn of the main thread.
    void WindowWillClose();

private:
    const std::shared_ptr<BrowserUI::IBrowserUIController> m_controller;
    const std::shared_ptr<KLWebViewURLProtocol> m_urlProtocol;
    const std::shared_ptr<BrowserUI::JavaScriptCallerOSX> m_javaScriptCaller;
    std::function<void()> m_windowWillCloseHandler;
    std::string m_rootURL;
    std::string m_windowTitle;
};

// One context-menu entry of a page.
struct WebViewMenuItem
{
    int tag = 0;
    std::string title;
};

// The web view's delegate: each request gets its in-process provider and
// the store's cookies, each response and redirect gives its cookies to the
// store; the page's script calls go through it. Owns the cookie handling,
// whose end empties the process's cookie store. Main thread.
class KLWebViewController : public klplatform::WebViewResourceLoadDelegate,
                            public KLWebViewJavaScriptCaller
{
public:
    // The standard entries left out of a page's context menu.
    static const std::vector<int>& ContextMenuFilterTags();

    KLWebViewController();
    ~KLWebViewController() override;
    KLWebViewController(const KLWebViewController&) = delete;
    KLWebViewController& operator=(const KLWebViewController&) = delete;

    // A new view gets this controller as its delegate, the store's cookies,
    // refuses drops and loads the data source's address when there is one.
    void SetWebView(std::shared_ptr<klplatform::WebView> webView);
    const std::shared_ptr<klplatform::WebView>& GetWebView() const { return m_webView; }
    // The new source calls its scripts through this controller and has its
    // protocol registered.
    void SetWebViewDataSource(std::shared_ptr<KLWebViewSession> dataSource);
    const std::shared_ptr<KLWebViewSession>& GetWebViewDataSource() const { return m_dataSource; }

    std::vector<WebViewMenuItem> ContextMenuItems(
        const std::vector<WebViewMenuItem>& defaultItems) const;

    void WillSendRequest(klplatform::WebRequest& request,
                         const klplatform::WebResponse* redirectResponse) override;
    void DidReceiveResponse(const klplatform::WebResponse& response) override;
    // The engine's own cookie jar keeps the store's rules: what it stores
    // goes into the process's store.
    void CookieChanged(const klplatform::HttpCookie& cookie, bool removed) override;
    // A dotted name walks the window's script objects; a failed or undefined
    // call answers false with an error of code -1. A page in the browser
    // engine answers later, in another process: the call then counts as made
    // once it was handed over, and a failure is logged when it comes back
    // (no caller waits for a value).
    bool CallJavaScript(const std::string& name, const std::vector<std::string>& arguments,
                        KLWebViewError* error) override;

private:
    std::unique_ptr<KLWebViewCookieStorage> m_cookieStorage;
    std::shared_ptr<klplatform::WebView> m_webView;
    std::shared_ptr<KLWebViewSession> m_dataSource;
};

// The window of an embedded page: it loads the page when it is first shown
// and prints the page's address, title and load state ("Page", "Title",
// "State"); the "page" line sends a request of the page and prints the
// answer as "Response" (status, type and body). Unless it is to be shown
// to partners, the shown window stays out of the screen they receive.
// Main thread.
class KLWebViewWindowController : public KLWindowController
{
public:
    explicit KLWebViewWindowController(std::shared_ptr<KLWebViewSession> dataSource);
    ~KLWebViewWindowController() override;

    const std::shared_ptr<KLWebViewSession>& GetWebViewDataSource() const;
    const std::shared_ptr<KLWebViewController>& GetWebViewController() const
    {
        return m_webViewController;
    }
    // The page's view; empty until the window was first shown.
    std::shared_ptr<klplatform::WebView> GetWebView() const;

    int BackgroundID() const override { return 0; }
    bool ShouldBringToFront() const override { return false; }

    // Shows the window (loading it the first time) and keeps it from
    // partners unless it should be grabbed.
    void ShowWindow();
    // ShowWindow from any thread.
    void ShowWebViewWindow();
    void SetShouldWindowBeGrabbed(bool grabbed) { m_shouldWindowBeGrabbed = grabbed; }
    bool ShouldWindowBeGrabbed() const { return m_shouldWindowBeGrabbed; }
    const DontGrabThisWindow& GetDontGrabThisWindow() const { return m_dontGrabThisWindow; }

    // Called at once with whether the window is the key window, then on
    // each change.
    void SetOnHasFocusBlock(std::function<void(bool)> block);
    void WindowDidBecomeKey();
    void WindowResignBecomeKey();

protected:
    void WindowWillClose() override;

private:
    // The page's address, title and state, one below the other.
    std::shared_ptr<klplatform::TextView> m_pageView;
    std::shared_ptr<klplatform::TextView> m_titleView;
    std::shared_ptr<klplatform::TextView> m_stateView;
    std::shared_ptr<klplatform::WebPageView> m_pageContent;
    void LoadWindow();
    void ShowPage();
    bool SendPageRequest(const std::string& method, const std::string& path,
                         const std::string& body);

    const std::shared_ptr<KLWebViewController> m_webViewController;
    DontGrabThisWindow m_dontGrabThisWindow;
    std::function<void(bool)> m_onHasFocusBlock;
    bool m_shouldWindowBeGrabbed = false;
    bool m_loaded = false;
};

}  // namespace klgui

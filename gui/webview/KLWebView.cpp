#include "gui/webview/KLWebView.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <typeindex>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/webview/WebUrl.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{
const char* const kDataProviderKey = "KLWebViewURLProtocolDelegateKey";

// The size of the page's window, in points.
constexpr double kPageWidth = 800;
constexpr double kPageHeight = 560;

// Later on the main thread; at once where the program has no main thread
// (nothing to wait for then).
void PostToMainThread(const std::function<void()>& work)
{
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->PostAsync(work);
    }
    else
    {
        work();
    }
}

std::string JoinedArguments(const std::vector<std::string>& arguments)
{
    std::string text = "(";
    for (const std::string& argument : arguments)
    {
        text += (text.size() > 1 ? ", " : "") + std::string("\"") + argument + "\"";
    }
    return text + ")";
}
}  // namespace

const char* const kKLWebViewErrorDomain = "KLWebViewErrorDomain";

namespace BrowserUI
{
JavaScriptResult JavaScriptCallerOSX::CallJavaScript(const std::wstring& name,
                                                     const std::vector<std::wstring>& arguments)
{
    JavaScriptResult result;
    std::vector<std::string> narrow;
    for (const std::wstring& argument : arguments)
    {
        narrow.push_back(klhelper::WStringToUtf8(argument));
    }
    KLWebViewError error;
    const bool called = m_delegate != nullptr &&
                        m_delegate->CallJavaScript(klhelper::WStringToUtf8(name), narrow, &error);
    if (!called)
    {
        result.errorCode = m_delegate != nullptr ? error.code : -1;
        result.errorText = klhelper::Utf8ToWString(error.description);
    }
    return result;
}
}  // namespace BrowserUI

KLWebViewRequestDataProvider::KLWebViewRequestDataProvider(
    std::shared_ptr<BrowserUI::IHttpRequestHandler> handler)
    : m_handler(std::move(handler))
{
}

std::optional<std::string> KLWebViewRequestDataProvider::DataForRequest(std::int32_t& status,
                                                                        KLWebViewError* error)
{
    if (!m_handler)
    {
        status = 0;
        m_mimeType.clear();
        return std::nullopt;
    }
    const BrowserUI::InProcessResponse response = BrowserUI::ReadResponse(m_handler);
    status = response.status;
    m_mimeType = response.mimeType;
    if (response.status == 200)
    {
        return response.body;
    }
    if (error != nullptr)
    {
        *error = KLWebViewError{kKLWebViewErrorDomain, response.status, std::string()};
    }
    return std::nullopt;
}

void SetDataProvider(klplatform::WebRequest& request,
                     const std::shared_ptr<KLWebViewRequestDataProvider>& provider)
{
    request.properties[kDataProviderKey] = provider;
}

std::shared_ptr<KLWebViewRequestDataProvider> GetDataProvider(const klplatform::WebRequest& request)
{
    const auto found = request.properties.find(kDataProviderKey);
    return found == request.properties.end()
               ? nullptr
               : std::static_pointer_cast<KLWebViewRequestDataProvider>(found->second);
}

BrowserUI::SRequestInfo RequestInfoOf(const klplatform::WebRequest& request)
{
    BrowserUI::SRequestInfo info;
    const auto url = klplatform::WebUrl::Parse(request.url);
    if (!url)
    {
        return info;
    }
    info.path = klhelper::Utf8ToWString(url->path);
    const std::string last = url->path == "/" ? "/" : url->path.substr(url->path.rfind('/') + 1);
    info.lastPathComponent = klhelper::Utf8ToWString(last);
    const std::size_t dot = last.rfind('.');
    info.extension =
        dot == std::string::npos ? std::wstring() : klhelper::Utf8ToWString(last.substr(dot + 1));
    info.query = url->query.empty() ? std::wstring() : klhelper::Utf8ToWString("?" + url->query);
    info.isPost = boost::iequals(request.method, "POST");
    if (info.isPost)
    {
        info.contentType = klhelper::Utf8ToWString(request.HeaderField("Content-Type"));
        if (!request.body.empty())
        {
            info.body = klhelper::ByteArrayTuple::Copy(
                request.body.data(), static_cast<std::uint32_t>(request.body.size()));
        }
    }
    return info;
}

bool KLWebViewURLProtocol::CanInit(const klplatform::WebRequest& request) const
{
    const auto url = klplatform::WebUrl::Parse(request.url);
    return url && boost::iequals(url->host, kInternalHost);
}

klplatform::WebResponse KLWebViewURLProtocol::StartLoading(const klplatform::WebRequest& request)
{
    klplatform::WebResponse response;
    response.url = request.url;
    const auto provider = GetDataProvider(request);
    if (!provider)
    {
        return response;
    }
    std::int32_t status = 0;
    const std::optional<std::string> data = provider->DataForRequest(status, nullptr);
    response.status = status;
    response.headerFields.emplace_back("Content-Type",
                                       klhelper::WStringToUtf8(provider->GetMIMEType()));
    // The answer is never cached.
    response.headerFields.emplace_back("Cache-Control", "no-store");
    if (data)
    {
        response.body = *data;
    }
    return response;
}

void KLWebViewURLProtocol::RegisterProtocol(const std::shared_ptr<KLWebViewURLProtocol>& protocol)
{
    static std::mutex mutex;
    static std::set<std::type_index> registered;
    if (!protocol)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        const KLWebViewURLProtocol& object = *protocol;
        if (!registered.insert(std::type_index(typeid(object))).second)
        {
            return;
        }
    }
    klplatform::RegisterWebURLProtocol(protocol);
}

KLWebViewSession::KLWebViewSession(std::shared_ptr<BrowserUI::IBrowserUIController> controller,
                                   std::shared_ptr<KLWebViewURLProtocol> urlProtocol)
    : m_controller(std::move(controller)),
      m_urlProtocol(std::move(urlProtocol)),
      m_javaScriptCaller(std::make_shared<BrowserUI::JavaScriptCallerOSX>())
{
    if (!m_controller)
    {
        return;
    }
    if (const auto receiver = m_controller->GetJavaScriptCallerReceiver())
    {
        const std::weak_ptr<BrowserUI::JavaScriptCallerOSX> caller = m_javaScriptCaller;
        receiver->SetJavaScriptCallerProvider(
            [caller]() -> std::shared_ptr<BrowserUI::IJavaScriptCaller> { return caller.lock(); });
    }
    const std::wstring root = m_controller->GetRootPath();
    if (!root.empty())
    {
        m_rootURL = std::string("http://") + KLWebViewURLProtocol::kInternalHost +
                    klhelper::WStringToUtf8(root);
    }
}

KLWebViewSession::~KLWebViewSession()
{
    m_javaScriptCaller->SetDelegate(nullptr);
}

std::shared_ptr<KLWebViewRequestDataProvider> KLWebViewSession::DispatchURL(
    const klplatform::WebRequest* request) const
{
    if (!m_controller)
    {
        klhelper::Log(L"remoteSupportController is nil", klhelper::LogLevelError);
        return nullptr;
    }
    const auto dispatcher = m_controller->GetHttpRequestDispatcher();
    if (!dispatcher)
    {
        klhelper::Log(L"sessionDispatcher is nil", klhelper::LogLevelError);
        return nullptr;
    }
    const BrowserUI::SRequestInfo info =
        request != nullptr ? RequestInfoOf(*request) : BrowserUI::SRequestInfo();
    return std::make_shared<KLWebViewRequestDataProvider>(dispatcher->Dispatch(info.path, info));
}

void KLWebViewSession::SetJavaScriptDelegate(KLWebViewJavaScriptCaller* delegate)
{
    m_javaScriptCaller->SetDelegate(delegate);
}

void KLWebViewSession::WindowWillClose()
{
    if (const std::function<void()> handler = m_windowWillCloseHandler)
    {
        PostToMainThread(handler);
    }
}

const std::vector<int>& KLWebViewController::ContextMenuFilterTags()
{
    static const std::vector<int> tags = {2000, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
    return tags;
}

KLWebViewController::KLWebViewController()
    : m_cookieStorage(std::make_unique<KLWebViewCookieStorage>())
{
}

KLWebViewController::~KLWebViewController()
{
    // The cookie handling's end empties the store; a jar of the view's own
    // follows it.
    if (m_webView)
    {
        m_webView->ClearCookies();
    }
    SetWebView(nullptr);
    SetWebViewDataSource(nullptr);
}

void KLWebViewController::SetWebView(std::shared_ptr<klplatform::WebView> webView)
{
    if (m_webView)
    {
        m_webView->SetResourceLoadDelegate(nullptr);
    }
    m_webView = std::move(webView);
    if (!m_webView)
    {
        return;
    }
    m_webView->SetResourceLoadDelegate(this);
    for (const klplatform::HttpCookie& cookie : SharedCookieStorage().Cookies())
    {
        m_webView->SetCookie(cookie);
    }
    m_webView->UnregisterDraggedTypes();
    if (m_dataSource && !m_dataSource->GetRootURL().empty())
    {
        klplatform::WebRequest request;
        request.url = m_dataSource->GetRootURL();
        m_webView->LoadMainFrame(request);
    }
}

void KLWebViewController::SetWebViewDataSource(std::shared_ptr<KLWebViewSession> dataSource)
{
    if (m_dataSource)
    {
        m_dataSource->SetJavaScriptDelegate(nullptr);
    }
    m_dataSource = std::move(dataSource);
    if (m_dataSource)
    {
        m_dataSource->SetJavaScriptDelegate(this);
        KLWebViewURLProtocol::RegisterProtocol(m_dataSource->GetURLProtocol());
    }
}

std::vector<WebViewMenuItem> KLWebViewController::ContextMenuItems(
    const std::vector<WebViewMenuItem>& defaultItems) const
{
    std::vector<WebViewMenuItem> items;
    const auto& filtered = ContextMenuFilterTags();
    std::copy_if(defaultItems.begin(), defaultItems.end(), std::back_inserter(items),
                 [&](const WebViewMenuItem& item) {
                     return std::find(filtered.begin(), filtered.end(), item.tag) == filtered.end();
                 });
    return items;
}

void KLWebViewController::WillSendRequest(klplatform::WebRequest& request,
                                          const klplatform::WebResponse* redirectResponse)
{
    if (redirectResponse != nullptr)
    {
        m_cookieStorage->HandleCookiesInResponse(*redirectResponse);
    }
    // Only a request the session's protocol answers is dispatched: the
    // handlers act when they are made, and a request that leaves for the
    // network must not have acted in the program.
    const auto url = klplatform::WebUrl::Parse(request.url);
    const auto& protocol = m_dataSource ? m_dataSource->GetURLProtocol() : nullptr;
    if (url && !url->path.empty() && protocol && protocol->CanInit(request))
    {
        SetDataProvider(request, m_dataSource->DispatchURL(&request));
    }
    m_cookieStorage->HandleCookiesInRequest(request);
}

void KLWebViewController::DidReceiveResponse(const klplatform::WebResponse& response)
{
    m_cookieStorage->HandleCookiesInResponse(response);
}

void KLWebViewController::CookieChanged(const klplatform::HttpCookie& cookie, bool removed)
{
    if (removed)
    {
        SharedCookieStorage().DeleteCookie(cookie);
    }
    else
    {
        SharedCookieStorage().SetCookie(cookie);
    }
}

bool KLWebViewController::CallJavaScript(const std::string& name,
                                         const std::vector<std::string>& arguments,
                                         KLWebViewError* error)
{
    bool called = false;
    if (!name.empty() && m_webView)
    {
        std::vector<std::string> parts;
        boost::split(parts, name, [](char c) { return c == '.'; });
        const std::string method = parts.back();
        parts.pop_back();
        // Shared with the callback, which may run after this call returned.
        const auto answer = std::make_shared<std::optional<bool>>();
        const std::string failure = "callJavaScript:withArguments:error: '" + name +
                                    "' failed with arguments " + JoinedArguments(arguments);
        m_webView->CallScriptFunction(
            parts, method, arguments,
            [answer, failure](bool ran, const std::optional<std::string>& value)
            {
                const bool answered = answer->has_value();
                *answer = ran && value.has_value();
                if (answered && !**answer)
                {
                    klhelper::Log(klhelper::Utf8ToWString(failure), klhelper::LogLevelWarning);
                }
            });
        // No answer yet: the page has it.
        called = answer->value_or(true);
        if (!answer->has_value())
        {
            *answer = true;
        }
    }
    if (!called && error != nullptr)
    {
        *error = KLWebViewError{kKLWebViewErrorDomain, -1,
                                "callJavaScript:withArguments:error: '" + name +
                                    "' failed with arguments " + JoinedArguments(arguments)};
    }
    return called;
}

KLWebViewWindowController::KLWebViewWindowController(std::shared_ptr<KLWebViewSession> dataSource)
    : KLWindowController(dataSource ? dataSource->GetWindowTitle() : std::string()),
      m_webViewController(std::make_shared<KLWebViewController>())
{
    m_webViewController->SetWebViewDataSource(std::move(dataSource));
}

KLWebViewWindowController::~KLWebViewWindowController()
{
    GetWindow()->SetPageRequestHandler(nullptr);
    m_webViewController->SetWebView(nullptr);
    m_webViewController->SetWebViewDataSource(nullptr);
}

const std::shared_ptr<KLWebViewSession>& KLWebViewWindowController::GetWebViewDataSource() const
{
    return m_webViewController->GetWebViewDataSource();
}

std::shared_ptr<klplatform::WebView> KLWebViewWindowController::GetWebView() const
{
    return m_webViewController->GetWebView();
}

void KLWebViewWindowController::LoadWindow()
{
    if (m_loaded)
    {
        return;
    }
    m_loaded = true;
    const auto window = GetWindow();
    if (const auto& source = GetWebViewDataSource())
    {
        window->SetTitle(source->GetWindowTitle());
    }
    // Room for the page: the picker lists a storage's folders and files.
    window->SetFrame({0, 0, kPageWidth, kPageHeight});
    window->Center();
    const auto stack = AddDialogStack(*window, 4, 12);
    const auto webView =
        klplatform::CreateWebView(klplatform::WebViewUse::Embedded, MainThreadPoster());
    // The page's place: the browser engine draws the page there; without it
    // the page's address, title and state show in its place. Both print
    // those three.
    m_pageContent = std::make_shared<klplatform::WebPageView>(webView);
    stack->AddArranged(m_pageContent, klplatform::ViewAlignment::Fill);
    const auto addText = [this](const char* name, klplatform::TextStyle style)
    {
        auto view = std::make_shared<klplatform::TextView>(name, "", style);
        view->SetSelectable(true);
        view->SetWraps(true);
        m_pageContent->AddSubview(view);
        return view;
    };
    m_pageView = addText("Page", klplatform::TextStyle::Caption);
    m_titleView = addText("Title", klplatform::TextStyle::Headline);
    m_stateView = addText("State", klplatform::TextStyle::Caption);
    const std::weak_ptr<KLWindowController> weak = weak_from_this();
    window->SetPageRequestHandler(
        [weak](const std::string& method, const std::string& path, const std::string& body)
        {
            const auto self = std::static_pointer_cast<KLWebViewWindowController>(weak.lock());
            return self && self->SendPageRequest(method, path, body);
        });
    AwakeFromNib();
    webView->SetChangeHandler(
        [weak]
        {
            if (const auto self = std::static_pointer_cast<KLWebViewWindowController>(weak.lock()))
            {
                self->ShowPage();
            }
        });
    // The page starts loading here.
    m_webViewController->SetWebView(webView);
    if (m_onHasFocusBlock)
    {
        m_onHasFocusBlock(IsWindowKeyWindow());
    }
}

void KLWebViewWindowController::ShowPage()
{
    const auto webView = GetWebView();
    if (!webView)
    {
        return;
    }
    const auto window = GetWindow();
    m_pageView->SetText(webView->GetMainFrameURL());
    m_titleView->SetText(webView->GetTitle());
    m_stateView->SetText(webView->GetStateText());
}

bool KLWebViewWindowController::SendPageRequest(const std::string& method, const std::string& path,
                                                const std::string& body)
{
    const auto webView = GetWebView();
    if (!webView)
    {
        return false;
    }
    klplatform::WebRequest request;
    request.url = path;
    request.method = method;
    request.body = body;
    if (method == "POST" && !body.empty())
    {
        request.SetHeaderField("Content-Type", "application/json");
    }
    // The answer stays a line of the window's record: each request replaces it.
    const std::weak_ptr<klplatform::HeadlessWindow> window = GetWindow();
    webView->SendPageRequest(
        request,
        [window](const klplatform::WebResponse& response, const std::string& error)
        {
            if (const auto shown = window.lock())
            {
                shown->SetLabel("Response", error.empty()
                                                ? std::to_string(response.status) + " " +
                                                      response.HeaderValue("Content-Type") + " " +
                                                      response.body
                                                : "failed: " + error);
            }
        });
    return true;
}

void KLWebViewWindowController::ShowWindow()
{
    LoadWindow();
    KLWindowController::ShowWindow();
    if (!m_shouldWindowBeGrabbed)
    {
        m_dontGrabThisWindow.SetWindowID(WindowNumber());
    }
}

void KLWebViewWindowController::ShowWebViewWindow()
{
    const auto mainThread = GetMainThreadCall();
    if (mainThread && !mainThread->IsMainThread())
    {
        const std::weak_ptr<KLWindowController> weak = weak_from_this();
        mainThread->PostAsync(
            [weak]
            {
                if (const auto self =
                        std::static_pointer_cast<KLWebViewWindowController>(weak.lock()))
                {
                    self->ShowWebViewWindow();
                }
            });
        return;
    }
    LoadWindow();
    BringToFront();
    if (!m_shouldWindowBeGrabbed)
    {
        m_dontGrabThisWindow.SetWindowID(WindowNumber());
    }
}

void KLWebViewWindowController::SetOnHasFocusBlock(std::function<void(bool)> block)
{
    m_onHasFocusBlock = std::move(block);
    if (m_onHasFocusBlock)
    {
        m_onHasFocusBlock(IsWindowKeyWindow());
    }
}

void KLWebViewWindowController::WindowDidBecomeKey()
{
    if (m_onHasFocusBlock)
    {
        m_onHasFocusBlock(true);
    }
}

void KLWebViewWindowController::WindowResignBecomeKey()
{
    if (m_onHasFocusBlock)
    {
        m_onHasFocusBlock(false);
    }
}

void KLWebViewWindowController::WindowWillClose()
{
    if (const auto& source = GetWebViewDataSource())
    {
        source->WindowWillClose();
    }
    const std::weak_ptr<KLWindowController> weak = weak_from_this();
    PostToMainThread(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->SetInstance(nullptr);
            }
        });
}

}  // namespace klgui

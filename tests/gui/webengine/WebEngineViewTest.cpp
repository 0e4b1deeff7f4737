// The embedded web windows' pages in the real browser engine, offscreen: a
// page of the program's own answered in the process, its script's calls into
// the program through the web channel, the cookies of the program's store
// and the pages', the second profile's isolation and the origin rule. All
// cases share the one engine of the process (its start is slow).

#include <QApplication>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/HostedWebViewController.h"
#include "gui/webview/HttpRequestHandlers.h"
#include "gui/webview/KLWebView.h"
#include "gui/webview/KLWebViewCookieStorage.h"
#include "platform/application/qt/webengine/QtEngineWebView.h"
#include "platform/application/services/UrlOpener.h"
#include "platform/application/webview/HttpCookie.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoopbackHttpServer.h"

namespace klgui
{
namespace
{
using klplatform::HttpCookie;
using klplatform::QtEngineWebView;
using klplatform::WebView;
using klplatform::WebViewUse;

constexpr int kWaitMs = 20000;

// The test page: it reports its cookies to the program through the
// channel, sets one of its own and shows the program's answer as its title.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>loading</title></head><body>
<a id="away" href="https://elsewhere.invalid/page">elsewhere</a>
<script src="/extra.js"></script>
<script>
document.cookie = "fromPage=5; path=/";
window.app = {files: {count: function (a, b) { return a + "+" + b; },
                      nothing: function () {}}};
webViewInternal.request("POST", "/call",
                        JSON.stringify({cookies: document.cookie, extra: window.extra || "none"}))
    .then(function (answer) { document.title = answer.status + " " + answer.body; });
</script>
</body></html>)";

// Answers "/page.html" with the page and "/call" with what the page sent,
// remembering it.
class TextHandler : public BrowserUI::CDynamicStringPostRequestHandler
{
public:
    TextHandler(const BrowserUI::SRequestInfo& request, std::wstring text, std::wstring type)
        : CDynamicStringPostRequestHandler(request),
          m_text(std::move(text)),
          m_type(std::move(type))
    {
    }

protected:
    std::int32_t WriteResponse(const BrowserUI::SRequestInfo&, std::wostringstream& stream,
                               std::wstring& mimeType) override
    {
        stream << m_text;
        mimeType = m_type;
        return 200;
    }

private:
    const std::wstring m_text;
    const std::wstring m_type;
};

class PageFactory : public BrowserUI::IHttpRequestHandlerFactory
{
public:
    std::shared_ptr<BrowserUI::IHttpRequestHandler> CreateHandler(
        const std::wstring& path, const BrowserUI::SRequestInfo& request) override
    {
        if (path == L"/page.html")
        {
            return std::make_shared<TextHandler>(request, klhelper::Utf8ToWString(kPage),
                                                 L"text/html");
        }
        if (path == L"/extra.js")
        {
            return std::make_shared<TextHandler>(request, L"window.extra = 'loaded';",
                                                 L"text/javascript");
        }
        if (path == L"/call" && request.isPost && request.body.data)
        {
            calls.emplace_back(reinterpret_cast<const char*>(request.body.data.get()),
                               request.body.length);
            return std::make_shared<TextHandler>(request, L"received", L"text/plain");
        }
        return nullptr;
    }

    std::vector<std::string> calls;
};

class PageOwner : public BrowserUI::IBrowserUIController
{
public:
    PageOwner()
    {
        for (const wchar_t* path : {L"/page.html", L"/extra.js", L"/call"})
        {
            m_dispatcher->AddHandlerFactory(path, factory);
        }
    }
    std::wstring GetRootPath() const override { return L"/page.html"; }
    std::shared_ptr<BrowserUI::IJavaScriptCallerReceiver> GetJavaScriptCallerReceiver() override
    {
        return nullptr;
    }
    std::shared_ptr<BrowserUI::CHttpRequestDispatcher> GetHttpRequestDispatcher() override
    {
        return m_dispatcher;
    }
    void Create() override {}

    const std::shared_ptr<PageFactory> factory = std::make_shared<PageFactory>();

private:
    const std::shared_ptr<BrowserUI::CHttpRequestToHandlerDispatcher> m_dispatcher =
        std::make_shared<BrowserUI::CHttpRequestToHandlerDispatcher>();
};

bool HasCookie(const std::string& name)
{
    for (const HttpCookie& cookie : SharedCookieStorage().Cookies())
    {
        if (cookie.name == name)
        {
            return true;
        }
    }
    return false;
}

// One embedded page through the web-view controller, as a web window has it.
struct EmbeddedPage
{
    EmbeddedPage()
    {
        session =
            std::make_shared<KLWebViewSession>(owner, std::make_shared<KLWebViewURLProtocol>());
        controller.SetWebViewDataSource(session);
        view = QtEngineWebView::Create(WebViewUse::Embedded);
        view->Widget()->resize(400, 300);
        view->Widget()->show();
        controller.SetWebView(view);
    }
    ~EmbeddedPage() { controller.SetWebView(nullptr); }

    bool WaitForTitle(const std::string& prefix) const
    {
        return QTest::qWaitFor([&] { return view->GetTitle().rfind(prefix, 0) == 0; }, kWaitMs);
    }

    const std::shared_ptr<PageOwner> owner = std::make_shared<PageOwner>();
    std::shared_ptr<KLWebViewSession> session;
    KLWebViewController controller;
    std::shared_ptr<QtEngineWebView> view;
};

// A hosted window's page: the same in-process answers (a delegate that only
// attaches them), in the other profile, and without the program's store.
class HostedDelegate : public klplatform::WebViewResourceLoadDelegate
{
public:
    explicit HostedDelegate(std::shared_ptr<KLWebViewSession> session)
        : m_session(std::move(session))
    {
    }
    void WillSendRequest(klplatform::WebRequest& request, const klplatform::WebResponse*) override
    {
        SetDataProvider(request, m_session->DispatchURL(&request));
    }
    void DidReceiveResponse(const klplatform::WebResponse&) override {}

private:
    const std::shared_ptr<KLWebViewSession> m_session;
};

class WebEngineViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SharedCookieStorage().ClearCookies();
        klplatform::SetDesktopUrlOpener(
            [this](const std::string& url)
            {
                opened.push_back(url);
                return true;
            });
    }
    void TearDown() override { klplatform::SetDesktopUrlOpener({}); }

    std::vector<std::string> opened;
};

TEST_F(WebEngineViewTest, InProcessPageCallsTheProgramAndSharesCookiesWithTheStore)
{
    HttpCookie fromProgram;
    fromProgram.name = "fromProgram";
    fromProgram.value = "7";
    fromProgram.domain = "webviewinternalhost";
    fromProgram.path = "/";
    SharedCookieStorage().SetCookie(fromProgram);

    EmbeddedPage page;
    ASSERT_TRUE(page.WaitForTitle("200 ")) << page.view->GetTitle();
    EXPECT_EQ(page.view->GetTitle(), "200 received");
    EXPECT_EQ(page.view->GetMainFrameURL(), "http://webViewInternalHost/page.html");
    EXPECT_EQ(page.view->GetLoadState(), WebView::LoadState::Loaded);
    ASSERT_EQ(page.owner->factory->calls.size(), 1u);
    // The program's cookie reached the page, and the page's own too.
    const std::string& call = page.owner->factory->calls.front();
    EXPECT_NE(call.find("fromProgram=7"), std::string::npos) << call;
    EXPECT_NE(call.find("fromPage=5"), std::string::npos) << call;
    // The page's script resource was answered in the process too.
    EXPECT_NE(call.find(R"("extra":"loaded")"), std::string::npos) << call;
    // What the page stored went into the program's store.
    EXPECT_TRUE(QTest::qWaitFor([] { return HasCookie("fromPage"); }, kWaitMs));
}

TEST_F(WebEngineViewTest, HostedProfileSeesNoCookieOfTheEmbeddedPages)
{
    {
        EmbeddedPage embedded;
        ASSERT_TRUE(embedded.WaitForTitle("200 "));
    }
    const auto owner = std::make_shared<PageOwner>();
    const auto session =
        std::make_shared<KLWebViewSession>(owner, std::make_shared<KLWebViewURLProtocol>());
    HostedDelegate delegate(session);
    const auto view = QtEngineWebView::Create(WebViewUse::Hosted);
    view->SetResourceLoadDelegate(&delegate);
    klplatform::WebRequest request;
    request.url = session->GetRootURL();
    view->LoadMainFrame(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner->factory->calls.size() == 1; }, kWaitMs));
    // Only the cookie its own page set a moment ago.
    EXPECT_EQ(owner->factory->calls.front(), R"({"cookies":"fromPage=5","extra":"loaded"})");
    view->SetResourceLoadDelegate(nullptr);
}

TEST_F(WebEngineViewTest, PageLeavesItsOriginOnlyThroughTheBrowser)
{
    EmbeddedPage page;
    ASSERT_TRUE(page.WaitForTitle("200 "));
    // A link elsewhere opens in the user's browser, not in the view.
    page.view->Widget()->page()->runJavaScript(
        QStringLiteral("document.getElementById('away').click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, kWaitMs));
    EXPECT_EQ(opened, std::vector<std::string>{"https://elsewhere.invalid/page"});
    // The engine tells a script's navigation as a link too; one to a local
    // file goes nowhere.
    for (const char* script : {"location.href = 'file:///etc/passwd'",
                               "location.href = 'https://elsewhere.invalid/script'"})
    {
        SCOPED_TRACE(script);
        page.view->Widget()->page()->runJavaScript(QString::fromUtf8(script));
        std::optional<bool> ran;
        page.view->CallScriptFunction({"app", "files"}, "count", {"a", "b"},
                                      [&](bool called, const std::optional<std::string>&)
                                      { ran = called; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran.has_value(); }, kWaitMs));
        EXPECT_TRUE(*ran);
        EXPECT_EQ(page.view->GetMainFrameURL(), "http://webViewInternalHost/page.html");
        EXPECT_EQ(page.view->Widget()->page()->url().host(), QStringLiteral("webviewinternalhost"));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://elsewhere.invalid/page",
                                                "https://elsewhere.invalid/script"}));
    // Another page of the program's own is answered in the process again.
    page.view->Widget()->page()->runJavaScript(
        QStringLiteral("location.href = '/page.html?again'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.owner->factory->calls.size() == 2; }, kWaitMs));
    // The engine writes the host in lower case.
    EXPECT_EQ(page.view->GetMainFrameURL(), "http://webviewinternalhost/page.html?again");
    EXPECT_EQ(opened.size(), 2u);
}

// The view's calls into the page's script, and the owner's through its
// script caller: the engine answers later, so an owner's call counts as made
// when it was handed over, and a function the page lacks is logged once its
// answer came back.
TEST_F(WebEngineViewTest, CallsIntoThePageScript)
{
    const kltest::LogFileCapture log(klhelper::LogLevelWarning);
    EmbeddedPage page;
    ASSERT_TRUE(page.WaitForTitle("200 "));
    struct Case
    {
        std::vector<std::string> path;
        std::string method;
        bool ran;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {{"app", "files"}, "count", true, std::string("x\"'+</script>")},
        {{"app", "files"}, "nothing", true, std::nullopt},
        {{"app", "missing"}, "count", false, std::nullopt},
        {{}, "noSuchFunction", false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        std::optional<std::pair<bool, std::optional<std::string>>> answer;
        page.view->CallScriptFunction(c.path, c.method, {"x\"'", "</script>"},
                                      [&](bool ran, const std::optional<std::string>& value)
                                      { answer.emplace(ran, value); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWaitMs));
        EXPECT_EQ(answer->first, c.ran);
        EXPECT_EQ(answer->second, c.value);
    }

    const auto caller = page.session->GetJavaScriptCaller();
    EXPECT_EQ(caller->CallJavaScript(L"app.files.count", {L"1", L"2"}).errorCode, 0);
    EXPECT_EQ(caller->CallJavaScript(L"app.missing.count", {L"1"}).errorCode, 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log.Contains("'app.missing.count' failed"); }, kWaitMs));
    // A round trip more: the found function's answer logged nothing.
    std::optional<bool> ran;
    page.view->CallScriptFunction({"app", "files"}, "count", {},
                                  [&](bool called, const auto&) { ran = called; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.has_value(); }, kWaitMs));
    EXPECT_EQ(log.CountContaining("failed with arguments"), 1u);
}

// A hosted window's page from a web server: the engine's view (the desktop
// view's maker), its title becoming the window's, the load reported with the
// page's address; an address that does not answer reports the failure alone.
TEST_F(WebEngineViewTest, HostedWindowFollowsItsPageFromTheNetwork)
{
    kltest::LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    server.SetAnswer("/hosted", {200,
                                 "<html><head><title>Hosted page</title></head>"
                                 "<body>hosted</body></html>"});
    struct Case
    {
        std::string url;
        bool loads;
    };
    for (const Case& c : {Case{server.Url("/hosted"), true}, Case{"http://127.0.0.1:1/", false}})
    {
        SCOPED_TRACE(c.url);
        const auto window = std::make_shared<HostedWebWindowController>();
        const auto& page = window->GetWebViewController();
        ASSERT_NE(std::dynamic_pointer_cast<QtEngineWebView>(page->GetWebView()), nullptr);
        page->SetTargetURL(c.url);
        page->SetWebViewContentSize(400, 300);
        std::vector<std::string> loaded;
        int errors = 0;
        page->SetDidLoadCallback([&](const std::string& url, const std::string&)
                                 { loaded.push_back(url); });
        page->SetErrorCallback([&] { ++errors; });
        window->ShowWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.empty() || errors > 0; }, kWaitMs));
        if (c.loads)
        {
            EXPECT_EQ(loaded, std::vector<std::string>{c.url});
            EXPECT_EQ(errors, 0);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window->GetWindow()->GetTitle() == "Hosted page"; }, kWaitMs));
            // The channel asks at the page's own origin, which nothing of the
            // program's answers: the internal host's handlers stay out of
            // its reach, also by a path that names that host.
            const auto engine = std::dynamic_pointer_cast<QtEngineWebView>(page->GetWebView());
            engine->Widget()->page()->runJavaScript(QStringLiteral(
                "Promise.all(['/call', '//webViewInternalHost/call', 'call'].map(function (path) {"
                "  return webViewInternal.request('POST', path, '{}');"
                "})).then(function (answers) {"
                "  document.title = answers.map(function (a) { return a.status; }).join(' ');"
                "});"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window->GetWindow()->GetTitle() == "404 404 400"; }, kWaitMs))
                << window->GetWindow()->GetTitle();
        }
        else
        {
            EXPECT_TRUE(loaded.empty());
            EXPECT_EQ(errors, 1);
        }
        window->Close();
    }
}

}  // namespace
}  // namespace klgui

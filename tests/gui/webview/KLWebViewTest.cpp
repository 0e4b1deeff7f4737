#include "gui/webview/KLWebView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/HostedWebViewController.h"
#include "gui/webview/CloudStorageWebView.h"
#include "gui/webview/KLWebViewCookieStorage.h"
#include "gui/webview/WebViewNetworkLoader.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/http/NginxServer.h"
#include "tests/support/http/ScriptedHttpServer.h"

namespace klgui
{
namespace
{
using klplatform::HeadlessWebView;

// The owner of a page loaded from elsewhere, with its root dispatcher.
class PageOwner : public BrowserUI::IBrowserUIController
{
public:
    std::wstring GetRootPath() const override { return rootPath; }
    std::shared_ptr<BrowserUI::IJavaScriptCallerReceiver> GetJavaScriptCallerReceiver() override
    {
        return nullptr;
    }
    std::shared_ptr<BrowserUI::CHttpRequestDispatcher> GetHttpRequestDispatcher() override
    {
        return dispatcher;
    }
    void Create() override {}

    std::wstring rootPath;
    std::shared_ptr<BrowserUI::CHttpRequestDispatcher> dispatcher =
        std::make_shared<BrowserUI::CHttpRequestDispatcher>();
};

// The test's thread runs the main loop; page loads come back through it.
class KLWebViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadCall(m_main.call);
        SharedCookieStorage().ClearCookies();
    }
    void TearDown() override
    {
        RemoveWebViewNetworkLoader();
        SetMainThreadCall(nullptr);
    }

    // Runs `body` on the main loop, then the loop until `done` holds.
    void RunUntil(const std::function<void()>& body, const std::function<bool()>& done)
    {
        m_main.RunWith(
            [&]
            {
                body();
                m_main.loop->RunUntil(done);
                m_main.loop->Stop();
            });
    }

    static bool Settled(const std::shared_ptr<klplatform::HeadlessWindow>& window)
    {
        const auto state = window->GetLabel("State").value_or("");
        return state == "Loaded" || state.rfind("Failed", 0) == 0;
    }

    kltest::MainThreadTestLoop m_main;
};

TEST_F(KLWebViewTest, APageLoadsThroughARedirectWithItsCookiesAndAnswersPageRequests)
{
    kltest::ScriptedHttpServer server;
    std::string failure;
    ASSERT_TRUE(server.Start(
        R"({"/start": [{"status": 302, "headers": [["Location", "/page.html"],
                         ["Set-Cookie", "s=1; Path=/"], ["Set-Cookie", "secret=2; Secure"]]}],
            "/page.html": [{"headers": [["Content-Type", "text/html"]],
                            "body": "<html><head><TITLE> The \n  picker </title></head></html>"}],
            "/api": [{"echo": true}]})",
        failure))
        << failure;
    InstallWebViewNetworkLoader();
    const auto owner = std::make_shared<PageOwner>();
    auto session =
        std::make_shared<KLWebViewSession>(owner, std::make_shared<KLWebViewURLProtocol>());
    session->SetRootURL(server.Url("/start"));
    session->SetWindowTitle("Web page");
    int closed = 0;
    session->SetWindowWillCloseHandler([&closed] { ++closed; });
    auto controller = std::make_shared<KLWebViewWindowController>(session);
    const auto window = controller->GetWindow();

    RunUntil([&] { controller->ShowWindow(); }, [&] { return Settled(window); });
    EXPECT_EQ(window->GetTitle(), "Web page");
    EXPECT_EQ(window->GetLabel("State"), "Loaded");
    EXPECT_EQ(window->GetLabel("Page"), server.Url("/page.html"));
    EXPECT_EQ(window->GetLabel("Title"), "The picker");
    // Hidden from partners by default; nothing can be dropped on the page.
    EXPECT_EQ(controller->GetDontGrabThisWindow().GetWindowID(), window->GetNumber());
    EXPECT_FALSE(controller->GetWebView()->AcceptsDrops());
    // The focus block hears the window's key state at once, then each change.
    std::vector<bool> focus;
    controller->SetOnHasFocusBlock([&focus](bool key) { focus.push_back(key); });
    controller->WindowResignBecomeKey();
    controller->WindowDidBecomeKey();
    ASSERT_EQ(focus.size(), 3u);
    EXPECT_EQ(focus[0], controller->IsWindowKeyWindow());
    EXPECT_FALSE(focus[1]);
    EXPECT_TRUE(focus[2]);
    // The redirect's cookies reached the store and went with the next
    // request; the secure one stays off plain HTTP.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[1].find("s=1"), std::string::npos) << server.Requests()[1];
    EXPECT_EQ(server.Requests()[1].find("secret"), std::string::npos) << server.Requests()[1];

    RunUntil([&] { EXPECT_TRUE(window->SendPageRequest("POST", "/api", "{\"x\":1}")); },
             [&] { return window->GetLabel("Response").has_value(); });
    const std::string response = window->GetLabel("Response").value_or("");
    EXPECT_EQ(response.rfind("200 ", 0), 0u) << response;
    EXPECT_NE(response.find("s=1"), std::string::npos) << response;

    // The window's close runs the session's handler on a later turn and
    // releases the cookies with the controller.
    RunUntil([&] { controller->Close(); }, [&] { return closed == 1; });
    controller.reset();
    EXPECT_TRUE(SharedCookieStorage().Cookies().empty());
}

TEST_F(KLWebViewTest, InProcessAnswersKeepTheirStatusTypeAndBody)
{
    // An internal page, answered from the owner's dispatcher.
    class Pages : public BrowserUI::IHttpRequestHandlerFactory
    {
    public:
        std::shared_ptr<BrowserUI::IHttpRequestHandler> CreateHandler(
            const std::wstring& path, const BrowserUI::SRequestInfo&) override
        {
            static const std::string kPage = "<title>Inside</title>";
            if (path == L"/index.html")
            {
                return std::make_shared<BrowserUI::CByteBufferRequestHandler>(
                    reinterpret_cast<const std::uint8_t*>(kPage.data()),
                    static_cast<std::uint32_t>(kPage.size()), L"text/html", 200);
            }
            return std::make_shared<BrowserUI::CByteBufferRequestHandler>(nullptr, 0, L"text/plain",
                                                                          404);
        }
    };
    const auto owner = std::make_shared<PageOwner>();
    owner->rootPath = L"/app/index.html";
    auto handlers = std::make_shared<BrowserUI::CHttpRequestToHandlerDispatcher>();
    handlers->AddHandlerFactory(L"/index.html", std::make_shared<Pages>());
    handlers->AddHandlerFactory(L"/missing", std::make_shared<Pages>());
    owner->dispatcher->AddSubDispatcher(L"/app", handlers);
    auto session =
        std::make_shared<KLWebViewSession>(owner, std::make_shared<KLWebViewURLProtocol>());
    EXPECT_EQ(session->GetRootURL(), "http://webViewInternalHost/app/index.html");
    auto controller = std::make_shared<KLWebViewWindowController>(session);
    const auto window = controller->GetWindow();
    RunUntil([&] { controller->ShowWindow(); }, [&] { return Settled(window); });
    EXPECT_EQ(window->GetLabel("Title"), "Inside");

    struct Case
    {
        const char* path;
        const char* response;
    };
    const Case cases[] = {
        // A handler's 404: the status and type, no body.
        {"/app/missing", "404 text/plain "},
        // No handler: status 0 and an empty type.
        {"/app/other", "0  "},
        {"/elsewhere", "0  "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        window->RemoveLabel("Response");
        RunUntil([&] { window->SendPageRequest("GET", c.path, ""); },
                 [&] { return window->GetLabel("Response").has_value(); });
        EXPECT_EQ(window->GetLabel("Response"), std::string(c.response));
    }
    RunUntil([&] { controller->Close(); }, [] { return true; });
}

TEST_F(KLWebViewTest, ScriptCallsReachOnlyRegisteredFunctionsAndFailWithMinusOne)
{
    const auto owner = std::make_shared<PageOwner>();
    auto session =
        std::make_shared<KLWebViewSession>(owner, std::make_shared<KLWebViewURLProtocol>());
    KLWebViewController controller;
    controller.SetWebViewDataSource(session);
    const auto view = HeadlessWebView::Create(MainThreadPoster());
    controller.SetWebView(view);
    std::vector<std::string> received;
    view->RegisterScriptFunction("app.files.add",
                                 [&](const std::vector<std::string>& arguments)
                                 {
                                     received = arguments;
                                     return std::optional<std::string>("ok");
                                 });
    view->RegisterScriptFunction(
        "nothing", [](const std::vector<std::string>&) { return std::optional<std::string>(); });

    const auto caller = session->GetJavaScriptCaller();
    BrowserUI::JavaScriptResult result = caller->CallJavaScript(L"app.files.add", {L"a", L"b"});
    EXPECT_EQ(result.errorCode, 0);
    EXPECT_EQ(received, (std::vector<std::string>{"a", "b"}));
    for (const wchar_t* name : {L"nothing", L"add", L"app.add", L""})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(name));
        result = caller->CallJavaScript(name, {L"x"});
        EXPECT_EQ(result.errorCode, -1);
        EXPECT_NE(result.errorText.find(L"failed with arguments"), std::wstring::npos);
    }
    // The copy entry (8) stays, the link, image, frame and navigation entries go.
    std::vector<WebViewMenuItem> items;
    for (int tag = 1; tag <= 12; ++tag)
    {
        items.push_back({tag, std::to_string(tag)});
    }
    items.push_back({2000, "x"});
    const auto kept = controller.ContextMenuItems(items);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].tag, 8);
}

TEST_F(KLWebViewTest, ThePickersWindowAnswersItsOwnRequestsOverHttpsOnly)
{
    kltest::NginxServer nginx;
    std::string failure;
    ASSERT_TRUE(nginx.Start(failure)) << failure;
    std::ofstream(nginx.Root() + "/picker.html") << "<title>Pick files</title>";
    InstallWebViewNetworkLoader(nginx.CaCertificate());
    const std::string address = nginx.TlsUrl("/picker.html");
    ::setenv("KL_CLOUDSTORAGE_PICKER_URL", address.c_str(), 1);

    std::vector<std::wstring> chosen;
    auto picker = CloudStorage::CloudStorageWebView::CreateCloudFilePickerWindow();
    picker->Open(
        L"{\"oauthData\":[]}", L"", [](const std::wstring&) {},
        [&](const std::wstring& text) { chosen.push_back(text); });
    std::weak_ptr<KLWebViewWindowController> controller = picker->GetWindowController();
    ASSERT_TRUE(controller.lock());
    const auto window = controller.lock()->GetWindow();
    RunUntil([&] { picker->Show(); }, [&] { return Settled(window); });
    EXPECT_EQ(window->GetLabel("State"), "Loaded");
    EXPECT_EQ(window->GetLabel("Title"), "Pick files");
    EXPECT_EQ(window->GetLabel("Page"), address + "?lang=en");
    // The partners see the picker.
    EXPECT_EQ(controller.lock()->GetDontGrabThisWindow().GetWindowID(), 0);

    const auto ask =
        [&](const std::string& method, const std::string& path, const std::string& body)
    {
        window->RemoveLabel("Response");
        RunUntil([&] { window->SendPageRequest(method, path, body); },
                 [&] { return window->GetLabel("Response").has_value(); });
        return window->GetLabel("Response").value_or("");
    };
    EXPECT_EQ(ask("GET", "/kolmarinth_internal/cloudstorage/GetAuthentications.cmd", ""),
              "200 application/json {\"result\":\"Success\",\"content\":{\"oauthData\":[]}}");
    EXPECT_EQ(ask("POST", "/kolmarinth_internal/cloudstorage/FilesSelected.cmd", "{\"files\":[]}"),
              "200 text/plain ");
    EXPECT_EQ(chosen, std::vector<std::wstring>{L"{\"files\":[]}"});
    // The same path over plain HTTP goes to the network and never reaches
    // the picker, not even its handlers' side effects.
    const std::string plain =
        ask("POST", nginx.Url("/kolmarinth_internal/cloudstorage/FilesSelected.cmd"), "{}");
    EXPECT_EQ(plain.rfind("200", 0), std::string::npos) << plain;
    EXPECT_EQ(chosen.size(), 1u);

    // The page's cancel closes the window; the picker is no longer open and
    // the window's controller goes.
    RunUntil(
        [&] { window->SendPageRequest("GET", "/kolmarinth_internal/cloudstorage/Cancel.cmd", ""); },
        [&] { return !picker->IsOpen() && controller.expired(); });
    EXPECT_FALSE(window->IsVisible());
    ::unsetenv("KL_CLOUDSTORAGE_PICKER_URL");
}

TEST_F(KLWebViewTest, AHostedWindowFollowsThePageTitleAndReportsLoadingAndClosing)
{
    kltest::ScriptedHttpServer server;
    std::string failure;
    ASSERT_TRUE(server.Start(R"({"/comment": [{"headers": [["Content-Type", "text/html"]],
                                               "body": "<title>Comment</title>"}]})",
                             failure))
        << failure;
    InstallWebViewNetworkLoader();
    auto hosted = std::make_shared<HostedWebWindowController>();
    const auto& page = hosted->GetWebViewController();
    EXPECT_EQ(page->GetSelectedTabIdentifier(), "HostedBrowserTabButtons");
    page->SetTargetURL(server.Url("/comment"));
    page->SetWebViewContentSize(400, 300);
    std::vector<std::string> calls;
    page->SetWillLoadCallback([&](const std::string& url, const std::string&)
                              { calls.push_back("will " + url); });
    page->SetDidLoadCallback([&](const std::string& url, const std::string&)
                             { calls.push_back("did " + url); });
    int closed = 0;
    page->SetWindowDidCloseCallback([&] { ++closed; });
    const auto window = hosted->GetWindow();
    RunUntil([&] { hosted->ShowWindow(); },
             [&] { return window->GetLabel("State").value_or("") == "Loaded"; });
    const std::string url = server.Url("/comment");
    EXPECT_EQ(calls, (std::vector<std::string>{"will " + url, "will " + url, "did " + url}));
    EXPECT_EQ(window->GetTitle(), "Comment");
    // A sub-frame's title changes nothing.
    page->DidReceiveTitle("Frame", false);
    EXPECT_EQ(window->GetTitle(), "Comment");
    const klplatform::WindowFrame frame = window->GetFrame();
    const klplatform::WindowFrame screen = klplatform::MainScreenFrame();
    EXPECT_EQ(frame.width, 400);
    EXPECT_EQ(frame.height, 300);
    EXPECT_EQ(frame.x, screen.x + (screen.width - 400) / 2);
    EXPECT_EQ(frame.y, screen.y + (screen.height - 300) / 2);

    // A failed load with only the load callback set calls nothing.
    calls.clear();
    page->DidFailLoad("broken");
    EXPECT_TRUE(calls.empty());
    int errors = 0;
    page->SetErrorCallback([&] { ++errors; });
    page->DidFailLoad("broken");
    EXPECT_EQ(errors, 1);

    hosted->Close();
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace klgui

/*
 * These tests pin down how an in-app message is addressed, loaded, shown and withdrawn, and how
 * the message list is downloaded. Address, load and conversion rules are checked against a fake
 * point that counts its loads, with the log as a second witness. The headless point is driven end
 * to end: it loads from a loopback server, reports back through handler callbacks and is inspected
 * through its window. The list download runs through a real squid proxy, where the return value,
 * the holder's flags and the server's request count together show which route was taken.
 */
#include "app/mainwindow/CAdDisplayPoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/mainwindow/ads/CAdProxyHolder.h"
#include "gui/mainwindow/ads/HeadlessAdDisplayPoint.h"
#include "gui/preferences/LoadAdListFromURL.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/gui/support/FakeAdDisplayPoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Polling.h"
#include "tests/support/http/ProxyServers.h"

namespace
{

using klgui::AdTriggerConnectionMode;
using klgui::AdTriggerConnectionStart;
using kltest::FakeAdDisplayPoint;

TEST(AdDisplayPointTest, BuildsItsAddressAndSetsItsParameters)
{
    struct Case
    {
        const char* name;
        std::wstring address;
        std::wstring key;
        std::wstring after;
    };
    // Each row sets one key to 9. A key that is present is replaced where it stands, with or
    // without its trailing equals sign, and an unknown key goes to the end. An address without a
    // question mark stays unchanged, so no first parameter is ever created.
    const Case cases[] = {
        {"replaced", L"http://x/p?a=1&b=2", L"a", L"http://x/p?a=9&b=2"},
        {"key with its equals sign", L"http://x/p?a=1&b=2", L"b=", L"http://x/p?a=1&b=9"},
        {"appended", L"http://x/p?a=1&b=2", L"c", L"http://x/p?a=1&b=2&c=9"},
        {"no parameters: nothing", L"http://x/p", L"c", L"http://x/p"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeAdDisplayPoint point(1, c.address, 2);
        EXPECT_EQ(point.GetAddress(), c.address);
        point.SetUrlParameter(c.key, L"9");
        EXPECT_EQ(point.GetAddress(), c.after);
    }
    // The split drops the question mark and the ampersands; element 0 is the base and the
    // parameters follow in order.
    EXPECT_EQ(FakeAdDisplayPoint::SplitAddress(L"http://x/p?a=1&b=2"),
              (std::vector<std::wstring>{L"http://x/p", L"a=1", L"b=2"}));
}

TEST(AdDisplayPointTest, LoadAndShowRefusesADeletedPointAndShowsALoadedOne)
{
    {
        // The capture lives in its own block, so the counts below cover the deleted point and
        // nothing from the second one.
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        FakeAdDisplayPoint point(4, L"http://x/p", 8);
        point.SetToBeDeleted();
        EXPECT_FALSE(point.LoadAndShow({}));
        EXPECT_EQ(point.loads, 0);
        EXPECT_EQ(log.CountContaining("TAF: LoadAndShow DP=8, 4"), 1u);
        // One line comes from SetToBeDeleted and one from LoadAndShow. A third would mean that
        // LoadAndShow went on past the refusal.
        EXPECT_EQ(log.CountContaining("TAF:"), 2u) << "the deletion and the first line only";
    }
    // The last argument keeps the fake from becoming ready when it loads, which separates "loading
    // started" from "presented".
    FakeAdDisplayPoint point(5, L"http://x/p", 8, false);
    EXPECT_TRUE(point.LoadAndShow({})) << "the answer is whether loading started";
    EXPECT_EQ(point.loads, 1);
    EXPECT_FALSE(point.IsPresented()) << "loading did not make it ready";
    point.MakeReady();
    EXPECT_TRUE(point.LoadAndShow({})) << "the loaded content is presented";
    // Still one load: the second call must present what is already there instead of loading it
    // again.
    EXPECT_EQ(point.loads, 1);
    EXPECT_TRUE(point.IsPresented());
}

TEST(AdDisplayPointTest, TriggerConversions)
{
    kltest::LogFileCapture log;
    // Mode 1 maps to 1, and modes 5 to 10 map to the mode minus 3, so 5 gives 2 and 10 gives 7.
    // The others, 2 to 4 and 11, fall back to 0.
    const std::pair<int, int> modes[] = {{1, 1}, {2, 0}, {3, 0}, {4, 0},  {5, 2}, {6, 3},
                                         {7, 4}, {8, 5}, {9, 6}, {10, 7}, {11, 0}};
    for (const auto& [mode, kind] : modes)
    {
        EXPECT_EQ(AdTriggerConnectionMode::FromTConnectionMode(mode), kind) << mode;
    }
    EXPECT_TRUE(
        log.Contains("AdTriggerConnectionMode::FromTConnectionMode: Cannot convert from 2"));
    // Values 1 to 7 pass through unchanged. The loop steps one past each end, so 0 and 8 both have
    // to yield 0.
    for (int start = 0; start <= 8; ++start)
    {
        EXPECT_EQ(AdTriggerConnectionStart::FromTConnectionStartType(start),
                  start >= 1 && start <= 7 ? start : 0);
    }
    EXPECT_TRUE(
        log.Contains("AdTriggerConnectionStart::FromTConnectionStartType: Cannot convert from 8"));
}

// The headless page: a window with the address and its state, loaded from
// a loopback server.
TEST(HeadlessAdDisplayPointTest, LoadsOverHttpShowsItsWindowAndGivesWayWhenItCannot)
{
    kltest::LoopbackHttpServer http;
    ASSERT_TRUE(http.IsRunning());
    // The answer is registered by path alone and also serves the request with a query. The body
    // carries an entity, a double space and a line break so that the text extraction below has
    // something to convert.
    http.SetAnswer("/page", {200,
                             "<html><head><title>Spring &amp; more</title></head>"
                             "<body><h1>Offer</h1><p>Two  seats<br>free</p></body></html>"});
    // The handler's lambdas hold references to these two vectors, so they are declared before the
    // points that use them.
    std::vector<std::pair<int, int>> suppressed;
    std::vector<int> requested;
    klgui::HeadlessAdDisplayPoint::Handler handler;
    handler.setPlaceSuppressed = [&](int place, int value)
    { suppressed.emplace_back(place, value); };
    handler.requested = [&](int place) { requested.push_back(place); };
    const auto point = klgui::HeadlessAdDisplayPoint::Create(
        3, klhelper::Utf8ToWString(http.Url("/page?a=1")), 8, handler);
    std::vector<int> pressed;
    point->SetButtonCallback(0, [&] { pressed.push_back(0); });
    point->SetButtonCallback(1, [&] { pressed.push_back(1); });

    EXPECT_TRUE(point->LoadAndShow({}));
    // Loading finishes after LoadAndShow has returned, so the test polls. It stops here on a
    // timeout, because the checks that follow need the shown window.
    ASSERT_TRUE(kltest::WaitUntil([&] { return point->GetState() == "shown"; }));
    const auto window = point->GetWindow();
    EXPECT_EQ(window->GetTitle(), "In-app message 8");
    EXPECT_EQ(window->GetLabel("Page"), http.Url("/page?a=1"));
    EXPECT_EQ(window->GetLabel("State"), "shown");
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetButtonTitles(), (std::vector<std::string>{"Action 0", "Action 1"}));
    // The desktop view shows the page's title as a headline and its text;
    // neither prints, the load state shows nothing.
    std::vector<std::pair<klplatform::TextStyle, std::string>> texts;
    // The lambda calls itself for nested views, so it needs a named std::function captured by
    // reference.
    const std::function<void(const klplatform::ViewDescription&)> collect =
        [&](const klplatform::ViewDescription& view)
    {
        if (view.kind == klplatform::ViewKind::Text)
        {
            texts.emplace_back(view.style, view.text);
        }
        for (const auto& child : view.children)
        {
            collect(child);
        }
    };
    collect(window->GetState().content);
    // The entity is decoded, the two spaces collapse into one, and both the end of the heading and
    // the br become newlines.
    EXPECT_EQ(texts, (std::vector<std::pair<klplatform::TextStyle, std::string>>{
                         {klplatform::TextStyle::Caption, http.Url("/page?a=1")},
                         {klplatform::TextStyle::Headline, "Spring & more"},
                         {klplatform::TextStyle::Body, "Offer\nTwo seats\nfree"}}));
    EXPECT_FALSE(window->GetLabel("Offer"));
    EXPECT_EQ(requested, std::vector<int>{8});
    // The place is the third argument of Create, here 8. Showing the window suppresses it with 1,
    // and the button press below lifts that with 0.
    EXPECT_EQ(suppressed, (std::vector<std::pair<int, int>>{{8, 1}}));

    EXPECT_TRUE(window->Press("Action 1"));
    EXPECT_EQ(pressed, std::vector<int>{1});
    // Pressing a button runs only that button's callback and also hides the window.
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(suppressed.back(), std::make_pair(8, 0));

    point->SetToBeDeleted();
    // The window fetched earlier keeps following the point's state.
    EXPECT_EQ(window->GetLabel("State"), "marked to be deleted");

    // A page that is not there: the fallback runs, and the next LoadAndShow
    // leaves it to the caller.
    const auto missing = klgui::HeadlessAdDisplayPoint::Create(
        4, klhelper::Utf8ToWString(http.Url("/missing")), 1, handler);
    // Atomic, so that polling here stays valid if the fallback increments it on another thread.
    std::atomic<int> fallbacks{0};
    EXPECT_TRUE(missing->LoadAndShow([&] { ++fallbacks; }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return fallbacks == 1; }));
    // Nothing waits between the fallback and this check, so the state has to be "failed" before
    // the fallback is called.
    EXPECT_EQ(missing->GetState(), "failed");
    EXPECT_FALSE(missing->GetWindow()->IsVisible());
    EXPECT_FALSE(missing->LoadAndShow([&] { ++fallbacks; }));
    missing->Close();
    point->Close();
}

// A holder that counts the questions about its proxy.
class CountingHolder : public klgui::CAdProxyHolder
{
public:
    bool HasProxy() override
    {
        ++hasProxyCalls;
        return has;
    }
    void GetProxy(std::wstring& host, std::uint16_t& port, std::wstring& user,
                  std::wstring& password) override
    {
        host = L"127.0.0.1";
        port = proxyPort;
        user = proxyUser;
        password = proxyPassword;
        // Runs in the middle of a download, after the proxy data has been handed out, which lets a
        // test change the holder at that moment.
        if (onGet)
        {
            onGet();
        }
    }
    bool Flags(bool expectedUse) { return GetUseProxy() == expectedUse; }

    bool has = true;
    int hasProxyCalls = 0;
    std::uint16_t proxyPort = 0;
    std::wstring proxyUser;
    std::wstring proxyPassword;
    std::function<void()> onGet;
};

// The list download through squid, which wants Basic authentication.
class AdListDownloadTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running. Squid has to start first, because
    // its port is read afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(http.IsRunning());
        http.SetAnswer("/list", {200, R"({"validHours": 1})"});
        kltest::ProxyRules rules;
        rules.user = "alice";
        rules.password = "secret";
        std::string failure;
        ASSERT_TRUE(squid.Start(rules, failure)) << failure;
        holder.proxyPort = squid.Port();
        url = klhelper::Utf8ToWString(http.Url("/list"));
    }

    kltest::LoopbackHttpServer http;
    kltest::SquidProxy squid;
    CountingHolder holder;
    std::wstring url;
};

TEST_F(AdListDownloadTest, TheProxyTable)
{
    // A result of 0 means the list arrived and 1 means the proxy refused. The last two fields are
    // the use-proxy flag after the download and how often HasProxy was asked.
    struct Case
    {
        const char* name;
        bool useProxy;
        bool hasProxy;
        std::wstring user;
        std::wstring password;
        bool changedDuringDownload;
        int result;
        bool useProxyAfter;
        int hasProxyCalls;
    };
    const Case cases[] = {
        {"flag clear: direct, HasProxy not asked", false, true, L"", L"", false, 0, false, 0},
        {"no proxy data: direct", true, false, L"", L"", false, 0, true, 1},
        {"407: the proxy is dropped", true, true, L"alice", L"wrong", false, 1, false, 1},
        {"empty credentials are still passed (407)", true, true, L"", L"", false, 1, false, 1},
        {"407 while the proxy changed: kept", true, true, L"bob", L"x", true, 1, true, 1},
        {"200 through the proxy", true, true, L"alice", L"secret", false, 0, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        holder.SetUseProxy(c.useProxy);
        // Raised before each download, so that finding it lowered afterwards proves the download
        // cleared it.
        holder.SetProxyChanged(true);
        holder.has = c.hasProxy;
        holder.hasProxyCalls = 0;
        holder.proxyUser = c.user;
        holder.proxyPassword = c.password;
        holder.onGet = c.changedDuringDownload
                           ? std::function<void()>([this] { holder.SetProxyChanged(true); })
                           : nullptr;
        // A 407 is answered by squid itself and never reaches this server, so the count grows by
        // one only when the list was delivered.
        const int before = http.RequestCount();
        std::string answer;
        EXPECT_EQ(klgui::LoadAdListFromURL(holder, url, answer), c.result);
        EXPECT_EQ(answer, c.result == 0 ? R"({"validHours": 1})" : "");
        EXPECT_EQ(holder.GetUseProxy(), c.useProxyAfter);
        EXPECT_EQ(holder.hasProxyCalls, c.hasProxyCalls);
        EXPECT_EQ(http.RequestCount(), before + (c.result == 0 ? 1 : 0));
        {
            // The field is read directly here, so the holder's mutex is taken first.
            std::lock_guard<std::mutex> lock(holder.mutex);
            EXPECT_EQ(holder.proxyChanged, c.changedDuringDownload)
                << "cleared at the start of each download";
        }
    }
    EXPECT_NE(squid.AccessLog().find("TCP_DENIED/407"), std::string::npos) << squid.AccessLog();

    // After a 407 the next download goes direct.
    holder.SetUseProxy(true);
    // The holder still has proxy data and no onGet hook from the last table row. The first call
    // fails on the wrong password and clears the flag; the second succeeds with the same password
    // because the proxy is no longer used.
    holder.proxyUser = L"alice";
    holder.proxyPassword = L"wrong";
    std::string answer;
    EXPECT_EQ(klgui::LoadAdListFromURL(holder, url, answer), 1);
    EXPECT_FALSE(holder.GetUseProxy());
    EXPECT_EQ(klgui::LoadAdListFromURL(holder, url, answer), 0);
    EXPECT_EQ(answer, R"({"validHours": 1})");
}

}  // namespace

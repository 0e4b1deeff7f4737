#include "gui/mainwindow/ads/CAdHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/CMessageLayer.h"
#include "app/mainwindow/MessageLayerNeighbours.h"
#include "core/files/LoadFileFromURL.h"
#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/mainwindow/ads/AdTrigger.h"
#include "settings/classes/UserSettings.h"
#include "tests/gui/support/FakeAdDisplayPoint.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Polling.h"

namespace
{

using klgui::CAdHandler;
using kltest::FakeAdDisplayPoint;

// The message layer's way to the contact list, and to this handler.
class AdNeighbours : public klgui::IMessageLayerNeighbours
{
public:
    std::shared_ptr<klshared::IMessageBox> CreateMessageBox(const std::wstring&,
                                                            const std::wstring&,
                                                            const std::wstring&) override
    {
        return nullptr;
    }
    void AddMessageBox(const std::shared_ptr<klshared::IMessageBox>&) override {}
    bool SendRequest(const klhelper::BCommand& command, ResponseFunction response,
                     std::uint32_t timeoutSeconds) override
    {
        return klgui::CBuddyClientSend::SendWithCallback(command, std::move(response),
                                                         timeoutSeconds) != 0;
    }
    bool IsServiceRunning() override { return false; }
    void OnTrigger(int place, int value) override
    {
        CAdHandler::GetInstance()->OnTrigger(place, value);
    }
    int GetMessageForPlace(int place, bool readyOnly) override
    {
        return CAdHandler::GetInstance()->GetMessageForPlace(place, readyOnly);
    }
    void SetMessageAction(int id, int action, std::function<void()> callback) override
    {
        CAdHandler::GetInstance()->SetMessageAction(id, action, std::move(callback));
    }
    bool ShowMessage(int id, std::function<void()> fallback) override
    {
        return CAdHandler::GetInstance()->ShowMessage(id, std::move(fallback));
    }
    boost::signals2::connection ConnectAccountLoginState(std::function<void(int)>) override
    {
        return {};
    }
};

std::shared_ptr<klgui::CAdDisplayPoint> MakeFake(int id, const std::wstring& address, int place)
{
    return std::make_shared<FakeAdDisplayPoint>(id, address, place);
}

std::string Ad(int place, const std::string& extra = {})
{
    return R"({"dp": )" + std::to_string(place) + R"(, "url": "http://127.0.0.1/page)" +
           std::to_string(place) + "\"" + extra + "}";
}

std::string List(const std::vector<std::string>& ads,
                 const std::string& head = R"("validHours": 12, "loadTimeout_msec": 500)")
{
    std::string text = "{" + head + R"(, "ads": [)";
    for (std::size_t index = 0; index < ads.size(); ++index)
    {
        text += (index ? ", " : "") + ads[index];
    }
    return text + "]}";
}

// A handler of its own with fake display points, outside the process-wide
// one (whose triggers the conditions read).
class AdHandlerTest : public ::testing::Test
{
protected:
    AdHandlerTest()
    {
        settings.Set(L"ClientIdOfSession", 123456789);
        settings.Set(L"Version", std::wstring(L"10.0.41404"));
        CAdHandler::Release();
        CAdHandler::SetDisplayFactory(&MakeFake);
        klgui::SetMessageLayerNeighbours(std::make_shared<AdNeighbours>());
    }
    ~AdHandlerTest() override
    {
        if (const auto ads = CAdHandler::Peek())
        {
            ads->Shutdown();
        }
        CAdHandler::Release();
        CAdHandler::SetDisplayFactory(nullptr);
        CAdHandler::SetListDownloader(nullptr);
        klgui::CMessageLayer::Shutdown();
        klgui::SetMessageLayerNeighbours(nullptr);
    }

    std::shared_ptr<FakeAdDisplayPoint> Point(CAdHandler& handler, int id)
    {
        return std::dynamic_pointer_cast<FakeAdDisplayPoint>(handler.GetDisplayPoint(id));
    }

    kltest::GuiSettingsFixture settings;
    kltest::FakeContactListServer server;
};

TEST_F(AdHandlerTest, ListAnswersAndTheirLogLines)
{
    struct Case
    {
        const char* name;
        std::string answer;
        std::vector<std::string> lines;
        int validHours;
    };
    const std::string array = R"([{"dp": 1, "url": "http://x"}])";
    const Case cases[] = {
        {"empty", "", {"TAF: Received answer is empty."}, 24},
        {"blank",
         " \n\t ",
         {"TAF: Received answer is not valid. Request url:  - Answer: \"\""},
         24},
        {"array",
         array,
         {"TAF: Received answer is not valid. Request url:  - Answer: \"" + array.substr(0, 25) +
          "...\""},
         24},
        {"short text", "{x", {"Answer: \"{x\""}, 24},
        {"not JSON", "{x}", {"TAF: Answer cannot be parsed.", "TAF: Request url was "}, 24},
        {"no valid hours",
         List({Ad(2)}, R"("loadTimeout_msec": 5)"),
         {"TAF: Cannot get valid duration from answer.", "TAF: Request url was "},
         24},
        {"no list",
         R"({"validHours": 3, "loadTimeout_msec": 5, "ads": []})",
         {"TAF: No list found."},
         3},
        {"valid", List({Ad(2)}), {}, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        CAdHandler handler;
        handler.ProcessListAnswer(c.answer);
        for (const std::string& line : c.lines)
        {
            EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
        }
        EXPECT_EQ(handler.GetValidHours(), c.validHours);
    }
}

TEST_F(AdHandlerTest, ElementsOutsideThePlacesAreSkippedAndIdsContinueAcrossLists)
{
    CAdHandler handler;
    handler.ProcessListAnswer(List({Ad(0), Ad(3), R"({"dp": "4", "url": "http://x"})", Ad(11),
                                    R"({"dp": 5, "url": 7})", Ad(10), Ad(1)}));
    EXPECT_EQ(handler.GetMessageIDs(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(handler.GetDisplayPoint(1)->GetDisplayPoint(), 3);
    EXPECT_EQ(handler.GetDisplayPoint(2)->GetDisplayPoint(), 10);
    EXPECT_EQ(handler.GetDisplayPoint(3)->GetAddress(), L"http://127.0.0.1/page1");
    EXPECT_EQ(handler.GetLoadTimeout(), 500);

    handler.ProcessListAnswer(List({Ad(4), Ad(8)}));
    EXPECT_EQ(handler.GetMessageIDs(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(AdHandlerTest, PlacesVariantsAndSuppression)
{
    CAdHandler handler;
    handler.ProcessListAnswer(List({Ad(1), Ad(7), Ad(8), Ad(5), Ad(6)}));
    EXPECT_EQ(handler.GetMessageForPlace(1, false), 1);
    handler.OnTrigger(7, 1);
    EXPECT_EQ(handler.GetMessageForPlace(1, false), 2) << "place 1 served by place 7";
    EXPECT_EQ(handler.GetMessageForPlace(1, true), 0) << "not ready yet";
    handler.OnTrigger(6, 1);
    EXPECT_EQ(handler.GetMessageForPlace(5, false), 5);
    EXPECT_EQ(handler.GetMessageForPlace(9, false), 0);

    // A shown place-8 message suppresses the place: the next answers shown
    // without loading anything.
    handler.SetPlaceSuppressed(8, 1);
    EXPECT_TRUE(handler.ShowMessage(3, {}));
    EXPECT_EQ(Point(handler, 3)->loads, 0);
    handler.SetPlaceSuppressed(8, 0);
    EXPECT_TRUE(handler.ShowMessage(3, {}));
    EXPECT_EQ(Point(handler, 3)->loads, 1);
    EXPECT_TRUE(Point(handler, 3)->IsPresented());

    // A shown message survives the next list, marked to be deleted.
    handler.RemoveMessages(true);
    EXPECT_EQ(handler.GetMessageIDs(), std::vector<int>{3});
    EXPECT_TRUE(Point(handler, 3)->IsToBeDeleted());
    EXPECT_EQ(handler.GetMessageForPlace(8, false), 0);
    EXPECT_FALSE(handler.ShowMessage(3, {}));
    handler.RemoveMessages(false);
    EXPECT_TRUE(handler.GetMessageIDs().empty());
}

TEST_F(AdHandlerTest, TriggersOfEndedSessions)
{
    const auto ads = CAdHandler::GetInstance();
    ads->SetConnectionTrigger(30, 1, 1);
    EXPECT_TRUE(ads->IsTypePending(2)) << "no list yet";
    ads->ProcessListAnswer(
        List({Ad(2, R"(, "trigger": 2, "sessiondurationinsec": 600)"),
              Ad(3, R"(, "trigger": 2, "connectiontype": 3)"), Ad(4, R"(, "trigger": 6)"),
              Ad(5, R"(, "trigger": 0)"), Ad(6, R"(, "trigger": -2)"),
              Ad(7, R"(, "trigger": 3, "connectiontype": "3")")}));
    EXPECT_EQ(ads->GetTriggerCount(), 3u) << "types 6, 0 and -2 make none";
    struct Case
    {
        std::uint64_t seconds;
        std::uint32_t mode;
        int shown;  // message id, 0 for none
    };
    const Case cases[] = {
        {599, 1, 0},
        {600, 1, 1},
        {10, 6, 2},  // VPN is kind 3
        {10, 5, 0},  // file transfer is kind 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        SCOPED_TRACE(c.mode);
        ads->SetConnectionTrigger(c.seconds, 1, c.mode);
        EXPECT_EQ(ads->TryTrigger(2, false), c.shown);
    }
    EXPECT_EQ(ads->TryTrigger(3, false), 6) << "a condition given as a string is ignored";
    EXPECT_EQ(ads->GetTriggerValue(klgui::CAdHandler::kIdleDuration), 0);
}

TEST_F(AdHandlerTest, APendingTypeShowsOnceAfterTheNextListAndTheFirstShownTriggerWins)
{
    const auto ads = CAdHandler::GetInstance();
    ads->SetConnectionTrigger(700, 2, 9);
    ASSERT_TRUE(ads->IsTypePending(2));
    ads->ProcessListAnswer(
        List({Ad(2, R"(, "trigger": 2, "connectiontype": 6)"), Ad(3, R"(, "trigger": 2)")}));
    ads->ShowPendingTriggers();
    EXPECT_FALSE(ads->IsTypePending(2));
    EXPECT_EQ(Point(*ads, 1)->loads, 1);
    EXPECT_EQ(Point(*ads, 2)->loads, 0) << "the first in list order was shown";

    // A place that is suppressed counts as shown: the first still wins.
    Point(*ads, 1)->Close();
    ads->SetPlaceSuppressed(2, 1);
    EXPECT_EQ(ads->TryTrigger(2, true), 1);
    EXPECT_EQ(Point(*ads, 2)->loads, 0);
    // A page that cannot be shown gives way to the next trigger.
    ads->SetPlaceSuppressed(2, 0);
    Point(*ads, 1)->SetToBeDeleted();
    EXPECT_EQ(ads->TryTrigger(2, true), 2);
    EXPECT_EQ(Point(*ads, 2)->loads, 1);
}

// The list from the servers' message 35 over the contact list, downloaded
// from a loopback server.
TEST_F(AdHandlerTest, TheListAddressComesFromMessage35AndTheListFromItsServer)
{
    kltest::LoopbackHttpServer http;
    ASSERT_TRUE(http.IsRunning());
    http.SetAnswer("/ads", {200, List({Ad(8), Ad(1)})});
    klhelper::BCommand address(31);
    address.AddParamUInt(26, 35);
    address.AddParamUInt(23, 5);
    address.AddParam(8, klhelper::Utf8ToWString(http.Url("/ads")));
    server.masterMessages[35] = address;
    CAdHandler::SetListDownloader([](const std::wstring& url, std::string& answer)
                                  { return klhelper::LoadFileFromURL(url, answer, 10); });
    settings.Set(L"Is_Logged_In", true);

    const auto ads = CAdHandler::GetInstance();  // its timer asks for message 35 at once
    server.Pump();
    ASSERT_TRUE(kltest::WaitUntil([&] { return ads->GetMessageIDs().size() == 2; }));
    ads->WaitForListRequest();
    const auto targets = http.Targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].substr(0, targets[0].find("&osVersion=")),
              "/ads?language=" + klhelper::WStringToUtf8(klshared::GetLanguageSetting()) +
                  "&klModul=" + std::to_string(klhelper::GetEdition()) +
                  "&klVersion=10.0.41404&os=OSX");
    EXPECT_NE(
        targets[0].find("&accId=0&clientId=123456789&dps=%5B%201%2C%202%2C%203%2C%207%2C%208%20%5D"
                        "&jVer=2&oem=&canupdate=0"),
        std::string::npos)
        << targets[0];
    EXPECT_EQ(ads->GetValidHours(), 12);

    // The same address again starts a new request.
    ads->OnMasterMessage(35);
    ASSERT_TRUE(kltest::WaitUntil([&] { return http.Targets().size() == 2; }));
    ads->WaitForListRequest();
    EXPECT_EQ(ads->GetMessageIDs(), (std::vector<int>{3, 4})) << "pages not shown are dropped";

    // "noRetry" ends it for good, also when the timer runs.
    klhelper::BCommand noRetry(address);
    noRetry.AddParam(8, std::wstring(L"noRetry"));
    server.PushMasterMessage(noRetry, 1);
    EXPECT_FALSE(ads->IsEnabled());
    ads->OnTimer();
    server.Pump();
    const auto requests = server.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const klhelper::BCommand& r) { return r.GetCommandType() == 38; }),
              1);
    EXPECT_EQ(http.Targets().size(), 2u);
}

}  // namespace

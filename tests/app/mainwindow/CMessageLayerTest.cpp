#include "app/mainwindow/CMessageLayer.h"

#include <gtest/gtest.h>

#include <boost/signals2/signal.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/IMasterMessageHandler.h"
#include "app/mainwindow/MessageLayerNeighbours.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/ProductVersion.h"
#include "core/system/AdminUser.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/CButtonPropertiesType.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/InertMessageBox.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klgui::CMessageLayer;
using klhelper::BCommand;
using Buttons = klhelper::CButtonPropertiesType;

// A box that records what the layer made of the message; a test presses
// its buttons or lets its timer run out.
class ScriptedMessageBox : public kltest::InertMessageBox
{
public:
    struct Button
    {
        std::wstring text;
        ButtonCallback action;
    };

    void SetButton(int index, const std::wstring& label, ButtonCallback callback) override
    {
        buttons[index] = Button{label, std::move(callback)};
    }
    void SetTimer(int seconds, MessageBoxButton button) override
    {
        timerSeconds = seconds;
        timerButton = button;
    }
    void Show() override { shown = true; }
    void ShowWithCallback(ResultCallback callback) override
    {
        result = std::move(callback);
        shown = true;
    }
    void Press(int position)
    {
        const Button& button = buttons.at(position);
        if (button.action)
        {
            button.action();
        }
        if (result)
        {
            result(position, false);
        }
    }

    std::wstring title;
    std::wstring text;
    std::wstring suppressionKey;
    std::map<int, Button> buttons;
    int timerSeconds = 0;
    int timerButton = -1;
    bool shown = false;
    ResultCallback result;
};

// The layer's neighbours: scripted boxes, the contact-list send path of
// the interface, and in-app messages as the test sets them up.
class TestNeighbours : public klgui::IMessageLayerNeighbours
{
public:
    std::shared_ptr<klshared::IMessageBox> CreateMessageBox(const std::wstring& caption,
                                                            const std::wstring& message,
                                                            const std::wstring& key) override
    {
        auto box = std::make_shared<ScriptedMessageBox>();
        box->title = caption;
        box->text = message;
        box->suppressionKey = key;
        boxes.push_back(box);
        return box;
    }
    void AddMessageBox(const std::shared_ptr<klshared::IMessageBox>& box) override
    {
        handed.push_back(box);
    }
    bool SendRequest(const BCommand& command, ResponseFunction response,
                     std::uint32_t timeoutSeconds) override
    {
        return klgui::CBuddyClientSend::SendWithCallback(command, std::move(response),
                                                         timeoutSeconds) != 0;
    }
    bool IsServiceRunning() override { return serviceRunning; }
    void OnTrigger(int place, int value) override { triggers.emplace_back(place, value); }
    int GetMessageForPlace(int place, bool) override
    {
        places.push_back(place);
        const auto found = inAppByPlace.find(place);
        return found != inAppByPlace.end() ? found->second : 0;
    }
    void SetMessageAction(int id, int action, std::function<void()> callback) override
    {
        actions[{id, action}] = std::move(callback);
    }
    bool ShowMessage(int id, std::function<void()> fallback) override
    {
        shownInApp.push_back(id);
        lastFallback = std::move(fallback);
        return inAppShows;
    }
    boost::signals2::connection ConnectAccountLoginState(std::function<void(int)> slot) override
    {
        return loginState.connect(std::move(slot));
    }

    std::vector<std::shared_ptr<ScriptedMessageBox>> boxes;
    std::vector<std::shared_ptr<klshared::IMessageBox>> handed;
    bool serviceRunning = false;
    std::vector<std::pair<int, int>> triggers;
    std::vector<int> places;
    std::map<int, int> inAppByPlace;
    std::map<std::pair<int, int>, std::function<void()>> actions;
    std::vector<int> shownInApp;
    std::function<void()> lastFallback;
    bool inAppShows = true;
    boost::signals2::signal<void(int)> loginState;
};

Buttons::ButtonProperties Button(std::uint32_t id, std::uint32_t action, std::wstring text,
                                 std::wstring parameter = {}, std::uint32_t timer = 0)
{
    Buttons::ButtonProperties button;
    button.buttonID = id;
    button.action = action;
    button.text = std::move(text);
    button.parameter = std::move(parameter);
    button.timerSeconds = timer;
    return button;
}

// A boolean parameter: one byte.
void AddFlag(BCommand& command, std::uint8_t number)
{
    const std::uint8_t set = 1;
    command.AddParam(number, &set, 1);
}

// A message of the servers as they send it.
BCommand Message(int id, int displayType, const std::wstring& text,
                 const std::vector<Buttons::ButtonProperties>& buttons = {})
{
    BCommand message(31);
    message.AddParamUInt(26, static_cast<std::uint32_t>(id));
    message.AddParamUInt(23, static_cast<std::uint32_t>(displayType));
    message.AddParam(8, text);
    message.AddParam(20, std::wstring(L"Caption ") + std::to_wstring(id));
    message.SetParamVector(28, buttons, &Buttons::ToBytes);
    return message;
}

class MessageLayerTest : public ::testing::Test
{
protected:
    MessageLayerTest()
    {
        settings.Set(L"ClientIdOfSession", 123456789);
        settings.Set(L"Version", std::wstring(L"10.0.41404"));
        klgui::SetMessageLayerNeighbours(neighbours);
        CMessageLayer::Init();
        server.Pump();
    }
    ~MessageLayerTest() override
    {
        CMessageLayer::Shutdown();
        klgui::SetMessageLayerNeighbours(nullptr);
    }

    kltest::GuiSettingsFixture settings;
    kltest::FakeContactListServer server;
    std::shared_ptr<TestNeighbours> neighbours = std::make_shared<TestNeighbours>();
};

TEST_F(MessageLayerTest, ReadsTheServersMessageTable)
{
    struct Case
    {
        const char* name;
        BCommand message;
        bool valid;
    };
    BCommand lines = Message(7, 1, L"first\\nsecond\\nthird");
    BCommand ftp = Message(8, 1, L"x", {Button(1, 4, L"Open", L"ftp://example.test/")});
    BCommand web = Message(8, 1, L"x", {Button(1, 4, L"Open", L"www.example.test")});
    BCommand noSize = Message(9, 2, L"");
    noSize.AddParam(24, std::wstring(L"https://example.test/page"));
    noSize.AddParamUInt(33, 100);
    BCommand largest(noSize);
    largest.AddParamUInt(32, 5000);
    largest.AddParamUInt(33, 5000);
    BCommand tooLarge(largest);
    tooLarge.AddParamUInt(33, 5001);
    BCommand badAddress(largest);
    badAddress.AddParam(24, std::wstring(L"HTTP://example.test"));
    const Case cases[] = {
        {"line feeds", lines, true},
        {"ftp action address", ftp, false},
        {"www action address", web, true},
        {"web dialog without height", noSize, false},
        {"web dialog of 5000 by 5000", largest, true},
        {"web dialog too wide", tooLarge, false},
        {"web dialog address in upper case", badAddress, false},
        {"text only without text", Message(10, 5, L""), false},
        {"text only", Message(10, 5, L"t"), true},
        {"display type 0", Message(11, 0, L"t"), false},
        {"display type 6", Message(11, 6, L"t"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CMessageLayer::GetMessageParametersFromBCommand(c.message).valid, c.valid);
    }
    EXPECT_EQ(CMessageLayer::GetMessageParametersFromBCommand(lines).text, L"first\nsecond\nthird");
}

TEST_F(MessageLayerTest, AMalformedButtonListLeavesAUsableMessageWithoutButtons)
{
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    BCommand message = Message(12, 1, L"text", {Button(1, 1, L"OK")});
    const auto list = message.GetParam(28);
    for (const std::uint32_t cut : {2u, 4u + 9u, list.length - 1})
    {
        SCOPED_TRACE(cut);
        BCommand truncated(message);
        truncated.AddParam(28, list.Data(), static_cast<std::int32_t>(cut));
        const auto parameters = CMessageLayer::GetMessageParametersFromBCommand(truncated);
        EXPECT_TRUE(parameters.buttons.empty());
        EXPECT_TRUE(parameters.valid);
    }
    EXPECT_EQ(log.CountContaining("Caught exception while retrieving ButtonProperties: "), 3u);
    EXPECT_TRUE(log.Contains("length could not be read"));
}

TEST_F(MessageLayerTest, ShowsAStoredMessageAsABoxWithButtonsInTheirPositions)
{
    server.PushMasterMessage(
        Message(7, 1, L"Hello @@id@@ and @@id@@ in @@lng@@",
                {Button(2, 3, L"Second"), Button(1, 2, L"First", {}, 30), Button(9, 2, L"Stray"),
                 Button(4, 4, L"Web", L"https://x.test/@@id@@")}),
        1);
    std::vector<std::pair<std::uint32_t, bool>> results;
    const auto result =
        CMessageLayer::ShowMessageFromID(7, {},
                                         [&results](std::uint32_t action, bool timedOut)
                                         { results.emplace_back(action, timedOut); });

    ASSERT_EQ(result, CMessageLayer::Shown);
    EXPECT_FALSE(CMessageLayer::IsShowableType(&result));
    ASSERT_EQ(neighbours->boxes.size(), 1u);
    const auto& box = *neighbours->boxes[0];
    EXPECT_EQ(box.title, L"Caption 7");
    EXPECT_EQ(box.text, L"Hello 123456789 and @@id@@ in " + TranslateStringID(L"IDS_LNG"))
        << "each placeholder is replaced once";
    EXPECT_TRUE(box.suppressionKey.empty());
    ASSERT_EQ(box.buttons.size(), 3u) << "button ID 9 has no place";
    EXPECT_EQ(box.buttons.at(0).text, L"First");
    EXPECT_EQ(box.buttons.at(2).text, L"Second");
    EXPECT_EQ(box.buttons.at(3).text, L"Web");
    EXPECT_EQ(box.timerSeconds, 30);
    EXPECT_EQ(box.timerButton, 0);
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(neighbours->handed.size(), 1u);

    neighbours->boxes[0]->Press(2);
    neighbours->boxes[0]->result(0, true);
    EXPECT_EQ(results, (std::vector<std::pair<std::uint32_t, bool>>{{3, false}, {2, true}}));
}

TEST_F(MessageLayerTest, ResultsForIDsOutsideTheRangeAndMessagesNotShown)
{
    settings.Set(L"MsgBoxDontShow\\ML17", true);
    BCommand suppressed = Message(17, 1, L"hidden");
    AddFlag(suppressed, 25);
    server.PushMasterMessage(suppressed, 1);
    BCommand offered = Message(18, 1, L"offered");
    AddFlag(offered, 25);
    server.PushMasterMessage(offered, 1);
    BCommand never = Message(19, 1, L"never");
    never.AddParamUInt(35, 1);
    server.PushMasterMessage(never, 1);
    BCommand administrators = Message(20, 1, L"service or administrator");
    administrators.AddParamUInt(35, 2);
    server.PushMasterMessage(administrators, 1);
    server.PushMasterMessage(Message(21, 5, L"text only"), 1);

    struct Case
    {
        int id;
        CMessageLayer::ShowMessageFromID_Result result;
        bool showable;
    };
    const Case cases[] = {
        {0, CMessageLayer::InvalidID, true},
        {45, CMessageLayer::InvalidID, true},
        {16, CMessageLayer::NotAvailable, true},
        {17, CMessageLayer::AvailableNotShown, false},
        {18, CMessageLayer::Shown, false},
        {19, CMessageLayer::AvailableNotShown, false},
        {20, klhelper::IsAdminUser() ? CMessageLayer::Shown : CMessageLayer::AvailableNotShown,
         false},
        {21, CMessageLayer::AvailableNotShown, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const auto result = CMessageLayer::ShowMessageFromID(c.id, {}, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(CMessageLayer::IsShowableType(&result), c.showable);
    }
    ASSERT_FALSE(neighbours->boxes.empty());
    EXPECT_EQ(neighbours->boxes[0]->suppressionKey, L"MsgBoxDontShow\\ML18");
    EXPECT_EQ(CMessageLayer::GetMessageText(21), L"text only");

    neighbours->serviceRunning = true;
    EXPECT_EQ(CMessageLayer::ShowMessageFromID(20, {}, nullptr), CMessageLayer::Shown);
}

TEST_F(MessageLayerTest, TheRequestGoesOutByteForByteAndItsAnswerIsStored)
{
    server.masterMessages[30] = Message(30, 1, L"from the servers");
    CMessageLayer::RequestMessage(30, false);
    server.Pump();
    ASSERT_TRUE(CMessageLayer::IsMessageAvailable(30));

    CMessageLayer::RequestMessage(30, false);
    server.Pump();
    EXPECT_EQ(server.RequestTypes().size(), 1u) << "an available message is not asked again";

    server.silentTypes.insert(38);
    CMessageLayer::RequestMessage(30, true);
    server.Pump();
    EXPECT_FALSE(CMessageLayer::IsMessageAvailable(30)) << "until the forced request's answer";
    EXPECT_EQ(CMessageLayer::GetMessageText(30), L"");

    const BCommand* request = server.LastRequest(38);
    ASSERT_TRUE(request);
    const auto utf16 = [](const std::wstring& text)
    {
        std::string bytes;
        klhelper::AppendUtf16(text, bytes);
        return bytes + std::string(2, '\0');
    };
    const auto bytesOf = [request](std::uint8_t number)
    { return klhelper::TupleToString(request->GetParam(number)); };
    EXPECT_EQ(request->GetParamUChar(254).second, 3) << "the contact-list class";
    EXPECT_EQ(bytesOf(1), std::string("\x1e\0\0\0", 4));
    EXPECT_EQ(bytesOf(2), utf16(TranslateStringID(L"IDS_LNG")));
    EXPECT_EQ(bytesOf(3), utf16(klhelper::GetCountryCode()));
    EXPECT_EQ(bytesOf(4), std::string("\x15\xcd\x5b\x07", 4)) << "123456789";
    EXPECT_EQ(bytesOf(5), utf16(L"10.0.41404"));
    EXPECT_EQ(bytesOf(6), utf16(klhelper::GetModuleCode()));
    EXPECT_NE(request->GetParamUInt(255).second, 0u);
}

TEST_F(MessageLayerTest, DeliveredMessagesAreStoredOrShownByTheirMode)
{
    kltest::LogFileCapture log;
    server.PushMasterMessage(Message(22, 1, L"stored"), 1);
    EXPECT_TRUE(neighbours->boxes.empty());
    EXPECT_TRUE(CMessageLayer::IsMessageAvailable(22));

    server.PushMasterMessage(Message(23, 1, L"at once"), 2);
    ASSERT_EQ(neighbours->boxes.size(), 1u);
    EXPECT_EQ(neighbours->boxes[0]->text, L"at once");
    EXPECT_FALSE(CMessageLayer::IsMessageAvailable(23)) << "shown, not stored";

    BCommand quiet = Message(24, 1, L"quiet");
    AddFlag(quiet, 21);
    server.PushMasterMessage(quiet, 2);
    EXPECT_EQ(neighbours->boxes.size(), 1u) << "no immediate display";

    server.PushMasterMessage(Message(25, 1, L"x"), 3);
    server.PushMasterMessage(Message(25, 1, L"x"), 0);
    server.PushMasterMessage(Message(26, 9, L"x"), 1);
    EXPECT_TRUE(log.Contains("Invalid mode (3) in MasterMessage."));
    EXPECT_TRUE(log.Contains("No mode info in MasterMessage."));
    EXPECT_TRUE(log.Contains("Message with id 26 was invalid"));
    EXPECT_FALSE(CMessageLayer::IsMessageAvailable(25));
}

TEST_F(MessageLayerTest, ListenersHearTheirMessageAndAreHeldWeakly)
{
    struct Listener : klgui::IMasterMessageHandler
    {
        void OnMasterMessage(int id) override { heard.push_back(id); }
        std::vector<int> heard;
    };
    auto listener = std::make_shared<Listener>();
    server.silentTypes.insert(38);
    const auto connection = CMessageLayer::RegisterMasterMessageHandler(listener, 27, true);
    server.Pump();
    EXPECT_EQ(server.RequestTypes(), std::vector<int>{38}) << "requested, since not available";
    server.PushMasterMessage(Message(27, 5, L"list address"), 1);
    EXPECT_EQ(listener->heard, std::vector<int>{27});

    auto late = std::make_shared<Listener>();
    const auto lateConnection = CMessageLayer::RegisterMasterMessageHandler(late, 27, true);
    EXPECT_EQ(late->heard, std::vector<int>{27}) << "at once for an available message";

    listener.reset();
    server.PushMasterMessage(Message(27, 5, L"again"), 1);
    EXPECT_EQ(late->heard, (std::vector<int>{27, 27}));
}

TEST_F(MessageLayerTest, PartnerCodesOtherThanOrdinaryRequestMessagesSixAndFourteen)
{
    server.silentTypes.insert(38);
    for (const std::uint32_t code : {0u, 10802u})
    {
        CMessageLayer::OnPartnerCode(code);
    }
    server.Pump();
    EXPECT_TRUE(server.Requests().empty());
    CMessageLayer::OnPartnerCode(20001);
    server.Pump();
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].GetParamUInt(1).second, 6u);
    EXPECT_EQ(server.Requests()[1].GetParamUInt(1).second, 14u);
}

TEST_F(MessageLayerTest, InAppPlacesComeFirstForTheirMessages)
{
    server.PushMasterMessage(Message(34, 1, L"server text"), 1);
    neighbours->inAppByPlace = {{2, 102}, {3, 103}, {1, 101}, {5, 105}, {8, 108}};
    for (const int id : {4, 5, 6, 14, 34})
    {
        EXPECT_EQ(CMessageLayer::ShowMessageFromID(id, {}, nullptr), CMessageLayer::Shown);
    }
    EXPECT_EQ(neighbours->places, (std::vector<int>{2, 3, 1, 5, 8}));
    EXPECT_EQ(neighbours->shownInApp, (std::vector<int>{102, 103, 101, 105, 108}));
    EXPECT_EQ(neighbours->triggers, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));
    EXPECT_TRUE(neighbours->boxes.empty());

    // The page's buttons of message 34 answer actions 1 and 9.
    std::vector<std::uint32_t> actions;
    neighbours->places.clear();
    CMessageLayer::ShowMessageFromID(
        34, {}, [&actions](std::uint32_t action, bool) { actions.push_back(action); });
    neighbours->actions.at({108, 0})();
    neighbours->actions.at({108, 1})();
    EXPECT_EQ(actions, (std::vector<std::uint32_t>{1, 9}));

    // When the page cannot be shown, its fallback shows the server's message.
    neighbours->inAppShows = false;
    EXPECT_EQ(CMessageLayer::ShowMessageFromID(34, {{L"server", L"own"}}, nullptr),
              CMessageLayer::Shown);
    ASSERT_EQ(neighbours->boxes.size(), 1u);
    EXPECT_EQ(neighbours->boxes[0]->text, L"own text");
    const auto fallback = neighbours->lastFallback;
    fallback();
    EXPECT_EQ(neighbours->boxes.size(), 2u);
    EXPECT_EQ(CMessageLayer::ShowMessageFromID(14, {}, nullptr), CMessageLayer::NotAvailable);
}

TEST_F(MessageLayerTest, TheAutoActionRunsTheFirstButtonsAction)
{
    kltest::LogFileCapture log;
    server.PushMasterMessage(Message(28, 4, L"", {Button(1, 5, L"auto")}), 1);
    server.PushMasterMessage(Message(29, 4, L""), 1);
    EXPECT_EQ(CMessageLayer::ShowMessageFromID(28, {}, nullptr), CMessageLayer::Shown);
    EXPECT_EQ(CMessageLayer::ShowMessageFromID(29, {}, nullptr), CMessageLayer::Shown);
    EXPECT_TRUE(log.Contains("Action type \"Auto\" invalid for message box."));
    EXPECT_TRUE(log.Contains("Function for auto action is null. Nothing done."));
    EXPECT_TRUE(log.Contains("No properties for auto action. Nothing done."));
    EXPECT_TRUE(neighbours->boxes.empty());
}

TEST_F(MessageLayerTest, SigningInAsksForTheListAddressAndTheAccountForMessage42)
{
    server.silentTypes.insert(38);
    settings.Set(L"Is_Logged_In", true);
    neighbours->loginState(4);
    neighbours->loginState(3);
    server.Pump();
    std::vector<std::uint32_t> asked;
    for (const auto& request : server.Requests())
    {
        asked.push_back(request.GetParamUInt(1).second);
    }
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{35, 42}));
}

}  // namespace

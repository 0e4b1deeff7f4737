#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/master/InstantSupportData.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

using BuddyEvent = CBuddyClientReceive::eCmd;

// The texts of the error boxes open now.
std::vector<std::wstring> OpenErrorBoxes()
{
    const std::string title = klhelper::WStringToUtf8(TranslateStringID(L"IDS_ERROR"));
    std::vector<std::wstring> texts;
    for (const auto& window : klplatform::HeadlessWindow::All())
    {
        if (window->IsVisible() && window->GetTitle() == title)
        {
            texts.push_back(klhelper::Utf8ToWString(window->GetLabel("Message").value_or("")));
        }
    }
    return texts;
}

class CBuddyClientResponsesTest : public ::testing::Test
{
protected:
    CBuddyClientResponsesTest()
    {
        klbuddytypes::tAccountProperties account;
        account.accountID = 31;
        account.sessionID = 32;
        m_server.Root().SetAccountProperties(account);
        m_settings.Set(L"BuddyLoginState", klhelper::PropertyValue(true));
        m_settings.Set(L"ExtCommunicationEnabled", klhelper::PropertyValue(true));
        m_connection = CBuddyClientReceive::ConnectBuddyCommandReceived(
            [this](BuddyEvent event, const BuddyEventPayload& payload)
            {
                m_events.push_back(event);
                if (event == CBuddyClientReceive::BC_WAIT_FOR_RESPONSE)
                {
                    m_waiting.push_back(payload.As<bool>());
                }
            });
        m_server.Endpoint().TakeSent();
    }
    ~CBuddyClientResponsesTest() override
    {
        m_connection.disconnect();
        BuddyResponses::CloseErrorBoxes();
    }

    // Registers a request as the common send does; its number.
    std::uint32_t Pending(std::uint8_t type, PendingCallbacks callbacks = {}, bool report = true)
    {
        const std::uint32_t number = klhelper::BCommand::NewCommandID();
        CBuddyClientReceive::RegisterPendingRequest(number, type, report, 0, std::move(callbacks));
        return number;
    }

    static klhelper::BCommand Answer(std::uint32_t number, std::uint32_t error = 0)
    {
        klhelper::BCommand answer(1);
        answer.AddParamUInt(1, number);
        answer.AddParamUInt(2, error);
        if (error != 0)
        {
            answer.AddParam(14, std::wstring(L"refused"));
        }
        return answer;
    }

    // The events raised, without the waiting state, since the last call.
    std::vector<BuddyEvent> TakeEvents()
    {
        std::vector<BuddyEvent> events;
        for (const BuddyEvent event : m_events)
        {
            if (event != CBuddyClientReceive::BC_WAIT_FOR_RESPONSE)
            {
                events.push_back(event);
            }
        }
        m_events.clear();
        return events;
    }

    // The types of the contact-list requests sent since the last call
    // (settings changes travel on the same link).
    std::vector<int> TakeSentTypes()
    {
        std::vector<int> types;
        for (const auto& sent : m_server.Endpoint().TakeSent())
        {
            if (sent.command.GetParamUChar(254).second == 3)
            {
                types.push_back(sent.command.GetCommandType());
            }
        }
        return types;
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
    boost::signals2::scoped_connection m_connection;
    std::vector<BuddyEvent> m_events;
    std::vector<bool> m_waiting;
};

TEST_F(CBuddyClientResponsesTest, AFailedAnswerReloadsShowsAndAnnouncesByItsRequestType)
{
    struct Case
    {
        std::uint8_t type;
        bool report;
        bool reloads;  // a request for the whole list follows
        bool box;
        bool announced;  // event 6
    };
    const Case cases[] = {
        {6, true, false, true, false},    {10, true, false, true, true},
        {7, true, true, true, false},     {13, true, true, true, false},
        {25, true, true, true, false},    {85, true, true, true, false},
        {16, true, false, true, true},    {31, true, false, false, true},
        {31, false, false, false, false}, {54, true, false, true, true},
        {87, true, false, true, false},   {94, true, false, false, false},
        {134, true, false, false, false}, {129, true, false, false, false},
        {105, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + (c.report ? " reported" : ""));
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const std::uint32_t number = Pending(c.type, {}, c.report);
        CBuddyClientReceive::ProcessCommand(Answer(number, 9));
        EXPECT_EQ(TakeSentTypes(), c.reloads ? std::vector<int>{18} : std::vector<int>{});
        EXPECT_EQ(OpenErrorBoxes(),
                  c.box ? std::vector<std::wstring>{L"refused"} : std::vector<std::wstring>{});
        EXPECT_EQ(TakeEvents(),
                  c.announced ? std::vector<BuddyEvent>{CBuddyClientReceive::BC_ACCOUNT_RESPONSE}
                              : std::vector<BuddyEvent>{});
        EXPECT_TRUE(log.Contains("RequestFailed: request type: " + std::to_string(c.type) +
                                 " requestId: " + std::to_string(number) +
                                 " errorID: 9 errorText: refused"));
        BuddyResponses::CloseErrorBoxes();
        CBuddyClientReceive::ResetPendingRequests();
    }
}

TEST_F(CBuddyClientResponsesTest, TheErrorBoxShowsTheLocalTextOfTheServerMessage)
{
    const std::uint32_t number = Pending(25);
    klhelper::BCommand answer = Answer(number, 9);
    answer.AddParamUInt(3, 56);
    CBuddyClientReceive::ProcessCommand(answer);
    EXPECT_EQ(OpenErrorBoxes(),
              std::vector<std::wstring>{TranslateStringID(L"IDS_PWD_CONFIRM_OLD_NOT_CORRECT")});
    EXPECT_EQ(TakeSentTypes(), std::vector<int>{18});

    // A failed sign-in asks to sign in again below the text.
    CBuddyClientReceive::ProcessCommand(Answer(Pending(8), 9));
    EXPECT_EQ(OpenErrorBoxes().back(),
              L"refused\n\n" + TranslateStringID(L"IDS_BUDDY_SIGNINAGAIN"));
}

TEST_F(CBuddyClientResponsesTest, ASucceededAnswerRaisesTheEventsOfItsRequestType)
{
    struct Case
    {
        std::uint8_t type;
        std::vector<BuddyEvent> events;
    };
    const Case cases[] = {
        // The answer brings its entries through the download, empty here.
        {6,
         {CBuddyClientReceive::BC_BLOCK_REFRESH, CBuddyClientReceive::BC_BLOCK_REFRESH,
          CBuddyClientReceive::BC_ACCOUNT_RESPONSE}},
        {13, {CBuddyClientReceive::BC_ACCOUNT_RESPONSE}},
        {25, {CBuddyClientReceive::BC_ACCOUNT_RESPONSE}},
        {58, {CBuddyClientReceive::BC_ACCOUNT_RESPONSE}},
        {78, {CBuddyClientReceive::BC_NOTIFICATIONS_CHANGED}},
        {94, {CBuddyClientReceive::BC_ACCOUNT_PK_RECEIVED}},
        {18, {}},
        {134, {}},
        // A delete of an entry that the request did not know names nobody.
        {7, {CBuddyClientReceive::BC_ACCOUNT_RESPONSE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.type));
        CBuddyClientReceive::ProcessCommand(Answer(Pending(c.type)));
        EXPECT_EQ(TakeEvents(), c.events);
        EXPECT_TRUE(TakeSentTypes().empty());
        EXPECT_TRUE(OpenErrorBoxes().empty());
    }
    kltest::LogFileCapture log(klhelper::LogLevelError);
    CBuddyClientReceive::ProcessCommand(Answer(Pending(201)));
    CBuddyClientReceive::ProcessCommand(Answer(Pending(202), 4));
    EXPECT_TRUE(log.Contains("BuddyClientReceive.HandleResponse.OK: unknown request type 201"));
    EXPECT_TRUE(log.Contains("BuddyClientReceive.HandleResponse.Error: unknown request type 202"));
}

TEST_F(CBuddyClientResponsesTest, AConfirmedDeleteNamesTheContactOrTheComputer)
{
    std::vector<std::uint32_t> named;
    boost::signals2::scoped_connection names = CBuddyClientReceive::ConnectBuddyCommandReceived(
        [&named](BuddyEvent event, const BuddyEventPayload& payload)
        {
            if (event == CBuddyClientReceive::BC_CONTACT_DELETED ||
                event == CBuddyClientReceive::BC_COMPUTER_DELETED)
            {
                named.push_back(payload.As<std::uint32_t>());
            }
        });
    PendingCallbacks contact;
    contact.deleted.accountId = 77;
    PendingCallbacks computer;
    computer.deleted.clientId = 1000002;
    CBuddyClientReceive::ProcessCommand(Answer(Pending(7, contact)));
    CBuddyClientReceive::ProcessCommand(Answer(Pending(7, computer)));
    EXPECT_EQ(TakeEvents(), (std::vector<BuddyEvent>{CBuddyClientReceive::BC_CONTACT_DELETED,
                                                     CBuddyClientReceive::BC_ACCOUNT_RESPONSE,
                                                     CBuddyClientReceive::BC_COMPUTER_DELETED,
                                                     CBuddyClientReceive::BC_ACCOUNT_RESPONSE}));
    EXPECT_EQ(named, (std::vector<std::uint32_t>{77, 1000002}));
    // A refused delete names nobody.
    CBuddyClientReceive::ProcessCommand(Answer(Pending(7, contact), 3));
    EXPECT_EQ(named.size(), 2u);
}

TEST_F(CBuddyClientResponsesTest, TheResultCallbacksHearTheAnswerOrItsFailure)
{
    std::vector<std::string> heard;
    PendingCallbacks callbacks;
    callbacks.groupKeySet = [&](bool success) { heard.push_back("93 " + std::to_string(success)); };
    callbacks.publicKey =
        [&](bool success, std::uint32_t value, const klhelper::ByteArrayTuple& block)
    {
        heard.push_back("108 " + std::to_string(success) + " " + std::to_string(value) + " " +
                        std::to_string(block.length));
    };
    callbacks.memberKeys =
        [&](bool success, const std::vector<PendingCallbacks::MemberPublicKey>& keys)
    {
        std::string line = "128 " + std::to_string(success);
        for (const auto& key : keys)
        {
            line += " " + std::to_string(key.memberId) + ":" + std::to_string(key.publicKey.length);
        }
        heard.push_back(line);
    };
    callbacks.moved = [&](bool success, const klbuddytypes::TwoValues& moved)
    {
        heard.push_back("149 " + std::to_string(success) + " " + std::to_string(moved[0]) + " " +
                        std::to_string(moved[1]));
    };
    const auto block = klhelper::ByteArrayTuple::Copy("key", 3);

    CBuddyClientReceive::ProcessCommand(Answer(Pending(93, callbacks)));
    CBuddyClientReceive::ProcessCommand(Answer(Pending(93, callbacks), 2));
    klhelper::BCommand key = Answer(Pending(108, callbacks));
    key.AddParamUInt(202, 5);
    key.AddParam(201, block);
    CBuddyClientReceive::ProcessCommand(key);
    CBuddyClientReceive::ProcessCommand(Answer(Pending(108, callbacks), 2));
    klhelper::BCommand members = Answer(Pending(128, callbacks));
    BuddyValues::AddNumberList(members, 201, {4, 6});
    BuddyValues::AddBlockList(members, 202, {block, klhelper::ByteArrayTuple::Copy("k", 1)});
    CBuddyClientReceive::ProcessCommand(members);
    klhelper::BCommand uneven = Answer(Pending(128, callbacks));
    BuddyValues::AddNumberList(uneven, 201, {4, 6});
    BuddyValues::AddBlockList(uneven, 202, {block});
    CBuddyClientReceive::ProcessCommand(uneven);
    klhelper::BCommand moved = Answer(Pending(149, callbacks));
    moved.AddParamUInt(18, 12);
    moved.AddParamUInt(17, 40);
    CBuddyClientReceive::ProcessCommand(moved);
    {
        kltest::LogFileCapture log(klhelper::LogLevelError);
        CBuddyClientReceive::ProcessCommand(Answer(Pending(149, callbacks), 2));
        EXPECT_FALSE(log.Contains("RequestFailed"));
    }

    EXPECT_EQ(heard,
              (std::vector<std::string>{"93 1", "93 0", "108 1 5 3", "108 0 0 0", "128 1 4:3 6:1",
                                        "128 0", "149 1 12 40", "149 0 0 0"}));
}

// Two requests 4 s apart: the second restarts the one timer, which then
// gives both up at once, 10 s after the second.
TEST_F(CBuddyClientResponsesTest, UnansweredRequestsTimeOutTogetherAfterTheLastOne)
{
    int dropped = 0;
    PendingCallbacks first;
    first.dropped = [&] { ++dropped; };
    const std::uint32_t late = Pending(13, first);
    m_server.AdvanceClock(std::chrono::seconds(4));
    bool keySet = true;
    PendingCallbacks second;
    second.groupKeySet = [&](bool success) { keySet = success; };
    Pending(93, second, false);
    EXPECT_EQ(m_waiting, (std::vector<bool>{true, true}));

    kltest::LogFileCapture log(klhelper::LogLevelError);
    m_server.AdvanceClock(std::chrono::milliseconds(9999));
    EXPECT_EQ(dropped, 0);
    m_server.AdvanceClock(std::chrono::milliseconds(1));
    EXPECT_TRUE(
        log.Contains("BuddyList: Response timeout reached. Missing responses (2): 13, 93, "));
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(keySet);
    // The list is asked for again; the lost requests are not repeated.
    EXPECT_EQ(TakeSentTypes(), std::vector<int>{18});
    EXPECT_EQ(OpenErrorBoxes(),
              std::vector<std::wstring>{TranslateStringID(L"IDS_BUDDY_RESPONSE_TIMEOUT")});
    EXPECT_EQ(m_waiting.back(), false);

    // The answer that comes too late finds nothing.
    kltest::LogFileCapture verbose(klhelper::LogLevelVerbose);
    CBuddyClientReceive::ProcessCommand(Answer(late));
    EXPECT_TRUE(verbose.Contains("BuddyClientReceive.ReceivedAccountResponse: request ID " +
                                 std::to_string(late) + " not found in m_pendingchanges"));
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(CBuddyClientResponsesTest, ALostListRequestOrASignedOutListIsNotAskedForAgain)
{
    struct Case
    {
        const char* what;
        std::uint8_t type;
        bool signedIn;
    };
    const Case cases[] = {{"list request", 18, true},
                          {"account change while signed out", 16, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_settings.Set(L"BuddyLoginState", klhelper::PropertyValue(c.signedIn));
        Pending(c.type);
        m_server.AdvanceClock(std::chrono::seconds(10));
        EXPECT_EQ(CBuddyClientReceive::PendingRequestCount(), 0u);
        EXPECT_TRUE(TakeSentTypes().empty());
        EXPECT_TRUE(OpenErrorBoxes().empty());
    }
    // Unreported requests reload without a box.
    m_settings.Set(L"BuddyLoginState", klhelper::PropertyValue(true));
    Pending(25, {}, false);
    m_server.AdvanceClock(std::chrono::seconds(10));
    EXPECT_EQ(TakeSentTypes(), std::vector<int>{18});
    EXPECT_TRUE(OpenErrorBoxes().empty());
}

TEST_F(CBuddyClientResponsesTest, AResetCallsEveryRemovedRequestOnceWithItsFailure)
{
    std::vector<std::string> heard;
    PendingCallbacks info;
    info.groupInfo = [&](const klbuddytypes::BuddyResponse& response,
                         const klbuddytypes::GroupInfoForGroupName& group, bool key)
    {
        heard.push_back("156 " + std::to_string(response.Succeeded()) + " " +
                        std::to_string(group.groupId) + " " + std::to_string(key));
    };
    PendingCallbacks created;
    created.created = [&](const klbuddytypes::BuddyResponse& response, std::uint32_t number) {
        heard.push_back("129 " + std::to_string(response.Succeeded()) + " " +
                        std::to_string(number));
    };
    PendingCallbacks queried;
    queried.queried =
        [&](const klbuddytypes::BuddyResponse& response, const klhelper::InstantSupportData& data)
    {
        heard.push_back("132 " + std::to_string(response.Succeeded()) + " " +
                        std::to_string(data.identifier.GetNumber()));
    };
    PendingCallbacks moved;
    moved.moved = [&](bool success, const klbuddytypes::TwoValues&)
    { heard.push_back("149 " + std::to_string(success)); };
    // A dropped callback is the request's one failure call.
    PendingCallbacks both = info;
    both.dropped = [&] { heard.push_back("dropped"); };
    Pending(156, info);
    Pending(129, created);
    Pending(132, queried);
    Pending(149, moved);
    Pending(156, both);

    CBuddyClientReceive::ResetPendingRequests();
    EXPECT_EQ(heard,
              (std::vector<std::string>{"156 0 0 0", "129 0 0", "132 0 0", "149 0", "dropped"}));
    EXPECT_EQ(CBuddyClientReceive::PendingRequestCount(), 0u);
    EXPECT_FALSE(m_settings.Settings().GetBool(L"ExtCommunicationEnabled"));
    EXPECT_EQ(m_waiting.back(), false);
    // Nothing is left for a time-out to call again.
    m_server.AdvanceClock(std::chrono::seconds(10));
    EXPECT_EQ(heard.size(), 5u);
}

TEST_F(CBuddyClientResponsesTest, ASessionNotFoundSignsInAgainOnlyWithRequestsWaiting)
{
    klhelper::BCommand notFound(82);
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        CBuddyClientReceive::ProcessCommand(notFound);
        EXPECT_FALSE(log.Contains("Relogin"));
    }
    Pending(13);
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    CBuddyClientReceive::ProcessCommand(notFound);
    EXPECT_TRUE(log.Contains(
        "CBuddyClientReceive::ReceivedAccountSessionIdNotFound: Relogin because SessionID not "
        "found"));
    // Without a signed-in account there is nobody to sign in again: said.
    EXPECT_TRUE(log.Contains("CBuddyClientReceive: no signed-in account to sign in again"));
    // The waiting request stays for its answer.
    EXPECT_EQ(CBuddyClientReceive::PendingRequestCount(), 1u);
}

}  // namespace
}  // namespace klgui

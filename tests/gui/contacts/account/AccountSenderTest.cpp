#include "gui/contacts/account/requests/Sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "core/wire/BCommandValues.h"
#include "gui/contacts/ipc/IpcBuddyCommandHandler.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/TestBytes.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klguibackend
{
namespace Detail
{
namespace
{

using klhelper::BCommand;
using kltest::HeardOutcome;

klhelper::ByteArrayTuple Proof()
{
    return kltest::ToTuple(kltest::PatternBytes(32, 0xA5));
}

TEST(AccountSenderTest, RequestsCarryTheirClassIdModeAndTheSessionValuesThatAreSet)
{
    struct Case
    {
        const char* name;
        std::optional<std::uint8_t> commandClass;
        std::optional<std::uint32_t> requestId;
        std::optional<std::uint32_t> mode;
        SessionValues session;
        bool accepted;
        std::uint32_t expectedMode;
    };
    SessionValues signedIn;
    signedIn.accountId = 4711;
    signedIn.sessionNumber = 99;
    signedIn.sessionProof = Proof();
    SessionValues partly;
    partly.accountId = 4711;
    const Case cases[] = {
        {"before a login: class, new ID and mode 2 only", std::nullopt, std::nullopt, std::nullopt,
         SessionValues(), true, 2},
        {"class 0 counts as none", 0, std::nullopt, std::nullopt, SessionValues(), true, 2},
        {"the caller's class, ID and mode are kept", 3, 0x12345678u, 3u, signedIn, true, 3},
        {"signed in: account, session number and proof", std::nullopt, std::nullopt, std::nullopt,
         signedIn, true, 2},
        {"only the values that are set", std::nullopt, std::nullopt, std::nullopt, partly, true, 2},
        {"another class is refused", 6, std::nullopt, std::nullopt, signedIn, false, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        BCommand request(20);
        if (test.commandClass)
        {
            klhelper::AddParamUInt8(request, BCommand::kParamCommandClass, *test.commandClass);
        }
        if (test.requestId)
        {
            request.AddParamUInt(BCommand::kParamCommandId, *test.requestId);
        }
        if (test.mode)
        {
            request.AddParamUInt(249, *test.mode);
        }
        const BCommand before(request);
        ASSERT_EQ(StampAccountRequest(request, test.session), test.accepted);
        if (!test.accepted)
        {
            EXPECT_EQ(kltest::ToHex(request.Serialize()), kltest::ToHex(before.Serialize()))
                << "a refused request is left as it was";
            continue;
        }
        EXPECT_EQ(request.GetParamUChar(254), std::make_pair(1u, std::uint8_t{3}));
        const auto id = request.GetParamUInt(255);
        EXPECT_EQ(id.first, 4u);
        EXPECT_NE(id.second, 0u);
        if (test.requestId)
        {
            EXPECT_EQ(id.second, *test.requestId);
        }
        EXPECT_EQ(request.GetParamUInt(249), std::make_pair(4u, test.expectedMode));
        EXPECT_EQ(request.HasParam(6), test.session.accountId != 0);
        EXPECT_EQ(request.HasParam(22), test.session.sessionNumber != 0);
        EXPECT_EQ(request.HasParam(93), test.session.sessionProof.Length() != 0);
        if (test.session.accountId != 0)
        {
            EXPECT_EQ(request.GetParamUInt(6).second, test.session.accountId);
        }
        if (test.session.sessionNumber != 0)
        {
            EXPECT_EQ(request.GetParamUInt(22).second, test.session.sessionNumber);
        }
        if (test.session.sessionProof.Length() != 0)
        {
            EXPECT_EQ(kltest::ToHex(request.GetParam(93)), kltest::ToHex(Proof()));
        }
    }
}

// The account's requests and the contact list's share the link: every
// class-3 answer reaches both handlers, and each takes only its own.
class AccountSenderLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klgui::CBListRoot::SetInstance(klgui::CBListRoot::Create());
        klgui::CBuddyClientReceive::Create();
        klgui::CBuddyClientReceive::Initialize(std::make_shared<kltest::ManualTimerSource>());
        m_contactList = klgui::IpcBuddyCommandHandler::Create(
            {}, network.link, [](std::function<void()> work) { work(); });
    }
    void TearDown() override
    {
        network.Settle();
        klgui::CBuddyClientReceive::Shutdown();
        klgui::CBuddyClientReceive::Release();
        klgui::CBListRoot::SetInstance(nullptr);
    }

    // The request as the network side received it.
    BCommand Received(std::uint32_t requestId)
    {
        EXPECT_TRUE(network.service->WaitForCommand(
            [requestId](const BCommand& command)
            {
                return command.GetParamUChar(254).second == 3 &&
                       command.GetParamUInt(255).second == requestId;
            }));
        for (const BCommand& command : network.service->GetReceived())
        {
            if (command.GetParamUInt(255).second == requestId)
            {
                return command;
            }
        }
        return BCommand();
    }

    kltest::LinkedInterface network;
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<kltest::ManualTimerSource> clock =
        std::make_shared<kltest::ManualTimerSource>();

private:
    std::shared_ptr<klgui::IpcBuddyCommandHandler> m_contactList;
};

TEST_F(AccountSenderLinkTest, EveryAnswerTypeFindsItsRequestBesideTheContactListsOwn)
{
    auto sender = std::make_shared<Sender>(network.link, dispatcher, clock);
    sender->SetSessionData(4711, 99, Proof(), klencrypt::StoredDataKeyHandle());

    // A request of the contact list waits the whole time.
    std::atomic<int> contactListHeard{0};
    klgui::PendingCallbacks contactCallbacks;
    contactCallbacks.groupKeySet = [&contactListHeard](bool) { ++contactListHeard; };
    const std::uint32_t contactRequest = BCommand::NewCommandID();
    klgui::CBuddyClientReceive::RegisterPendingRequest(contactRequest, 93, false, 0,
                                                       contactCallbacks);

    for (const std::uint8_t answerType : CommandResponseHandler::AnswerTypes())
    {
        SCOPED_TRACE(static_cast<int>(answerType));
        std::vector<HeardOutcome> heard;
        kltest::ScriptedAccountSender recorder;
        auto callables = recorder.Recording(heard);
        BCommand request(33);
        ASSERT_TRUE(sender->SendRequest(request, callables.onResponse, callables.onError,
                                        callables.onTimeout));
        const std::uint32_t requestId = request.GetParamUInt(255).second;
        const BCommand received = Received(requestId);
        EXPECT_EQ(received.GetCommandType(), 33);
        EXPECT_EQ(received.GetParamUInt(253).second, 1u) << "to the network side";
        EXPECT_EQ(received.GetParamUInt(249).second, 2u);
        EXPECT_EQ(received.GetParamUInt(6).second, 4711u);
        EXPECT_EQ(received.GetParamUInt(22).second, 99u);
        EXPECT_EQ(kltest::ToHex(received.GetParam(93)), kltest::ToHex(Proof()));

        network.Send(kltest::AnswerTo(requestId, answerType, L"ok"));
        ASSERT_TRUE(kltest::WaitUntil([&] { return dispatcher->Pending() > 0; }));
        dispatcher->RunAll();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, HeardOutcome::Response);
        EXPECT_EQ(heard[0].requestId, requestId);
        EXPECT_EQ(heard[0].text, L"ok");
    }
    EXPECT_EQ(klgui::CBuddyClientReceive::PendingRequestCount(), 1u);
    EXPECT_EQ(contactListHeard, 0);

    // The contact list's answer, while one of the account's waits.
    std::vector<HeardOutcome> heard;
    kltest::ScriptedAccountSender recorder;
    auto callables = recorder.Recording(heard);
    BCommand request(33);
    ASSERT_TRUE(
        sender->SendRequest(request, callables.onResponse, callables.onError, callables.onTimeout));
    Received(request.GetParamUInt(255).second);
    network.Send(kltest::FailureTo(contactRequest, 1, 5, L""));
    ASSERT_TRUE(kltest::WaitUntil([&] { return contactListHeard == 1; }));
    network.Settle();
    EXPECT_EQ(dispatcher->RunAll(), 0);
    EXPECT_EQ(sender->GetResponseHandler()->PendingRequestCount(), 1u);
    clock->Advance(CommandResponseHandler::kRequestTimeout);
    dispatcher->RunAll();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, HeardOutcome::Timeout);
    EXPECT_EQ(heard[0].commandType, 33);
}

TEST_F(AccountSenderLinkTest, AReleasedSenderHearsNothingMore)
{
    auto sender = std::make_shared<Sender>(network.link, dispatcher, clock);
    std::vector<HeardOutcome> heard;
    kltest::ScriptedAccountSender recorder;
    auto callables = recorder.Recording(heard);
    BCommand first(20);
    BCommand second(4);
    ASSERT_TRUE(
        sender->SendRequest(first, callables.onResponse, callables.onError, callables.onTimeout));
    ASSERT_TRUE(
        sender->SendRequest(second, callables.onResponse, callables.onError, callables.onTimeout));
    const std::uint32_t firstId = first.GetParamUInt(255).second;
    Received(second.GetParamUInt(255).second);
    sender.reset();

    network.Send(kltest::AnswerTo(firstId, 20));
    network.Settle();
    clock->Advance(CommandResponseHandler::kLoginTimeout);
    EXPECT_EQ(dispatcher->RunAll(), 0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(AccountSenderLinkTest, SecureNetworkRequestsCompleteOnTheDispatcher)
{
    auto sender = std::make_shared<Sender>(network.link, dispatcher, clock);
    network.service->SetOnCommand(
        [this](const BCommand& command)
        {
            if (command.GetCommandType() != klhelper::ipclink::Control_SecureNetworkSend)
            {
                return;
            }
            // Destination 1 succeeds with an answer of type 9, any other
            // fails with the secure network's error 3.
            const bool succeed = command.GetParamUInt(2).second == 1;
            BCommand acknowledge(klhelper::ipclink::Control_SecureNetworkAcknowledge,
                                 klhelper::ipclink::ClassControl, nullptr);
            acknowledge.AddParam(1, BCommand(9, 3, nullptr).Serialize());
            acknowledge.AddParamUInt(2, command.GetParamUInt(3).second);
            acknowledge.AddParamUInt(3, succeed ? 0 : 3);
            acknowledge.AddParam(4, std::string("SecureNetwork"));
            network.service->Send(acknowledge);
        });
    std::vector<std::string> heard;
    auto onResponse = [&heard](const std::shared_ptr<BCommand>& answer)
    { heard.push_back("answer " + std::to_string(answer->GetCommandType())); };
    auto onError = [&heard](const boost::system::error_code& error)
    { heard.push_back(std::string("error ") + error.category().name()); };

    BCommand first(20, 3, nullptr);
    ASSERT_TRUE(sender->SendSecureNetworkRequest(first, 1, onResponse, onError));
    EXPECT_TRUE(first.HasParam(255));
    EXPECT_FALSE(first.HasParam(249)) << "no account stamps on this path";
    BCommand second(20, 3, nullptr);
    ASSERT_TRUE(sender->SendSecureNetworkRequest(second, 2, onResponse, onError));
    ASSERT_TRUE(kltest::WaitUntil([&] { return dispatcher->Pending() == 2; }));
    EXPECT_TRUE(heard.empty());
    dispatcher->RunAll();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"answer 9", "error SecureNetwork"}));
}

TEST_F(AccountSenderLinkTest, RefusedRequestsSendAndRegisterNothing)
{
    auto sender = std::make_shared<Sender>(network.link, dispatcher, clock);
    int called = 0;
    auto count = [&called](std::uint8_t) { ++called; };

    BCommand otherClass(20, 6, nullptr);
    EXPECT_FALSE(sender->SendRequest(otherClass, nullptr, nullptr, count));
    EXPECT_FALSE(otherClass.HasParam(255)) << "nothing stamped";

    kltest::LogFileCapture log(klhelper::LogLevelError);
    BCommand classless(20);
    EXPECT_FALSE(sender->SendSecureNetworkRequest(classless, 1, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("Undefined CommandClass"));

    // Without the endpoint nothing can be sent.
    std::weak_ptr<klinterprocessbase::InterProcessBase> gone;
    auto orphan = std::make_shared<Sender>(gone, dispatcher, clock);
    BCommand request(20);
    EXPECT_FALSE(orphan->SendRequest(request, nullptr, nullptr, count));
    EXPECT_EQ(orphan->GetResponseHandler()->PendingRequestCount(), 0u);
    BCommand plain(20, 3, nullptr);
    EXPECT_FALSE(orphan->SendCommand(plain, 1, nullptr));
    EXPECT_FALSE(orphan->SendSecureNetworkRequest(plain, 1, nullptr, nullptr));

    clock->Advance(CommandResponseHandler::kLoginTimeout);
    dispatcher->RunAll();
    EXPECT_EQ(called, 0);
}

}  // namespace
}  // namespace Detail
}  // namespace klguibackend

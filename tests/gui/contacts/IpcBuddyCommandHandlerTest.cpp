#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/ipc/IpcBuddyCommandHandler.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/master/InstantSupportData.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScopedEdition.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using namespace klhelper::ipclink;
namespace accountname = klhelper::ipccontrol::accountname;

// Records the instant-support changes the receiver announces: each carries
// its command's position in the group id.
class RecordingReceiver
{
public:
    void OnEvent(CBuddyClientReceive::eCmd event, const BuddyEventPayload& payload)
    {
        if (event != CBuddyClientReceive::BC_INSTANT_SUPPORT_CHANGED)
        {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_positions.push_back(payload.If<klhelper::InstantSupportData>()->groupID);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::uint32_t> Positions() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_positions;
    }
    std::vector<std::thread::id> Threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint32_t> m_positions;
    std::vector<std::thread::id> m_threads;
};

BCommand BuddyCommand(std::uint8_t type, std::uint32_t position)
{
    BCommand command(type, ClassBuddy, nullptr);
    command.AddParamUInt(202, position);
    return command;
}

TEST(IpcBuddyCommandHandlerTest, ContactListCommandsReachTheReceiverOnTheMainThreadInOrder)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    kltest::LinkedInterface network;
    const auto root = CBListRoot::Create(network.link);
    ASSERT_TRUE(root->HasCommandHandler());
    CBuddyClientReceive::Create();
    RecordingReceiver receiver;
    boost::signals2::scoped_connection connection =
        CBuddyClientReceive::ConnectBuddyCommandReceived(
            [&receiver](CBuddyClientReceive::eCmd event, const BuddyEventPayload& payload)
            { receiver.OnEvent(event, payload); });
    kltest::LogFileCapture log(klhelper::LogLevelWarning);

    // 141 announces a changed instant-support session; 162 is a contact-list
    // type the receiver ignores, 7 a deleted contact (no instant-support
    // event), and 2 no contact-list type at all: it reaches no handler.
    const std::vector<int> sent = {141, 162, 2, 141, 7, 141};
    const std::vector<std::uint32_t> expected = {0, 3, 5};
    // A watchdog: a lost command ends the loop instead of hanging the test.
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    main.RunWith(
        [&]
        {
            for (std::size_t index = 0; index < sent.size(); ++index)
            {
                network.Send(BuddyCommand(static_cast<std::uint8_t>(sent[index]),
                                          static_cast<std::uint32_t>(index)));
            }
            main.loop->RunUntil([&] { return receiver.Positions().size() >= expected.size(); });
            main.loop->Stop(0);
        });
    network.Settle();
    SetMainThreadCall(nullptr);
    connection.disconnect();
    CBuddyClientReceive::Shutdown();
    CBuddyClientReceive::Release();

    EXPECT_EQ(receiver.Positions(), expected);
    for (const std::thread::id& thread : receiver.Threads())
    {
        EXPECT_EQ(thread, std::this_thread::get_id()) << "the main thread";
    }
    EXPECT_TRUE(log.Contains("InterProcessGUI::ProcessBuddyCommand Command 2 not handled"));
    EXPECT_FALSE(log.Contains("Unknown BuddyCommand: 7"));
    EXPECT_FALSE(log.Contains("Unknown BuddyCommand: 162"));
}

TEST(IpcBuddyCommandHandlerTest, AccountNamesAreAnsweredForTheSignedInAccountOrAContact)
{
    struct Case
    {
        const char* name;
        std::optional<std::uint32_t> accountID;
        std::wstring fallback;
        std::uint32_t answeredID;  // parameter 2 of the answer; 0 none
        std::wstring text3;
        std::wstring text4;
    };
    const Case cases[] = {
        {"the signed-in account", std::nullopt, L"", 4242, L"Anna Example", L"anna@example.org"},
        {"account 0 is the signed-in one", 0u, L"", 4242, L"Anna Example", L"anna@example.org"},
        {"a known contact", 77u, L"fallback", 0, L"", L"Bert"},
        {"an unknown contact", 78u, L"fallback", 0, L"", L"fallback"},
        {"an unknown contact without fallback", 79u, L"", 0, L"", L"<unknown user>"},
    };
    // Contacts name the accounts in the full client only.
    const kltest::ScopedEdition fullClient(1);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        kltest::LinkedInterface network;
        const auto root = CBListRoot::Create(network.link);
        klbuddytypes::tAccountProperties account;
        account.accountID = 4242;
        account.displayName = L"Anna Example";
        account.loginName = L"anna@example.org";
        root->SetAccountProperties(account);
        klbuddytypes::GroupRecord group;
        group.groupID = 1;
        ASSERT_TRUE(root->AddGroup(group));
        klbuddytypes::EntryRecord bert;
        bert.entryID = 500;
        bert.groupID = 1;
        bert.accountID = 77;
        bert.alias = L"Bert";
        ASSERT_TRUE(root->AddBuddy(bert));

        BCommand request(37, ClassControl, nullptr);
        request.AddParamUInt(BCommand::kParamCommandId, 515);
        request.AddParamUInt(accountname::kAnswerMask, ProcessTypeDesktop);
        if (test.accountID)
        {
            request.AddParamUInt(accountname::kAccountId, *test.accountID);
        }
        request.AddParam(accountname::kFallbackName, test.fallback);
        network.Send(request);
        const BCommand answer = network.WaitForSent(37);
        EXPECT_EQ(answer.GetParamUInt(BCommand::kParamRequestId).second, 515u);
        EXPECT_EQ(answer.GetParamUInt(ParamTargetMask).second, ProcessTypeDesktop);
        EXPECT_EQ(answer.GetParamUInt(accountname::kAccountId).second, test.answeredID);
        EXPECT_EQ(answer.GetParamString(accountname::kDisplayName).second, test.text3);
        EXPECT_EQ(answer.GetParamString(accountname::kName).second, test.text4);
    }
}

}  // namespace
}  // namespace klgui

#include "session/channel/CPseudoSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/wire/BCommand.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/TestBytes.h"

namespace
{
using klshared::CPseudoSocket;
using kltest::FakeIpcEndpoint;

// Each test uses its own session IDs: the registry is process-wide.
class CPseudoSocketTest : public ::testing::Test
{
protected:
    CPseudoSocketTest() : m_scope(m_endpoint)
    {
        CPseudoSocket::SetUserIdSource([] { return 501; });
    }
    ~CPseudoSocketTest() override { CPseudoSocket::SetUserIdSource(nullptr); }

    static std::shared_ptr<klhelper::BCommand> Command(std::uint8_t type)
    {
        return std::make_shared<klhelper::BCommand>(type, 4, nullptr);
    }

    std::shared_ptr<FakeIpcEndpoint> m_endpoint = std::make_shared<FakeIpcEndpoint>(2, 1);
    kltest::ScopedSessionEndpoint m_scope;
};

TEST_F(CPseudoSocketTest, HandlersTakeCommandsInConnectionOrderAndTheRestIsQueued)
{
    // The counters outlive the socket, whose destruction notifies once more.
    std::vector<std::string> calls;
    int notified = 0;
    const auto socket = CPseudoSocket::GetOrCreate(91001);
    socket->ConnectCommandHandler(
        [&](const std::shared_ptr<klhelper::BCommand>& command)
        {
            calls.push_back("first");
            return command->GetCommandType() == 1;
        },
        {});
    socket->ConnectCommandHandler(
        [&](const std::shared_ptr<klhelper::BCommand>& command)
        {
            calls.push_back("second");
            return command->GetCommandType() == 2;
        },
        {});
    socket->ConnectNotify([&] { ++notified; }, {});

    socket->Deliver(Command(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    socket->Deliver(Command(2));
    socket->Deliver(Command(3));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "second", "first", "second"}));
    EXPECT_EQ(notified, 1);

    std::shared_ptr<klhelper::BCommand> out;
    ASSERT_EQ(socket->Receive(out, false), 1);
    EXPECT_EQ(out->GetCommandType(), 3);
    EXPECT_EQ(socket->Receive(out, false), 4);
}

TEST_F(CPseudoSocketTest, WithoutHandlersEveryCommandIsQueuedAndNotifiedInOrder)
{
    std::vector<int> notifiedSizes;
    const auto socket = CPseudoSocket::GetOrCreate(91011);
    socket->ConnectNotify(
        [&]
        {
            // Raised after the lock was released: the socket may be asked here.
            notifiedSizes.push_back(socket->GetState() == CPseudoSocket::StateOpen ? 1 : 0);
        },
        {});
    for (std::uint8_t type = 1; type <= 3; ++type)
    {
        socket->Deliver(Command(type));
    }
    EXPECT_EQ(notifiedSizes.size(), 3u);
    std::shared_ptr<klhelper::BCommand> out;
    for (std::uint8_t type = 1; type <= 3; ++type)
    {
        ASSERT_EQ(socket->Receive(out, true), 1);
        EXPECT_EQ(out->GetCommandType(), type);
    }
    socket->Close(false);
    EXPECT_EQ(notifiedSizes.size(), 4u);  // the close notifies too
}

TEST_F(CPseudoSocketTest, AnExpiredOwnerDisconnectsItsHandler)
{
    int calls = 0;
    int notes = 0;
    const auto socket = CPseudoSocket::GetOrCreate(91002);
    auto owner = std::make_shared<int>(0);
    const auto handler = socket->ConnectCommandHandler(
        [&](const std::shared_ptr<klhelper::BCommand>&)
        {
            ++calls;
            return true;
        },
        owner);
    const auto notify = socket->ConnectNotify([&] { ++notes; }, owner);
    socket->Deliver(Command(1));
    const int notesWhileOwned = notes;
    owner.reset();
    socket->Deliver(Command(1));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(notes, notesWhileOwned);
    EXPECT_FALSE(handler.connected());
    EXPECT_FALSE(notify.connected());
    std::shared_ptr<klhelper::BCommand> out;
    EXPECT_EQ(socket->Receive(out, false), 1);
}

TEST_F(CPseudoSocketTest, ReceiveAnswersByState)
{
    std::shared_ptr<klhelper::BCommand> out;
    const auto created = CPseudoSocket::Create();
    EXPECT_EQ(created->Receive(out, false), 0);

    const auto socket = CPseudoSocket::GetOrCreate(91003);
    EXPECT_EQ(socket->Receive(out, false), 4);
    socket->Deliver(Command(5));
    socket->Close(false);
    // A queued command is still read after the close, then the state.
    EXPECT_EQ(socket->Receive(out, true), 1);
    EXPECT_EQ(socket->Receive(out, true), 3);
    EXPECT_TRUE(socket->IsClosed());
}

TEST_F(CPseudoSocketTest, ABlockedReaderReturnsWhenAnotherThreadCloses)
{
    const auto socket = CPseudoSocket::GetOrCreate(91004);
    std::atomic<int> result{-1};
    std::thread reader(
        [&]
        {
            std::shared_ptr<klhelper::BCommand> out;
            int answer = 4;
            while (answer == 4)
            {
                answer = socket->Receive(out, true);
            }
            result = answer;
        });
    socket->Close(false);
    reader.join();
    EXPECT_TRUE(result == 2 || result == 3) << result;
}

TEST_F(CPseudoSocketTest, SendStampsTheSessionAndRoutesAnswersOnlyWithACallback)
{
    const auto socket = CPseudoSocket::GetOrCreate(91005);
    struct Case
    {
        const char* name;
        int commandClass;  // -1: none
        bool withCallback;
        int userId;
        int expectedClass;
        bool expectRouting;
    };
    const Case cases[] = {
        {"no class gets 4", -1, false, 501, 4, false},
        {"class 6 is kept", 6, false, 501, 6, false},
        {"callback adds 242 and 241", -1, true, 501, 4, true},
        {"user -1 leaves them out", -1, true, -1, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPseudoSocket::SetUserIdSource([&c] { return c.userId; });
        klhelper::BCommand command(9);
        if (c.commandClass >= 0)
        {
            const std::uint8_t value = static_cast<std::uint8_t>(c.commandClass);
            command.AddParam(254, &value, 1);
        }
        auto callback = c.withCallback
                            ? FakeIpcEndpoint::ResponseCallback(
                                  [](const klhelper::BCommand&, FakeIpcEndpoint::ResponseResult) {})
                            : nullptr;
        ASSERT_TRUE(socket->Send(command, 136, 1, callback, 7));
        const auto sent = m_endpoint->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        const klhelper::BCommand& out = sent[0].command;
        EXPECT_EQ(out.GetParamUChar(254).second, c.expectedClass);
        EXPECT_EQ(out.GetParamUInt(252).second, 91005u);
        EXPECT_EQ(out.GetParamUInt(251).second, 136u);
        EXPECT_EQ(out.HasParam(242), c.expectRouting);
        EXPECT_EQ(out.HasParam(241), c.expectRouting);
        if (c.expectRouting)
        {
            EXPECT_EQ(out.GetParamUInt(242).second, 501u);
            EXPECT_EQ(out.GetParamUChar(241).second, 1);
        }
        EXPECT_EQ(sent[0].mask, 1u);
        EXPECT_EQ(sent[0].withCallback, c.withCallback);
        EXPECT_EQ(sent[0].timeoutSeconds, c.withCallback ? 7u : 0u);
    }
}

TEST_F(CPseudoSocketTest, AUserIdThatCannotBeReadLeavesTheRoutingOut)
{
    const auto socket = CPseudoSocket::GetOrCreate(91006);
    CPseudoSocket::SetUserIdSource([]() -> int { throw std::runtime_error("no user"); });
    klhelper::BCommand command(9);
    ASSERT_TRUE(socket->Send(
        command, 136, 1, [](const klhelper::BCommand&, FakeIpcEndpoint::ResponseResult) {}, 0));
    const auto sent = m_endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].command.HasParam(242));
    EXPECT_FALSE(sent[0].command.HasParam(241));
}

TEST_F(CPseudoSocketTest, SendRefusesWithoutAnOpenSocketOrEndpointAndCountsBytes)
{
    klhelper::BCommand command(9);
    EXPECT_FALSE(CPseudoSocket::Create()->Send(command, 136, 1, nullptr, 0));

    const auto socket = CPseudoSocket::GetOrCreate(91007);
    ASSERT_TRUE(socket->Send(command, 136, 1, nullptr, 0));
    EXPECT_EQ(socket->GetBytesSent(), command.GetSerializedSize64());
    {
        kltest::ScopedSessionEndpoint none(nullptr);
        EXPECT_FALSE(socket->Send(command, 136, 1, nullptr, 0));
    }
    socket->Close(false);
    EXPECT_FALSE(socket->Send(command, 136, 1, nullptr, 0));
    m_endpoint->TakeSent();
}

TEST_F(CPseudoSocketTest, ADisabledSocketDropsCommandsButSessionValuesStillGoOut)
{
    const auto socket = CPseudoSocket::GetOrCreate(7);
    socket->SetEnabled(false);
    klhelper::BCommand command(9);
    EXPECT_TRUE(socket->Send(command, 136, 1, nullptr, 0));
    EXPECT_TRUE(m_endpoint->TakeSent().empty());
    EXPECT_EQ(socket->GetBytesSent(), 0u);

    // Byte-exact: type 13, then the parameters in ascending number, 252 the
    // socket ID and 254 class 2.
    struct Case
    {
        const char* name;
        std::function<void()> report;
        const char* wire;
    };
    const Case cases[] = {
        {"value", [&] { socket->SetSessionValue(32, 1); },
         "0d04 01 04000000 20000000 02 08000000 0100000000000000"
         " fc 04000000 07000000 fe 01000000 02"},
        {"negative value", [&] { socket->SetSessionValue(117, -2); },
         "0d04 01 04000000 75000000 02 08000000 feffffffffffffff"
         " fc 04000000 07000000 fe 01000000 02"},
        {"text", [&] { socket->SetSessionText(44, L"ab"); },
         "0d04 01 04000000 2c000000 03 06000000 610062000000"
         " fc 04000000 07000000 fe 01000000 02"},
        {"flag", [&] { socket->SetSessionFlag(true); },
         "0d03 04 01000000 01 fc 04000000 07000000 fe 01000000 02"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.report();
        const auto sent = m_endpoint->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        const kltest::Bytes wire = kltest::FromHex(c.wire);
        EXPECT_EQ(kltest::ToHex(sent[0].command.Serialize()),
                  kltest::ToHex(wire.data(), wire.size()));
        EXPECT_EQ(sent[0].mask, 1u);
        EXPECT_FALSE(sent[0].withCallback);
    }
    EXPECT_TRUE(socket->GetSessionFlag());
    // Closed sockets still report.
    socket->Close(false);
    socket->SetSessionValue(49, 1);
    EXPECT_EQ(m_endpoint->TakeSent().size(), 1u);
}

TEST_F(CPseudoSocketTest, RegistryFollowsIdsAndCloses)
{
    const auto socket = CPseudoSocket::GetOrCreate(91008);
    EXPECT_EQ(CPseudoSocket::Find(91008), socket);
    EXPECT_EQ(CPseudoSocket::GetOrCreate(91008), socket);
    socket->SetSocketID(91008);  // the same ID: nothing changes
    EXPECT_EQ(socket->GetState(), CPseudoSocket::StateOpen);

    socket->Close(false);
    EXPECT_EQ(CPseudoSocket::Find(91008), nullptr);
    EXPECT_FALSE(socket->GetHandoverFlag());
    socket->Close(true);  // only the flag changes
    EXPECT_TRUE(socket->GetHandoverFlag());
    EXPECT_EQ(socket->GetState(), CPseudoSocket::StateClosed);

    // Nobody holding a socket makes it disappear without a close.
    CPseudoSocket::GetOrCreate(91009);
    EXPECT_EQ(CPseudoSocket::Find(91009), nullptr);
}

TEST_F(CPseudoSocketTest, ClosingAReplacedSocketLeavesTheNewerOneRegistered)
{
    const auto older = CPseudoSocket::GetOrCreate(91010);
    const auto newer = CPseudoSocket::Create();
    newer->SetSocketID(91010);
    ASSERT_EQ(CPseudoSocket::Find(91010), newer);

    older->Close(false);
    EXPECT_EQ(CPseudoSocket::Find(91010), newer);
    CPseudoSocket::Find(91010)->Deliver(Command(3));
    std::shared_ptr<klhelper::BCommand> out;
    EXPECT_EQ(newer->Receive(out, false), 1);
}

}  // namespace

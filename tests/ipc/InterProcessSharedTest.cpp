#include "ipc/InterProcessShared.h"

#include <gtest/gtest.h>

#include "core/identity/ProductEdition.h"
#include "core/logging/CLogging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "session/channel/CPseudoSocket.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{
using kltest::FakeIpcEndpoint;

std::shared_ptr<klhelper::BCommand> Command(std::uint8_t type, std::uint8_t commandClass)
{
    return std::make_shared<klhelper::BCommand>(type, commandClass, nullptr);
}

// The shared layer over the real link endpoint, without a link: commands
// go in through the class dispatch as the receive path hands them on, and
// what the layer sends is recorded by the fake endpoint.
class SharedLink : public InterProcessShared
{
public:
    explicit SharedLink(std::shared_ptr<FakeIpcEndpoint> sent)
        : InterProcessShared(2, nullptr), m_sent(std::move(sent))
    {
    }
    void DispatchCommand(const std::shared_ptr<klhelper::BCommand>& command)
    {
        DispatchByClass(command);
    }
    void SendCommand(const klhelper::BCommand& command, std::uint32_t mask) override
    {
        m_sent->SendCommand(command, mask);
    }
    void RegisterHandler(int, const klinterprocessbase::CommandTypeSet&,
                         const klinterprocessbase::IpcCommandHandle&) override
    {
    }

protected:
    void EventConnectFailed() override {}
    void EventReadFailed() override {}
    void TerminateProcess() override {}

private:
    const std::shared_ptr<FakeIpcEndpoint> m_sent;
};

class InterProcessSharedTest : public ::testing::Test
{
protected:
    InterProcessSharedTest()
    {
        m_settings = std::make_shared<kltest::TestUserSettings>();
        SetUserSettings(m_settings);
        m_shared->SetScreenLocker([this] { ++m_locks; });
    }
    ~InterProcessSharedTest() override { SetUserSettings(nullptr); }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings;
    std::shared_ptr<FakeIpcEndpoint> m_endpoint = std::make_shared<FakeIpcEndpoint>(2, 1);
    std::shared_ptr<SharedLink> m_shared = std::make_shared<SharedLink>(m_endpoint);
    int m_locks = 0;
};

TEST_F(InterProcessSharedTest, SessionCommandsReachTheSocketOfTheirSession)
{
    const auto socket = CPseudoSocket::GetOrCreate(94001);
    for (const std::uint8_t commandClass : {4, 12})
    {
        SCOPED_TRACE(static_cast<int>(commandClass));
        const auto command = Command(9, commandClass);
        command->AddParamUInt(252, 94001);
        m_shared->DispatchCommand(command);
        std::shared_ptr<klhelper::BCommand> out;
        ASSERT_EQ(socket->Receive(out, false), 1);
        EXPECT_EQ(out, command);
    }
    // Unknown and closed sessions drop the command.
    const auto unknown = Command(9, 4);
    unknown->AddParamUInt(252, 94999);
    m_shared->DispatchCommand(unknown);
    socket->Close(false);
    const auto late = Command(9, 4);
    late->AddParamUInt(252, 94001);
    m_shared->DispatchCommand(late);
    std::shared_ptr<klhelper::BCommand> out;
    EXPECT_EQ(socket->Receive(out, false), 3);
}

TEST_F(InterProcessSharedTest, TheEndOfAChannelClosesWithTheHandoverFlag)
{
    const struct
    {
        const char* name;
        int parameter1;  // -1: absent
        bool handover;
    } cases[] = {{"handover", 1, true}, {"ended", -1, false}, {"zero", 0, false}};
    std::uint32_t sessionID = 94100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto socket = CPseudoSocket::GetOrCreate(++sessionID);
        const auto end = Command(4, 2);
        end->AddParamUInt(252, sessionID);
        if (c.parameter1 >= 0)
        {
            const std::uint8_t byte = static_cast<std::uint8_t>(c.parameter1);
            end->AddParam(1, &byte, 1);
        }
        m_shared->DispatchCommand(end);
        EXPECT_TRUE(socket->IsClosed());
        EXPECT_EQ(socket->GetHandoverFlag(), c.handover);
        EXPECT_EQ(CPseudoSocket::Find(sessionID), nullptr);
    }
    m_shared->DispatchCommand(Command(4, 2));  // unknown session: nothing
}

TEST_F(InterProcessSharedTest, IdentifiersFollowControlTypes44And22)
{
    namespace mainwindow = klhelper::ipccontrol::mainwindow;
    const auto set = Command(44, 1);
    set->AddParamUInt(mainwindow::kRequest, mainwindow::kStoreIdentifiers);
    const std::uint8_t first[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    const std::uint8_t second[8] = {3, 0, 0, 0, 0, 0, 0, 0};
    set->AddParam(mainwindow::kFirstIdentifier, first, 8);
    set->AddParam(mainwindow::kSecondIdentifier, second, 8);
    m_shared->DispatchCommand(set);
    EXPECT_EQ(m_shared->GetFirstIdentifier(), klhelper::Int64Id(1, 2));
    EXPECT_EQ(m_shared->GetSecondIdentifier(), klhelper::Int64Id(3, 0));

    const auto other = Command(44, 1);
    other->AddParamUInt(mainwindow::kRequest, mainwindow::kAnswerVisibility);
    other->AddParam(mainwindow::kFirstIdentifier, second, 8);
    m_shared->DispatchCommand(other);
    EXPECT_EQ(m_shared->GetFirstIdentifier(), klhelper::Int64Id(1, 2));

    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // The disconnect names the leaving process.
    const struct
    {
        std::uint32_t leaving;
        bool kept;
    } cases[] = {{8, true}, {16, true}, {32, true}, {512, true}, {1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.leaving);
        m_shared->DispatchCommand(set);
        const auto disconnect = Command(22, 1);
        disconnect->AddParamUInt(klhelper::ipccontrol::disconnectipc::kReason, 2);
        disconnect->AddParamUInt(klhelper::ipccontrol::disconnectipc::kProcessType, c.leaving);
        m_shared->DispatchCommand(disconnect);
        EXPECT_EQ(m_shared->GetFirstIdentifier(),
                  c.kept ? klhelper::Int64Id(1, 2) : klhelper::kInt64IdInvalid);
        EXPECT_EQ(m_shared->GetSecondIdentifier(),
                  c.kept ? klhelper::Int64Id(3, 0) : klhelper::kInt64IdInvalid);
    }
    EXPECT_TRUE(log.Contains("Received Control_DisconnectIPC processtype=512"));
}

TEST_F(InterProcessSharedTest, LockScreenLocksAndTurnsTheAutomaticLockOff)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    m_settings->SetProperty(L"AutoLockOnSessionEnd", true, true, klhelper::ChangedByLogic);
    m_shared->DispatchCommand(Command(114, 1));
    EXPECT_EQ(m_locks, 1);
    EXPECT_FALSE(m_settings->GetBool(L"AutoLockOnSessionEnd"));
    EXPECT_TRUE(log.Contains("InterProcessShared::Received_LockScreen sessionID: "));
    EXPECT_TRUE(m_endpoint->TakeSent().empty());  // control commands never answer
}

TEST_F(InterProcessSharedTest, WakeUpType5IsAnsweredOutsideTheSupportEditions)
{
    const auto wakeup = Command(5, 13);
    wakeup->AddParamUInt(1, 11);
    wakeup->AddParam(2, std::wstring(L"x"));
    wakeup->AddParamUInt(7, 99);
    const struct
    {
        std::uint32_t module;
        bool answered;
    } cases[] = {{1, true}, {2, false}, {10, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.module);
        klhelper::SetEdition(c.module);
        m_shared->DispatchCommand(wakeup);
        const auto sent = m_endpoint->TakeSent();
        ASSERT_EQ(sent.size(), c.answered ? 1u : 0u);
        if (c.answered)
        {
            const klhelper::BCommand& answer = sent[0].command;
            EXPECT_EQ(answer.GetCommandType(), 70);
            EXPECT_EQ(answer.GetParamUChar(254).second, 1);
            EXPECT_EQ(answer.GetParamUInt(1).second, 11u);
            EXPECT_EQ(answer.GetParamString(2).second, L"x");
            EXPECT_FALSE(answer.HasParam(3));
            EXPECT_FALSE(answer.HasParam(7));
            EXPECT_EQ(sent[0].mask, 1u);
            EXPECT_FALSE(sent[0].withCallback);
        }
    }
    klhelper::SetEdition(1);
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    m_shared->DispatchCommand(Command(6, 13));
    EXPECT_TRUE(log.Contains("Unknown WakeupCommand received: 6"));
    klhelper::SetEdition(2);
}

TEST_F(InterProcessSharedTest, LogSettingsApplyOnlyForLoopbackAndTheFurtherConnector)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    klhelper::CLogging& logging = klhelper::CLogging::Instance();
    m_settings->SetProperty(L"Log_Directory", std::wstring(), true, klhelper::ChangedByLogic);
    m_settings->SetProperty(L"Logging", true, true, klhelper::ChangedByLogic);
    m_settings->SetProperty(L"Log_Level", 100, true, klhelper::ChangedByLogic);
    const struct
    {
        int kind;
        std::uint32_t megabytes;
        std::uint32_t expected;
    } cases[] = {{1, 5, 5242880}, {2, 7, 5242880}, {0, 7, 5242880}, {3, 9, 9437184}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        m_settings->SetProperty(L"MaxLogFileSize", static_cast<int>(c.megabytes), true,
                                klhelper::ChangedByLogic);
        logging.SetMaxFileSize(c.kind == 1 ? 2u << 20 : logging.GetMaxFileSize());
        m_shared->ApplyLogSettings(c.kind);
        EXPECT_EQ(logging.GetMaxFileSize(), c.expected);
    }
}

TEST_F(InterProcessSharedTest, SendersOfKeyedValuesAndTextPairs)
{
    InterProcessShared::SendInfoValue(*m_endpoint, 28, 3);
    InterProcessShared::SendInfoText(*m_endpoint, 5, L"t");
    m_shared->SendTextPair(L"a", L"b");
    const auto sent = m_endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 3u);
    namespace statistics = klhelper::ipccontrol::statisticsvalue;
    namespace messagebox = klhelper::ipccontrol::messagebox;
    EXPECT_EQ(sent[0].command.GetParamUInt(statistics::kSlot).second, 28u);
    EXPECT_EQ(sent[0].command.GetParamINT64(statistics::kValue).second, 3);
    EXPECT_EQ(sent[0].mask, 1u);
    EXPECT_EQ(sent[1].command.GetParamString(statistics::kText).second, L"t");
    EXPECT_EQ(sent[2].command.GetCommandType(), 4);
    EXPECT_EQ(sent[2].command.GetParamString(messagebox::kMessage).second, L"a");
    EXPECT_EQ(sent[2].command.GetParamString(messagebox::kTitle).second, L"b");
    EXPECT_EQ(sent[2].mask, 2u);
}

}  // namespace
}  // namespace klshared

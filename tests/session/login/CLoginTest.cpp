#include "session/login/CLogin.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/wire/BCommand.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ScriptedSocket.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{
using klauthentication::AuthenticationStepResult;

class TestLogin : public CLogin
{
public:
    using CLogin::CLogin;
    using CLogin::NegotiateVersionServer;
    using CLogin::RunAuthenticationMethod;
    using CLogin::SetAuthenticationMethod;
    using CLogin::StartLoginThread;
};

// A method that answers from a script and records what it was given.
class ScriptedMethod : public klauthentication::IAuthenticationMethod
{
public:
    struct Answer
    {
        AuthenticationStepResult result;
        bool send;
    };
    ScriptedMethod(std::deque<Answer> answers,
                   std::vector<std::shared_ptr<klhelper::BCommand>>* ins)
        : m_answers(std::move(answers)), m_ins(ins)
    {
    }
    AuthenticationStepResult Step(const std::shared_ptr<klhelper::BCommand>& in,
                                  std::shared_ptr<klhelper::BCommand>& out) override
    {
        m_ins->push_back(in);
        if (m_answers.empty())
        {
            return klauthentication::Failed;
        }
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        if (answer.send)
        {
            out = std::make_shared<klhelper::BCommand>(
                login::CreateLoginCommand(login::KLCmdAuthenticate));
        }
        return answer.result;
    }

private:
    std::deque<Answer> m_answers;
    std::vector<std::shared_ptr<klhelper::BCommand>>* m_ins;
};

std::shared_ptr<CConnectParam> ParamOfSession(std::uint32_t sessionID)
{
    auto param = CreateConnectParam(nullptr, false);
    param->sessionID = sessionID;
    return param;
}

klhelper::BCommand VersionAnswer(const std::string& bytes)
{
    klhelper::BCommand command = login::CreateLoginCommand(login::KLCmdNegotiateVersion);
    command.AddParam(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return command;
}

TEST(CLoginTest, ServerVersionExchange)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(2, 1 | 2);
    kltest::ScopedSessionEndpoint scope(endpoint);
    const struct
    {
        const char* name;
        std::string answer;
        bool failSend;
        int result;
        std::int32_t major;
        std::int32_t minor;
        const char* log;
    } cases[] = {
        {"current", std::string("KL 010.000\0\0", 12), false, 2, 10, 0, nullptr},
        {"one digit", std::string("KL 9.4\0\0\0\0\0\0", 12), false, 2, 9, 4, nullptr},
        {"eleven bytes", std::string("KL 010.000\0", 11), false, 1, 0, 0, "wrong version length"},
        {"thirteen bytes", std::string("KL 010.000\0\0\0", 13), false, 1, 0, 0,
         "wrong version length"},
        {"letters", std::string("KL abc.def\0\0", 12), false, 1, 0, 0, "version unknown KL abc"},
        {"old partner", std::string("RFB 003.003\n", 12), false, 0, 0, 0,
         "Incoming connect by Kolmarinth 2"},
        {"send fails", std::string(), true, 1, 0, 0, "socket was closed while sending"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        const auto socket = std::make_shared<kltest::ScriptedSocket>(7);
        if (c.failSend)
        {
            socket->FailSendsFrom(0);
        }
        else
        {
            socket->Push(VersionAnswer(c.answer));
        }
        const auto login = std::make_shared<TestLogin>(ParamOfSession(7));
        login->SetSocket(socket);
        EXPECT_EQ(login->NegotiateVersionServer(), c.result);
        EXPECT_EQ(login->GetConnectParam()->partnerVersionMajor, c.major);
        EXPECT_EQ(login->GetConnectParam()->partnerVersionMinor, c.minor);
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        }
        if (!c.failSend)
        {
            ASSERT_EQ(socket->SentCount(), 1u);
            EXPECT_TRUE(socket->Sent()[0].GetParam(1).ContentEquals(
                login::CreateVersionCommand().GetParam(1)));
            EXPECT_EQ(socket->LastFlags(), 136u);
            EXPECT_EQ(socket->LastMask(), 1u);
        }
        // Only the old partner gets the interface's message box.
        const auto sent = endpoint->TakeSent();
        EXPECT_EQ(sent.size(), c.result == 0 ? 1u : 0u);
        if (c.result == 0 && !sent.empty())
        {
            EXPECT_EQ(sent[0].command.GetCommandType(), 4);
            EXPECT_EQ(sent[0].command.GetParamUChar(254).second, 1);
        }
    }
}

TEST(CLoginTest, ServerVersionExchangeEndsWhenTheChannelClosesWhileReading)
{
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    const auto socket = std::make_shared<kltest::ScriptedSocket>(7);
    socket->Close(false);
    const auto login = std::make_shared<TestLogin>(ParamOfSession(7));
    login->SetSocket(socket);
    // A closed socket refuses the send first; a socket that closes later
    // ends the read.
    EXPECT_EQ(login->NegotiateVersionServer(), 1);

    const auto open = std::make_shared<kltest::ScriptedSocket>(8);
    const auto reading = std::make_shared<TestLogin>(ParamOfSession(8));
    reading->SetSocket(open);
    std::atomic<int> result{-1};
    reading->StartLoginThread([&] { result = reading->NegotiateVersionServer(); });
    ASSERT_TRUE(kltest::WaitUntil([&] { return open->SentCount() == 1; }));
    open->Close(false);
    ASSERT_TRUE(kltest::WaitUntil([&] { return result == 1; }));
    EXPECT_TRUE(log.WaitForLine("socket was closed while reading"));
    reading->Stop();
}

TEST(CLoginTest, MethodStepping)
{
    using Answer = ScriptedMethod::Answer;
    klhelper::BCommand authenticate = login::CreateLoginCommand(login::KLCmdAuthenticate);
    klhelper::BCommand cancel = authenticate;
    login::AddBool(cancel, 28, true);
    klhelper::BCommand notCancelled = authenticate;
    login::AddBool(notCancelled, 28, false);
    const klhelper::BCommand other = login::CreateLoginCommand(login::KLCmdConnectionMode);
    const klhelper::BCommand otherClass(5, 2, nullptr);

    const struct
    {
        const char* name;
        std::deque<Answer> answers;
        std::vector<klhelper::BCommand> partner;
        bool withHandler;
        int failSendsFrom;
        AuthenticationStepResult result;
        std::size_t steps;
        std::size_t sent;
        const char* log;
    } cases[] = {
        {"done at once",
         {{klauthentication::Authenticated, true}},
         {},
         false,
         -1,
         klauthentication::Authenticated,
         1,
         1,
         nullptr},
        {"denied",
         {{klauthentication::Denied, false}},
         {},
         false,
         -1,
         klauthentication::Denied,
         1,
         0,
         nullptr},
        {"two rounds",
         {{klauthentication::Continue, true}, {klauthentication::Authenticated, false}},
         {notCancelled},
         false,
         -1,
         klauthentication::Authenticated,
         2,
         1,
         nullptr},
        {"cancel",
         {{klauthentication::Continue, true}},
         {cancel},
         false,
         -1,
         klauthentication::Failed,
         1,
         1,
         nullptr},
        {"unexpected without handler",
         {{klauthentication::Continue, false}},
         {other},
         false,
         -1,
         klauthentication::Failed,
         1,
         0,
         "unexpected command CC=4 CT=13"},
        {"type five of another class",
         {{klauthentication::Continue, false}},
         {otherClass},
         false,
         -1,
         klauthentication::Failed,
         1,
         0,
         "unexpected command CC=2 CT=5"},
        {"handler takes the other command",
         {{klauthentication::Continue, false}, {klauthentication::Authenticated, false}},
         {other, authenticate},
         true,
         -1,
         klauthentication::Authenticated,
         2,
         0,
         nullptr},
        {"failed send",
         {{klauthentication::Continue, true}},
         {},
         false,
         0,
         klauthentication::Failed,
         1,
         0,
         "sending outCmd failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        const auto socket = std::make_shared<kltest::ScriptedSocket>(3);
        socket->FailSendsFrom(c.failSendsFrom);
        for (const klhelper::BCommand& command : c.partner)
        {
            socket->Push(command);
        }
        std::vector<std::shared_ptr<klhelper::BCommand>> ins;
        const auto login = std::make_shared<TestLogin>(ParamOfSession(3));
        login->SetSocket(socket);
        login->SetAuthenticationMethod(std::make_unique<ScriptedMethod>(c.answers, &ins));
        int handled = 0;
        CLogin::CommandHandler handler;
        if (c.withHandler)
        {
            handler = [&](const std::shared_ptr<klhelper::BCommand>&) { return ++handled > 0; };
        }
        EXPECT_EQ(login->RunAuthenticationMethod(handler), c.result);
        EXPECT_EQ(ins.size(), c.steps);
        ASSERT_FALSE(ins.empty());
        EXPECT_EQ(ins[0], nullptr);  // the first step has no in-command
        EXPECT_EQ(socket->SentCount(), c.sent);
        EXPECT_EQ(handled, c.withHandler ? 1 : 0);
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        }
    }
}

TEST(CLoginTest, AClosedChannelEndsAMethodWaitingForThePartner)
{
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    const auto socket = std::make_shared<kltest::ScriptedSocket>(3);
    socket->Close(false);
    std::vector<std::shared_ptr<klhelper::BCommand>> ins;
    const auto login = std::make_shared<TestLogin>(ParamOfSession(3));
    login->SetSocket(socket);
    login->SetAuthenticationMethod(std::make_unique<ScriptedMethod>(
        std::deque<ScriptedMethod::Answer>{{klauthentication::Continue, false}}, &ins));
    EXPECT_EQ(login->RunAuthenticationMethod(nullptr), klauthentication::Failed);
    EXPECT_TRUE(log.Contains("reading inCmd failed"));
}

TEST(CLoginTest, ALoginNotHandedOnReportsItsEndAndLeavesTheRegistry)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(2, 1 | 2);
    kltest::ScopedSessionEndpoint scope(endpoint);
    const auto socket = std::make_shared<kltest::ScriptedSocket>(94001);
    const auto login = std::make_shared<TestLogin>(ParamOfSession(94001));
    login->SetSocket(socket);
    LoginManager::GetInstance()->AddLogin(login);
    std::atomic<bool> bodyRan{false};
    login->StartLoginThread([&] { bodyRan = true; });
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return LoginManager::GetInstance()->FindLogin(94001) == nullptr; }));
    EXPECT_TRUE(bodyRan);
    EXPECT_TRUE(socket->IsClosed());
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    const klhelper::BCommand& end = sent[0].command;
    EXPECT_EQ(sent[0].mask, 1u);
    EXPECT_EQ(end.GetCommandType(), 4);
    EXPECT_EQ(end.GetParamUChar(254).second, 2);
    EXPECT_EQ(end.GetParamUInt(252), std::make_pair(4u, 94001u));
    EXPECT_EQ(end.GetParamUChar(2), std::make_pair(1u, std::uint8_t{1}));
    EXPECT_EQ(end.GetParamUInt(6), std::make_pair(4u, 1u));
    login->Stop();
}

TEST(CLoginTest, EndWithoutSessionIdOrWithTheServerLoginFlagSendsNothingButStops)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(2, 1 | 2);
    kltest::ScopedSessionEndpoint scope(endpoint);
    for (const bool serverLogin : {false, true})
    {
        SCOPED_TRACE(serverLogin);
        const auto socket = std::make_shared<kltest::ScriptedSocket>(serverLogin ? 5 : 0);
        const auto param = ParamOfSession(5);
        param->serverLoginFlag = serverLogin;
        const auto login = std::make_shared<TestLogin>(param);
        EXPECT_EQ(login->ReportsLoginEnd(), !serverLogin);
        login->SetSocket(socket);
        // The body waits for the partner until the end closes the channel.
        std::atomic<bool> readEnded{false};
        login->StartLoginThread(
            [&]
            {
                std::shared_ptr<klhelper::BCommand> command;
                socket->Receive(command, true);
                readEnded = true;
            });
        login->SendLoginEndToGUI();
        EXPECT_TRUE(readEnded);
        EXPECT_TRUE(socket->IsClosed());
        EXPECT_TRUE(endpoint->TakeSent().empty());
    }
}

TEST(CLoginTest, StopOnTheLoginThreadReturnsWithoutWaitingAndStopEndsAPendingRead)
{
    const auto socket = std::make_shared<kltest::ScriptedSocket>(0);
    const auto login = std::make_shared<TestLogin>(ParamOfSession(0));
    login->SetSocket(socket);
    std::atomic<bool> stoppedItself{false};
    login->StartLoginThread(
        [&]
        {
            login->Stop();
            stoppedItself = true;
        });
    ASSERT_TRUE(kltest::WaitUntil([&] { return stoppedItself.load(); }));

    const auto waiting = std::make_shared<kltest::ScriptedSocket>(0);
    const auto reader = std::make_shared<TestLogin>(ParamOfSession(0));
    reader->SetSocket(waiting);
    std::atomic<int> read{-1};
    reader->StartLoginThread(
        [&]
        {
            std::shared_ptr<klhelper::BCommand> command;
            read = waiting->Receive(command, true);
        });
    reader->Stop();  // returns only after the thread has ended
    EXPECT_EQ(read, CGeneralSocket::ReceiveClosed);
    login->Stop();
}

TEST(CLoginTest, CommonInformationBeforeAuthentication)
{
    kltest::SettingsTestHome home;
    kltest::TestUserSettings settings;
    settings.SetProperty(L"Version", std::wstring(L"10.0.1 PH"), true, klhelper::ChangedByLogic);
    const klhelper::BCommand info = CreateInfoBeforeAuthenticationCommand(settings);
    EXPECT_EQ(info.GetCommandType(), 49);
    EXPECT_EQ(info.GetParamUChar(254).second, 4);
    EXPECT_EQ(info.GetParamString(1).second, L"10.0.1 PH");
    EXPECT_EQ(info.GetParamUChar(9), std::make_pair(1u, std::uint8_t{1}));
    EXPECT_EQ(info.GetParamUInt(11), std::make_pair(4u, 25u));
}

}  // namespace
}  // namespace klshared

#include "session/login/LoginManager.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLogin.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace klshared
{
namespace
{

class CountingLogin : public CLogin
{
public:
    CountingLogin(std::uint32_t sessionID, LoginManager* manager)
        : CLogin(MakeParam(sessionID)), m_manager(manager)
    {
    }
    void SendLoginEndToGUI() override
    {
        ++ended;
        // Ending may remove the login from the registry: no deadlock.
        if (m_manager)
        {
            m_manager->RemoveLogin(weak);
        }
        CLogin::SendLoginEndToGUI();
    }
    static std::shared_ptr<CConnectParam> MakeParam(std::uint32_t sessionID)
    {
        auto param = CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        return param;
    }
    int ended = 0;
    std::weak_ptr<CLogin> weak;

private:
    LoginManager* m_manager;
};

std::shared_ptr<CountingLogin> MakeLogin(std::uint32_t sessionID, LoginManager* manager = nullptr)
{
    auto login = std::make_shared<CountingLogin>(sessionID, manager);
    login->weak = login;
    return login;
}

TEST(LoginManagerTest, AddsOneLoginPerSessionAndFindsIt)
{
    LoginManager manager;
    const auto first = MakeLogin(7);
    manager.AddLogin(first);
    manager.AddLogin(MakeLogin(7));  // same session: ignored
    manager.AddLogin(nullptr);
    EXPECT_EQ(manager.FindLogin(7), first);
    EXPECT_EQ(manager.FindLogin(8), nullptr);
    EXPECT_TRUE(manager.FindLoginsByKey(-1).empty());  // nothing sets the key flag
}

TEST(LoginManagerTest, TheEmptyListSignalFiresOnceWhenTheLastLoginGoes)
{
    LoginManager manager;
    int signals = 0;
    manager.ConnectListEmpty([&] { ++signals; });
    const auto a = MakeLogin(1);
    auto b = MakeLogin(2);
    manager.AddLogin(a);
    manager.AddLogin(b);
    std::weak_ptr<CLogin> expired = b;
    const std::weak_ptr<CLogin> bWeak = b;
    manager.RemoveLogin(bWeak);
    EXPECT_EQ(signals, 0);
    b.reset();
    manager.RemoveLogin(expired);  // gone: nothing
    manager.RemoveLogin(std::weak_ptr<CLogin>(a));
    EXPECT_EQ(signals, 1);
    manager.RemoveLogin(std::weak_ptr<CLogin>(a));  // already removed
    EXPECT_EQ(signals, 1);
}

TEST(LoginManagerTest, EndingAndShuttingDownEndEveryLoginOutsideTheLock)
{
    LoginManager manager;
    const auto a = MakeLogin(1, &manager);
    const auto b = MakeLogin(2, &manager);
    manager.AddLogin(a);
    manager.AddLogin(b);
    manager.EndAllLogins();
    EXPECT_EQ(a->ended, 1);
    EXPECT_EQ(b->ended, 1);
    EXPECT_EQ(manager.FindLogin(1), nullptr);
    EXPECT_FALSE(manager.IsShuttingDown());

    manager.AddLogin(a);
    manager.Shutdown();
    EXPECT_EQ(a->ended, 2);
    EXPECT_TRUE(manager.IsShuttingDown());
    manager.AddLogin(b);
    EXPECT_EQ(manager.FindLogin(2), nullptr);
}

TEST(LoginManagerTest, NoLoginThreadStartsOnceShuttingDownSoTheWaitBeforeExitHolds)
{
    LoginManager manager;
    ASSERT_TRUE(manager.LoginThreadStarted());
    manager.Shutdown();
    // A login begun after the quit (a question box the quit closed) would
    // run on while the process exits.
    EXPECT_FALSE(manager.LoginThreadStarted());
    EXPECT_FALSE(manager.WaitForLoginThreads(std::chrono::milliseconds(0)));
    manager.LoginThreadEnded();
    EXPECT_TRUE(manager.WaitForLoginThreads(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace klshared

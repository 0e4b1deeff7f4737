#include "network/ipc/terminal/OSSessionControlOSX.h"

#include <gtest/gtest.h>

#include "tests/network/ipc/IpcServerFixture.h"

namespace kltest
{
namespace
{

// The end of the machine's last session locks the console user's screen
// through that user's desktop process, when the setting asks for it.
TEST_F(IpcServerTest, TheLastSessionsEndLocksTheConsoleScreen)
{
    struct Case
    {
        const char* name;
        bool settingsThere;
        bool autoLock;
        int console;
        // Which desktops (OS sessions 501 and 502) get the lock command.
        bool lock501;
        bool lock502;
        // The setting afterwards.
        bool autoLockAfter;
    };
    const Case cases[] = {
        {"lock the console's desktop", true, true, 501, true, false, true},
        {"setting off", true, false, 501, false, false, false},
        {"root at the console: the setting goes off", true, true, 0, false, false, false},
        {"console unknown: every desktop", true, true, -1, true, true, true},
        {"settings gone at shutdown", false, true, 501, false, false, true},
    };
    StartServer();
    peerUser = 0;
    auto desktop501 = Registered(4, 501);
    auto desktop502 = Registered(4, 502);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        settings->SetProperty(L"AutoLockOnSessionEnd", test.autoLock, true,
                              klhelper::ChangedByUser);
        consoleSession = test.console;
        klnetwork::OSSessionControlOSX::Sources sources;
        const auto machine = test.settingsThere ? settings : nullptr;
        sources.settings = [machine] { return machine; };
        sources.terminalServer = [this] { return terminalServer; };
        sources.ipcServer = [this] { return server; };
        klnetwork::OSSessionControlOSX control(sources);
        control.LastKLSessionTerminated();

        // A request answered after it shows what arrived before.
        for (auto* peer : {desktop501.get(), desktop502.get()})
        {
            ASSERT_TRUE(peer->SendControl(64));
            ASSERT_TRUE(peer->ReceiveUntil(1, 64));
        }
        const auto locked = [](IpcTestPeer& peer)
        {
            bool found = false;
            for (const klhelper::BCommand& arrived : peer.Arrived())
            {
                found = found || arrived.GetCommandType() == 114;
            }
            return found;
        };
        EXPECT_EQ(locked(*desktop501), test.lock501);
        EXPECT_EQ(locked(*desktop502), test.lock502);
        EXPECT_EQ(settings->GetBool(L"AutoLockOnSessionEnd"), test.autoLockAfter);
        desktop501->ClearArrived();
        desktop502->ClearArrived();
    }
}

}  // namespace
}  // namespace kltest

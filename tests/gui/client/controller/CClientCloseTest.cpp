#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/client/controller/CClient.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/RecordingClientTab.h"
#include "tests/support/gui/ControlPanelTestSupport.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"

namespace klgui
{
namespace
{

// A file-transfer window that notes its closes.
class NotingFileTransferWindow : public CFileTransferWindowClient
{
public:
    explicit NotingFileTransferWindow(bool running) : m_running(running) {}
    bool IsOpen() const override { return closes == 0; }
    bool IsTransferRunning() const override { return m_running; }
    void Close() override { ++closes; }

    int closes = 0;

private:
    const bool m_running;
};

class CClientCloseTest : public kltest::ControlPanelFixture
{
protected:
    ~CClientCloseTest() override { CWidgetManager::ReleaseInstance(); }

    std::shared_ptr<CClient> Controller()
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kSession;
        param->SetConnectionMode(1);
        auto client = CClient::Create(param);
        client->SetControl(panel);
        return client;
    }
};

// Closing dismantles what the session left open: its tabs, the close
// confirmation its panel still holds, a running file transfer, and the
// session lists learn that one session less runs. Only once.
TEST_F(CClientCloseTest, ClosingDismantlesTheSessionsWindowsOnce)
{
    // Remote control of two: the confirmation is asked.
    MakeSession(1, 2, 2);
    panel->CloseAllConnections();
    ASSERT_TRUE(Confirmation());

    kltest::ManualMainThread mainThread;
    kltest::RecordingWidgetFactory factory;
    auto tab = std::make_shared<kltest::RecordingClientTab>();
    auto running = std::make_shared<NotingFileTransferWindow>(true);
    auto client = Controller();
    const auto list = std::dynamic_pointer_cast<kltest::RecordingWidget>(
        CWidgetManager::GetInstance()->CreateClientWidget(kWidgetTypeSessionList, client, false,
                                                          false, false, false));
    ASSERT_TRUE(list);
    list->Clear();
    client->AddClientTab(tab);
    client->SetFileTransferWindow(running);
    EXPECT_TRUE(client->IsFileTransferRunning());

    client->Close();
    client->Close();
    EXPECT_EQ(tab->CloseReasons(), std::vector<int>{0});
    EXPECT_FALSE(panel->GetPendingConfirmation());
    EXPECT_EQ(running->closes, 1);
    EXPECT_FALSE(client->IsFileTransferRunning());
    EXPECT_EQ(list->Count("Refresh(-1)"), 1);
}

TEST_F(CClientCloseTest, AnIdleFileTransferWindowIsLetGoWithoutClosing)
{
    auto idle = std::make_shared<NotingFileTransferWindow>(false);
    auto client = Controller();
    client->SetFileTransferWindow(idle);
    EXPECT_FALSE(client->IsFileTransferRunning());
    EXPECT_FALSE(client->CloseFileTransferWindow());
    EXPECT_EQ(idle->closes, 0);
    EXPECT_EQ(idle.use_count(), 1);

    auto running = std::make_shared<NotingFileTransferWindow>(true);
    client->SetFileTransferWindow(running);
    EXPECT_TRUE(client->CloseFileTransferWindow());
    EXPECT_EQ(running->closes, 1);
    EXPECT_FALSE(client->CloseFileTransferWindow());
}

}  // namespace
}  // namespace klgui

#include "gui/server/panel/MeetingWindowBlacklist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/client/controller/CClient.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/support/gui/DisplayWindowIdsView.h"

namespace kltest
{
namespace
{

// An outgoing session of the given connection mode, as far as its panel
// reads it.
class PanelSession : public klgui::CClient
{
public:
    static std::shared_ptr<PanelSession> Make(std::uint32_t sessionID, std::uint32_t mode)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = mode;
        std::shared_ptr<PanelSession> session(new PanelSession(std::move(param)));
        session->SetSelfReference(session);
        return session;
    }

protected:
    using CClient::CClient;
};

class MeetingWindowBlacklistTest : public IncomingFixture
{
protected:
    MeetingWindowBlacklistTest() { testing::internal::CaptureStdout(); }
    ~MeetingWindowBlacklistTest() override { testing::internal::GetCapturedStdout(); }

    const ScopedDisplayWindowIds m_display;

    // The window numbers and operations (20 add, 21 remove) of the blacklist
    // commands sent to the desktop process since the last call.
    std::vector<std::pair<std::int64_t, std::uint32_t>> TakeBlacklistCommands()
    {
        std::vector<std::pair<std::int64_t, std::uint32_t>> commands;
        for (const auto& sent : TakeSentOf(20, 1))
        {
            EXPECT_EQ(sent.mask, 4u);
            commands.emplace_back(sent.command.GetParamINT64(2).second,
                                  sent.command.GetParamUInt(4).second);
        }
        return commands;
    }
};

// The panel of an outgoing meeting session stands on this computer's screen
// as well: while it is shown the incoming side keeps it out of the screen
// that the meeting shares. Other sessions' panels are shared as they are.
TEST_F(MeetingWindowBlacklistTest, AnOutgoingMeetingPanelIsKeptOutOfTheSharedScreenWhileShown)
{
    struct Case
    {
        std::uint32_t mode;
        bool keptOut;
    };
    const Case cases[] = {{9, true}, {1, false}, {3, false}};
    std::uint32_t sessionID = 8800;
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mode);
        const auto session = PanelSession::Make(++sessionID, each.mode);
        const auto panel = klgui::ClientControlOSX::Create(session);
        endpoint->TakeSent();

        panel->Show();
        ASSERT_NE(panel->GetWindowNumber(), 0);
        // The desktop process knows the panel by its window on the display.
        const std::int64_t number = DisplayWindowIdsView::IdOf(panel->GetWindowNumber());
        panel->Close();
        using Commands = std::vector<std::pair<std::int64_t, std::uint32_t>>;
        EXPECT_EQ(TakeBlacklistCommands(),
                  each.keptOut ? (Commands{{number, 20u}, {number, 21u}}) : Commands{});
        panel->Shutdown();
    }
}

}  // namespace
}  // namespace kltest

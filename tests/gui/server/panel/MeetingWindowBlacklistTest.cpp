#include "gui/server/panel/MeetingWindowBlacklist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/client/controller/CClient.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "platform/application/windows/WindowView.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/server/IncomingTestSupport.h"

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

// A desktop view that knows every window by an id of its own on the
// display, as the Qt view knows its widgets' X windows.
class DisplayIdsView final : public klplatform::WindowView
{
public:
    static constexpr std::int64_t kBase = 0x2c00000;
    void WindowChanged(const std::shared_ptr<klplatform::HeadlessWindow>&,
                       const klplatform::PrintedWindow&) override
    {
    }
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<klplatform::StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}
    bool FindNativeWindowId(std::int64_t number,
                            const klplatform::NativeWindowIdAnswer& answer) override
    {
        answer(static_cast<std::uint64_t>(kBase + number));
        return true;
    }
};

class MeetingWindowBlacklistTest : public IncomingFixture
{
protected:
    MeetingWindowBlacklistTest()
    {
        testing::internal::CaptureStdout();
        klplatform::AddWindowView(m_display);
    }
    ~MeetingWindowBlacklistTest() override
    {
        klplatform::RemoveWindowView(m_display);
        testing::internal::GetCapturedStdout();
    }

    const std::shared_ptr<DisplayIdsView> m_display = std::make_shared<DisplayIdsView>();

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
        const std::int64_t number = DisplayIdsView::kBase + panel->GetWindowNumber();
        panel->Close();
        using Commands = std::vector<std::pair<std::int64_t, std::uint32_t>>;
        EXPECT_EQ(TakeBlacklistCommands(),
                  each.keptOut ? (Commands{{number, 20u}, {number, 21u}}) : Commands{});
        panel->Shutdown();
    }
}

}  // namespace
}  // namespace kltest

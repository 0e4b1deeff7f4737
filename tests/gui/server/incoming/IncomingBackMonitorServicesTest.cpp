#include "gui/server/incoming/IncomingBackMonitorServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "tests/gui/server/IncomingTestSupport.h"

namespace kltest
{
namespace
{

using klgui::IBackMonitorRecording;

class IncomingBackMonitorServicesTest : public IncomingFixture
{
protected:
    IncomingBackMonitorServicesTest()
    {
        klgui::BackMonitorServices services;
        klgui::FillIncomingBackMonitorServices(services);
        klgui::SetBackMonitorServices(services);
    }
    ~IncomingBackMonitorServicesTest() override { klgui::SetBackMonitorServices({}); }

    static std::vector<FakeIpcEndpoint::Sent> Of(const std::vector<FakeIpcEndpoint::Sent>& all,
                                                 std::uint8_t type, std::uint8_t commandClass)
    {
        std::vector<FakeIpcEndpoint::Sent> found;
        for (const auto& sent : all)
        {
            if (sent.command.GetCommandType() == type &&
                sent.command.GetParamUChar(254).second == commandClass)
            {
                found.push_back(sent);
            }
        }
        return found;
    }
};

// The back monitor's quality mode goes as parameter 57 to the connection of
// every incoming session, also those it does not serve; its own sessions
// take the whole record; the desktop process hears it too.
TEST_F(IncomingBackMonitorServicesTest, TheQualityModeReachesEveryIncomingSessionsConnection)
{
    const auto meeting = Announce(60, 9);
    const auto remoteControl = Announce(61, 1);
    const auto other = Announce(62, 1);
    ASSERT_TRUE(meeting && remoteControl && other);
    const auto widget =
        std::make_shared<klgui::CKLWidgetBackmonitorMac>(std::weak_ptr<klgui::IControl>(), false);
    widget->SetSelf(widget);
    widget->AddKLSessionID(60);
    widget->AddKLSessionID(61);
    endpoint->TakeSent();

    klshared::TQualitySettingsStruct settings = widget->PullQualitySettings();
    settings.QualityMode = 2;
    settings.Colors = 16;
    widget->PushQualitySettings(settings);

    const auto all = endpoint->TakeSent();
    std::vector<std::uint32_t> sessions;
    for (const auto& sent : Of(all, 13, 2))
    {
        EXPECT_EQ(sent.command.GetParamUInt(1).second, 57u);
        EXPECT_EQ(sent.command.GetParamINT64(2).second, 2);
        sessions.push_back(sent.command.GetParamUInt(252).second);
    }
    std::sort(sessions.begin(), sessions.end());
    EXPECT_EQ(sessions, (std::vector<std::uint32_t>{60, 61, 62}));
    EXPECT_EQ(meeting->GetQualitySettings().Colors, 16u);
    EXPECT_EQ(remoteControl->GetQualitySettings().QualityMode, 2u);
    EXPECT_NE(other->GetQualitySettings().Colors, 16u) << "not the widget's session";
    const auto desktop = Of(all, 16, 1);
    ASSERT_EQ(desktop.size(), 1u);
    EXPECT_EQ(desktop[0].mask, 4u);
    EXPECT_EQ(desktop[0].command.GetParamUInt(2).second, 16u);
    EXPECT_EQ(widget->PullQualitySettings().QualityMode, 2u);
}

// The meeting's recording is the meeting session's; a session without the
// recorder of incoming sessions has no recorder and no screen copy.
TEST_F(IncomingBackMonitorServicesTest, TheMeetingsRecordingIsItsSessionsAndNeedsItsRecorder)
{
    const auto services = klgui::GetBackMonitorServices();
    Announce(63, 1);
    EXPECT_FALSE(services.meetingRecording());
    const auto meeting = Announce(64, 9);
    const auto recording = services.meetingRecording();
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->GetRecorderState(), IBackMonitorRecording::kNoRecorder);
    EXPECT_FALSE(recording->StartRecording(2, L""));
    EXPECT_FALSE(services.localDesktop(meeting));
    EXPECT_EQ(services.findSession(64), meeting);
    EXPECT_FALSE(services.findSession(65));

    endpoint->TakeSent();
    EXPECT_TRUE(recording->SetSessionValue(39, 1));
    const auto values = Of(endpoint->TakeSent(), 13, 2);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].command.GetParamUInt(1).second, 39u);
    EXPECT_EQ(values[0].command.GetParamUInt(252).second, 64u);
}

}  // namespace
}  // namespace kltest

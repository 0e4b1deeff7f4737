#include "gui/client/window/ConnectionInfoController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/TQualitySettingsStruct.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/client/RemoteScreenTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

using namespace std::chrono_literals;
using klhelper::BCommand;
using Texts = ConnectionInfoImpl::ConnectionInfoTexts;

constexpr std::uint32_t kConnectionInfoSession = 7630;
constexpr std::uint32_t kConnectionInfoStream = 6;
const klhelper::ParticipantIdentifier kConnectionInfoPartner(630, kConnectionInfoSession);
constexpr std::uint32_t kStart = 1000000;

BCommand InfoDisplayParameters(std::uint32_t width, std::uint32_t height, std::uint32_t depth)
{
    BCommand command(1, 4, nullptr);
    command.AddParamUInt(0, width);
    command.AddParamUInt(1, height);
    command.AddParamUInt(2, depth);
    return command;
}

// An outgoing remote-control session with one remote screen, its channel
// started at kStart, 9999 bytes in and 12345 out.
class ConnectionInfoTest : public kltest::ClientFixture
{
protected:
    ConnectionInfoTest() : ClientFixture(kConnectionInfoSession)
    {
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kConnectionInfoPartner);
        socket->SetStartTime(kStart);
        client->SetSessionInfo(9999, 12345, L"LAN (direct)");
        klshared::TQualitySettingsStruct quality;
        quality.Compression = 95;
        client->SetQualitySettings(quality);
        desktop = client->CreateRemoteDesktop(kConnectionInfoStream, kConnectionInfoPartner, 1);
    }

    void ShowScreen(std::uint32_t width, std::uint32_t height, std::uint32_t depth)
    {
        desktop->ReceivedCommand(
            std::make_shared<BCommand>(InfoDisplayParameters(width, height, depth)));
    }

    kltest::ScopedScreenWindows windows;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::shared_ptr<CRemoteDesktop> desktop;
};

TEST(ConnectionInfoTextsTest, DurationTrafficAndDisplay)
{
    struct DurationCase
    {
        std::uint32_t elapsed;
        const wchar_t* text;
    };
    const DurationCase durations[] = {
        {59000, L"0:59"},      {59999, L"0:59"},      {61000, L"1:01"},
        {3600000, L"1:00:00"}, {3665000, L"1:01:05"}, {36000000 + 9000, L"10:00:09"},
    };
    for (const DurationCase& c : durations)
    {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(ConnectionInfoImpl::CalculateDuration(kStart, kStart + c.elapsed), c.text);
    }
    // The clock's 32 bits wrap during the session.
    EXPECT_EQ(ConnectionInfoImpl::CalculateDuration(0xffffffffu - 999, 59000), L"1:00");

    EXPECT_EQ(ConnectionInfoImpl::DisplayText(1920, 1080, 8, 95), L"1920\u00d71080\u00d78bpp");
    EXPECT_EQ(ConnectionInfoImpl::DisplayText(1920, 1080, 32, 95),
              L"1920\u00d71080\u00d732bpp, Q=95");
    EXPECT_EQ(ConnectionInfoImpl::DisplayText(1920, 1080, 32, 0), L"Unknown");
    EXPECT_EQ(ConnectionInfoImpl::DisplayText(0, 1080, 32, 95), L"Unknown");
}

// The network side's carrier names, as its session text combines them (the
// current carrier, the other in brackets), read as a person reads them.
TEST(ConnectionInfoTextsTest, TheConnectionTypeNamesTheCarriersReadably)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Tcp", L"TCP"},
        {L"Tcp (UDP)", L"TCP (UDP)"},
        {L"HttpFast (Http)", L"HTTP (fast) (HTTP)"},
        {L"Port443", L"TCP port 443"},
        {L"LAN (direct)", L"LAN (direct)"},
        {L"Router", L"Router"},
        {L"Tcps", L"Tcps"},
        {L"", L""},
    };
    for (const auto& [text, shown] : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(text));
        EXPECT_EQ(ConnectionInfoImpl::ShownConnectionType(text), shown);
    }
}

TEST_F(ConnectionInfoTest, TheTextsOfARunningSessionAndOfOneWhoseScreenWent)
{
    ShowScreen(1920, 1080, 32);
    Texts texts;
    ASSERT_TRUE(ConnectionInfoImpl::GetConnectionInfo(texts, client, desktop, kStart + 59000));
    EXPECT_EQ(texts.duration, L"0:59");
    EXPECT_EQ(texts.traffic, L"12 kB / 9999 Bytes");
    EXPECT_EQ(texts.connectionType, L"LAN (direct)");
    EXPECT_EQ(texts.display, L"1920\u00d71080\u00d732bpp, Q=95");
    EXPECT_EQ(texts.partnerVersion, L"Unknown");
    EXPECT_FALSE(texts.remoteControl.empty());
    EXPECT_EQ(texts.remoteControl, klclientbase::RCAccessControl::AccessValueToString(
                                       client->GetAccessControl().GetRemoteControl()));

    ShowScreen(1920, 1080, 8);
    ASSERT_TRUE(ConnectionInfoImpl::GetConnectionInfo(texts, client, desktop, kStart + 3600000));
    EXPECT_EQ(texts.duration, L"1:00:00");
    EXPECT_EQ(texts.display, L"1920\u00d71080\u00d78bpp");

    const std::weak_ptr<CRemoteDesktop> gone;
    ASSERT_TRUE(ConnectionInfoImpl::GetConnectionInfo(texts, client, gone, kStart));
    EXPECT_EQ(texts.display, L"Unknown");

    // Over: no session, or its channel closed.
    EXPECT_FALSE(ConnectionInfoImpl::GetConnectionInfo(texts, nullptr, desktop, kStart));
    socket->Close(false);
    EXPECT_FALSE(ConnectionInfoImpl::GetConnectionInfo(texts, client, desktop, kStart));
}

// An incoming session whose partner sees this computer's 1440 x 900 screen.
class InfoIncomingSession : public CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 1; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    bool GetOwnScreen(std::uint32_t& width, std::uint32_t& height,
                      std::uint32_t& bitsPerPixel) const override
    {
        width = 1440;
        height = 900;
        bitsPerPixel = 32;
        return true;
    }
};

TEST_F(ConnectionInfoTest, AnIncomingSessionShowsThisComputersScreenAndTheRemoteControlQuality)
{
    settings->SetProperty(klshared::UserSettingsKeys::Remote_Compression,
                          klhelper::PropertyValue(70), true, klhelper::ChangedByLogic);
    auto incoming = std::make_shared<InfoIncomingSession>(param);
    incoming->SetPseudoSocket(socket);
    Texts texts;
    ASSERT_TRUE(ConnectionInfoImpl::GetConnectionInfo(texts, incoming, {}, kStart + 61000));
    EXPECT_EQ(texts.display, L"1440\u00d7900\u00d732bpp, Q=70");
    EXPECT_EQ(texts.duration, L"1:01");
    // Only remote control has a quality of its own.
    param->connectionMode = 9;
    ASSERT_TRUE(ConnectionInfoImpl::GetConnectionInfo(texts, incoming, {}, kStart));
    EXPECT_EQ(texts.display, L"Unknown");
}

// Every fact reads as one line of two columns: its name on the left, right
// aligned, and its value on the same line to the right; the lines stack
// from the top without overlapping, inside a window that fits the screen.
TEST_F(ConnectionInfoTest, EachFactIsANameAndItsValueOnOneLine)
{
    ShowScreen(1280, 720, 32);
    auto timers = std::make_shared<kltest::ManualTimerSource>();
    auto controller = ShowConnectionInfo(
        client, desktop, {}, L"Ann", [] {}, timers);
    const auto window = controller->GetWindow();
    const klplatform::WindowState state = window->GetState();
    EXPECT_TRUE(state.content.children.empty() || state.content.children.front().name != "Record")
        << "no labels of the record";
    const klplatform::WindowFrame frame = window->GetFrame();
    EXPECT_LE(frame.width, 1024);
    EXPECT_LE(frame.height, 768);
    std::vector<klplatform::ViewDescription> views;
    for (const auto& view : state.content.children)
    {
        // The facts are texts; the window adds parts of its own beside them.
        if (view.kind == klplatform::ViewKind::Text)
        {
            views.push_back(view);
        }
    }
    ASSERT_EQ(views.size() % 2, 0u);
    ASSERT_FALSE(views.empty());
    double above = frame.height;
    for (std::size_t at = 0; at < views.size(); at += 2)
    {
        const auto& name = views[at];
        const auto& value = views[at + 1];
        SCOPED_TRACE(value.name);
        ASSERT_TRUE(name.frame && value.frame);
        EXPECT_EQ(name.kind, klplatform::ViewKind::Text);
        EXPECT_EQ(name.text, value.name + ":");
        EXPECT_EQ(name.alignment, klplatform::ViewAlignment::Trailing);
        EXPECT_EQ(value.text, window->GetLabel(value.name));
        EXPECT_EQ(name.frame->y, value.frame->y);
        EXPECT_LT(name.frame->x + name.frame->width, value.frame->x);
        EXPECT_LE(value.frame->x + value.frame->width, frame.width);
        EXPECT_LE(name.frame->y + name.frame->height, above);
        EXPECT_GE(name.frame->y, 0);
        above = name.frame->y;
    }
    controller->Close();
}

TEST_F(ConnectionInfoTest, TheWindowRefreshesAboveItsParentAndClosesWhenTheSessionIsOver)
{
    ShowScreen(1280, 720, 32);
    auto timers = std::make_shared<kltest::ManualTimerSource>();
    const auto parent = klplatform::HeadlessWindow::Create("Remote control");
    parent->Show();
    int closes = 0;
    testing::internal::CaptureStdout();
    auto controller = ShowConnectionInfo(
        client, desktop, parent, L"Ann", [&closes] { ++closes; }, timers);
    const auto window = controller->GetWindow();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetTitle(), "Connection information (Ann)");
    EXPECT_EQ(parent->GetChildWindows(), std::vector<std::int64_t>{window->GetNumber()});
    EXPECT_EQ(window->GetLabel("Traffic"), "12 kB / 9999 Bytes");
    EXPECT_EQ(window->GetLabel("Display"), "1280\u00d7720\u00d732bpp, Q=95");
    EXPECT_EQ(window->GetLabel("Connection type"), "LAN (direct)");
    EXPECT_EQ(timers->Pending(), 1u);

    client->SetSessionInfo(20000, 30000, L"Router");
    timers->Advance(1s);
    EXPECT_EQ(window->GetLabel("Traffic"), "30 kB / 20 kB");
    EXPECT_EQ(window->GetLabel("Connection type"), "Router");

    socket->Close(false);
    timers->Advance(1s);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(parent->GetChildWindows().empty());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(timers->Pending(), 0u);
    controller.reset();
    testing::internal::GetCapturedStdout();
}

TEST_F(ConnectionInfoTest, TheUserClosingAStandAloneWindowStopsItsRefresh)
{
    auto timers = std::make_shared<kltest::ManualTimerSource>();
    testing::internal::CaptureStdout();
    auto controller = ShowConnectionInfo(client, desktop, {}, L"", nullptr, timers);
    EXPECT_EQ(controller->GetWindow()->GetTitle(), "Connection information");
    EXPECT_EQ(controller->GetWindow()->GetLabel("Display"), "Unknown");
    EXPECT_TRUE(klplatform::HandleWindowCommandLine(
                    "close " + std::to_string(controller->GetWindow()->GetNumber()))
                    .acted);
    EXPECT_FALSE(controller->GetWindow()->IsVisible());
    EXPECT_EQ(timers->Pending(), 0u);
    testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace klgui

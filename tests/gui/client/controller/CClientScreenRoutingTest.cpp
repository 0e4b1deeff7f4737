/*
 * Checks how screen streams become remote screens in a client session, how commands find the
 * screen of their stream, and what happens when streams, screens or the session end. The tests
 * announce streams through OnStreamChanged or a scripted network side, size a screen with display
 * parameters, paint two pixels and read them back from the screen's bitmap. Tabs are recorded by a
 * test helper, and outgoing commands are read from a fake endpoint. The connection mode matters: a
 * remote-control session drops commands for an unknown stream, whereas a playback rebinds its
 * screen to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/observers/CActivityObserver.h"
#include "core/net/DataStream.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ObservableValue.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "network/meeting/MeetingCommands.h"
#include "session/channel/CPseudoSocket.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/client/RemoteScreenTestSupport.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
namespace displayparam = klshared::remotescreen::display;
namespace meetingcommand = klnetwork::meetingcommand;

constexpr std::uint32_t kScreensSession = 7530;
const ParticipantIdentifier kScreensPartner(530, kScreensSession);

// Type 2 is the stream type that brings a screen; a test passes 7 to show that other streams are
// ignored.
klhelper::DataStream ScreenStream(std::uint32_t streamID, std::uint32_t type = 2)
{
    klhelper::DataStream stream;
    stream.source = kScreensPartner;
    stream.streamID = streamID;
    stream.streamType = type;
    return stream;
}

// Builds the parameters of a screen 8 pixels high with 32-bit colour. A stream of 0 leaves the
// stream parameter out instead of writing a 0, which is how a command without a stream is made.
std::shared_ptr<BCommand> Parameters(std::uint32_t width, std::uint32_t stream,
                                     std::uint32_t monitor = 0)
{
    auto command = kltest::PartnerCommand(displayparam::kType);
    command->AddParamUInt(displayparam::kParamWidth, width);
    command->AddParamUInt(displayparam::kParamHeight, 8);
    command->AddParamUInt(displayparam::kParamColourDepth, 32);
    command->AddParamUInt(displayparam::kParamShownMonitor, monitor);
    if (stream != 0)
    {
        // The value stored under this constant is the stream's ID, such as 11 or 12.
        command->AddParamUInt(BCommand::kParamStreamType, stream);
    }
    return command;
}

// Pixels (0, 0) and (1, 0) set to `colour` (encoding 2).
std::shared_ptr<BCommand> Paint(std::uint32_t stream, std::uint32_t colour)
{
    auto update = std::make_shared<BCommand>(kltest::ScreenUpdate(2, 0, 0, 1, 0));
    // The bounds 0, 0, 1, 0 include both ends, so two colour words are needed. Parameter 6 is left
    // out, which keeps this update from counting as the first one.
    kltest::AddBytes(*update, 5, kltest::Words({colour, colour}));
    if (stream != 0)
    {
        update->AddParamUInt(246, stream);
    }
    return update;
}

std::uint32_t FirstPixel(const std::shared_ptr<CRemoteDesktop>& desktop)
{
    const auto panel = desktop->GetPanel();
    const auto bitmap = panel ? panel->GetBitmapBuffer() : nullptr;
    // 0xDEAD marks a missing panel or bitmap, so that it is not mistaken for the 0 of a pixel not
    // yet painted.
    return bitmap ? kltest::PixelAt(*bitmap, 0, 0) : 0xDEADu;
}

// A remote-control session whose partner is known; the test plays the
// client thread and the participant manager's stream signal.
class CClientScreenRoutingTest : public kltest::ClientFixture
{
protected:
    CClientScreenRoutingTest() : ClientFixture(kScreensSession)
    {
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kScreensPartner);
    }

    // The mode is set before Make, and the fixture lets go of the old controller and its screens,
    // so a test calls this before it adds any.
    void Use(std::uint32_t mode)
    {
        param->connectionMode = mode;
        client = kltest::TestableClient::Make(param);
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kScreensPartner);
    }

    std::vector<std::uint32_t> StreamIDs() const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& desktop : client->GetRemoteDesktops())
        {
            ids.push_back(desktop->GetStreamID());
        }
        return ids;
    }

    // Declared before client, so it is in place when the controller is made and still there when
    // the fixture lets go of it.
    kltest::ScopedScreenWindows windows;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(CClientScreenRoutingTest, SubscribedScreenStreamsGetRemoteScreensAndTheirCommands)
{
    client->OnStreamChanged(ScreenStream(11), true);
    client->OnStreamChanged(ScreenStream(12), true);
    // Only screen streams count.
    client->OnStreamChanged(ScreenStream(13, 7), true);
    EXPECT_EQ(StreamIDs(), (std::vector<std::uint32_t>{11, 12}));
    ASSERT_EQ(windows.Tabs().size(), 2u);
    EXPECT_EQ(client->GetClientTabs().size(), 2u);
    const auto desktops = client->GetRemoteDesktops();
    EXPECT_EQ(desktops[1]->GetOwner(), kScreensPartner);
    EXPECT_EQ(client->FindRemoteDesktop(12), desktops[1]);

    client->Received_KLCommand(Parameters(16, 11));
    client->Received_KLCommand(Parameters(24, 12));
    EXPECT_EQ(desktops[0]->GetRemoteScreenSize().width, 16u);
    EXPECT_EQ(desktops[1]->GetRemoteScreenSize().width, 24u);
    client->Received_KLCommand(Paint(12, 0x00ABCDEF));
    // 0 rather than 0xDEAD shows that screen 11 already has a bitmap and that the update for 12
    // did not touch it.
    EXPECT_EQ(FirstPixel(desktops[0]), 0u);
    EXPECT_EQ(FirstPixel(desktops[1]), 0x00ABCDEFu);

    // A command inside a combined one finds its screen by the outer stream.
    auto combined = kltest::PartnerCommand(75);
    // The inner update is built with stream 0 and so carries no stream parameter; only the 11
    // added to the outer command can lead it to its screen.
    combined->SetParamVector(1, std::vector<BCommand>{*Paint(0, 0x00123456)},
                             [](const BCommand& each) { return each.Serialize(); });
    combined->AddParamUInt(246, 11);
    client->Received_KLCommand(combined);
    EXPECT_EQ(FirstPixel(desktops[0]), 0x00123456u);

    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        client->Received_KLCommand(Paint(99, 1));
        EXPECT_TRUE(log.Contains("Received BCommand for unknown ClientWindow. StreamID: 99"));
    }
    EXPECT_EQ(FirstPixel(desktops[0]), 0x00123456u);
    EXPECT_EQ(FirstPixel(desktops[1]), 0x00ABCDEFu);

    // Before the partner is known nothing reaches a screen, without a line.
    client->SetParticipantIdentifier(klhelper::InvalidParticipantIdentifier);
    // Stream 12 still has its screen, so it is the unknown partner alone that holds the update
    // back. The absent warning tells this case from that of an unknown stream.
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    client->Received_KLCommand(Paint(12, 7));
    EXPECT_EQ(FirstPixel(desktops[1]), 0x00ABCDEFu);
    EXPECT_FALSE(log.Contains("unknown ClientWindow"));
}

// In a meeting the participant manager's subscriptions bring the screens of
// the others; this side's own screen stream is not shown.
TEST_F(CClientScreenRoutingTest, TheParticipantManagersSubscriptionsBringScreens)
{
    using Network = kltest::ScriptedNetworkSide;
    const ParticipantIdentifier own(100, kScreensSession);
    const ParticipantIdentifier presenter(600, kScreensSession);
    // Makes participant 100 this side's own, which is why stream 71 gets no screen although it is
    // subscribed just like stream 70.
    settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(100), true,
                          klhelper::ChangedByLogic);
    Use(9);
    client->StartParticipantManager();
    client->SetParticipantManagerEvents();
    Network network(*endpoint, client->GetParticipantManager());
    network.Play({Network::Participant(own, 4, L"Me"), Network::Participant(presenter, 2, L"Ann")});
    network.Play(Network::SynchronizationComplete());
    network.Play({Network::RegisterStream(70, presenter, 2), Network::RegisterStream(71, own, 2),
                  Network::Subscribe(70, own, true), Network::Subscribe(71, own, true)});
    EXPECT_EQ(StreamIDs(), (std::vector<std::uint32_t>{70}));
    ASSERT_EQ(client->GetRemoteDesktops().size(), 1u);
    EXPECT_EQ(client->GetRemoteDesktops()[0]->GetOwner(), presenter);
    EXPECT_EQ(windows.Tabs().at(0)->shows, 1);  // meetings show their window

    // The stream ends: outside remote control the screen stays, unbound.
    network.Play(Network::Subscribe(70, own, false));
    EXPECT_EQ(StreamIDs(), (std::vector<std::uint32_t>{0}));
}

TEST_F(CClientScreenRoutingTest, AnEndedStreamKeepsTheScreenOfTheLowestMonitorAsPlaceholder)
{
    client->OnStreamChanged(ScreenStream(21), true);
    client->OnStreamChanged(ScreenStream(22), true);
    // Streams 21 and 22 show monitors 0 and 1. When 22 ends, its screen goes and the tab of the
    // remaining one refreshes.
    client->Received_KLCommand(Parameters(16, 21, 0));
    client->Received_KLCommand(Parameters(16, 22, 1));
    EXPECT_EQ(client->GetLowestMonitorShown(), 0);
    const auto tabs = windows.Tabs();
    const int refreshesBefore = tabs[0]->refreshes;

    client->OnStreamChanged(ScreenStream(22), false);
    EXPECT_EQ(StreamIDs(), (std::vector<std::uint32_t>{21}));
    EXPECT_EQ(tabs[1]->contentCloses, 1);
    EXPECT_GT(tabs[0]->refreshes, refreshesBefore);
    EXPECT_FALSE(socket->IsClosed());

    client->OnStreamChanged(ScreenStream(21), false);
    // With no other screen left, this one is kept with stream 0 and no owner, ready for the next
    // stream. Calling CloseRemoteDesktop on the last screen ends the session instead.
    EXPECT_EQ(StreamIDs(), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(client->GetRemoteDesktops()[0]->GetOwner(), klhelper::InvalidParticipantIdentifier);

    // The next stream takes the placeholder, in its tab.
    client->OnStreamChanged(ScreenStream(23), true);
    EXPECT_EQ(StreamIDs(), (std::vector<std::uint32_t>{23}));
    // Tabs() still counts the tab whose content was closed with stream 22, so 2 means that no
    // third tab was opened.
    EXPECT_EQ(windows.Tabs().size(), 2u);
}

TEST_F(CClientScreenRoutingTest, ClosingTheLastRemoteScreenEndsTheSession)
{
    int removals = 0;
    client->SetRemovedCallback([&removals](const std::shared_ptr<CClient>&) { ++removals; });
    client->OnStreamChanged(ScreenStream(31), true);
    client->OnStreamChanged(ScreenStream(32), true);
    const auto desktops = client->GetRemoteDesktops();
    const auto tabs = windows.Tabs();
    // Discards what opening the streams sent, so that the counts below cover the closing alone.
    endpoint->TakeSent();

    // One of two: its tab closes, the stream is given up, the views refresh.
    const int refreshes = tabs[1]->refreshes;
    client->CloseRemoteDesktop(desktops[0], false);
    EXPECT_EQ(tabs[0]->closeRequests, 1);
    EXPECT_EQ(StreamIDs(), (std::vector<std::uint32_t>{32}));
    auto unsubscriptions = TakeSentOf(3, 6);
    ASSERT_EQ(unsubscriptions.size(), 1u);
    EXPECT_EQ(unsubscriptions[0].GetParamUInt(meetingcommand::kParamStreamId).second, 31u);
    // The pair holds the parameter's length and its value: 4 bytes with 0 here, and 1 byte with 0
    // for the subscribe flag, which makes the command an unsubscription.
    EXPECT_EQ(unsubscriptions[0].GetParamUInt(meetingcommand::kParamResult),
              std::make_pair(4u, 0u));
    EXPECT_EQ(unsubscriptions[0].GetParamUChar(meetingcommand::subscribestream::kParamSubscribe),
              std::make_pair(1u, std::uint8_t{0}));
    EXPECT_GT(tabs[1]->refreshes, refreshes);
    EXPECT_FALSE(socket->IsClosed());
    EXPECT_EQ(removals, 0);

    // The last one ends the session: the partner hears it, the socket
    // closes and the controller leaves its owner.
    client->CloseRemoteDesktop(desktops[1], false);
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_TRUE(socket->IsClosed());
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(client->GetTabDisplayMode(), 1);
    // Taken once and filtered twice, so both checks look at the same batch: type 3 gives up the
    // stream, type 5 tells the partner.
    const auto sent = endpoint->TakeSent();
    EXPECT_EQ(kltest::SentOf(sent, 3, 6).size(), 1u);
    EXPECT_EQ(kltest::SentOf(sent, 5, 6).size(), 1u);
}

TEST_F(CClientScreenRoutingTest, ClosingTheSessionClosesItsRemoteScreens)
{
    client->OnStreamChanged(ScreenStream(41), true);
    client->OnStreamChanged(ScreenStream(42), true);
    const auto tabs = windows.Tabs();
    endpoint->TakeSent();
    // Closing the session removes the screens too, and removing the last one must not end the
    // session a second time. The single type 5 command below checks that.
    client->Close();
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    for (const auto& tab : tabs)
    {
        EXPECT_EQ(tab->closeRequests, 1);
        EXPECT_TRUE(tab->closed);
    }
    const auto sent = endpoint->TakeSent();
    EXPECT_FALSE(kltest::SentOf(sent, 3, 6).empty());
    EXPECT_EQ(kltest::SentOf(sent, 5, 6).size(), 1u);  // the partner told once
    EXPECT_TRUE(socket->IsClosed());
}

TEST_F(CClientScreenRoutingTest, DisplayParametersSetTheSessionsValuesAndPhases)
{
    client->Init();
    std::vector<std::pair<std::int32_t, std::int32_t>> monitorChanges;
    // Records the old and the new value at each signal, which is raised even when the two are
    // equal.
    client->countOfMonitors().Changed().connect(
        [&](const std::int32_t& old, const std::int32_t& now)
        { monitorChanges.emplace_back(old, now); });
    auto info = kltest::PartnerCommand(7);
    kltest::AddSender(*info, kScreensPartner);
    client->Received_KLCommand(info);
    client->OnStreamChanged(ScreenStream(51), true);
    const auto tab = windows.Tabs().at(0);
    EXPECT_EQ(tab->DisplayModes(), (std::vector<int>{1}));

    struct Case
    {
        const char* name;
        std::optional<std::uint32_t> monitors;
        std::optional<std::uint32_t> depth;
        bool singleWindow;
        std::int32_t expectedMonitors;
        std::uint32_t expectedDepth;
    };
    // The monitor count is taken as signed and kept between 1 and kMaxCountOfMonitors: 0 and
    // UINT32_MAX, which is -1, both give 1, and 2000000000 gives the maximum. A missing or zero
    // depth gives 32, also right after the case with 16, so the depth is not carried over from an
    // earlier command.
    const Case cases[] = {
        {"nothing said", std::nullopt, std::nullopt, false, 1, 32},
        {"no monitors, depth 0", 0u, 0u, true, 1, 32},
        {"two monitors, 16 bits", 2u, 16u, false, 2, 16},
        {"the most monitors", static_cast<std::uint32_t>(CClient::kMaxCountOfMonitors),
         std::nullopt, false, CClient::kMaxCountOfMonitors, 32},
        {"two billion monitors", 2000000000u, std::nullopt, false, CClient::kMaxCountOfMonitors,
         32},
        // A signed -1 on the wire.
        {"UINT32_MAX monitors", UINT32_MAX, std::nullopt, false, 1, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto parameters = Parameters(16, 51);
        if (c.monitors)
        {
            parameters->AddParamUInt(displayparam::kParamMonitorCount, *c.monitors);
        }
        if (c.depth)
        {
            parameters->AddParamUInt(displayparam::kParamPartnerDepth, *c.depth);
        }
        const std::uint8_t single = c.singleWindow ? 1 : 0;
        parameters->AddParam(displayparam::kParamSingleWindow, &single, 1);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        client->Received_KLCommand(parameters);
        EXPECT_EQ(client->countOfMonitors().Get(), c.expectedMonitors);
        // The maximum itself and the -1 pass without the warning; only a count cut down to the
        // maximum is reported.
        EXPECT_EQ(log.Contains("monitors are more than can be shown"),
                  c.monitors && *c.monitors == 2000000000u);
        EXPECT_EQ(client->GetPartnerColorDepth(), c.expectedDepth);
        EXPECT_EQ(client->usingSingleWindow().Get(), c.singleWindow);
    }
    // One entry for each of the six commands. The count starts at 0, and {1, 1} comes from the
    // case with 0 monitors, which sets 1 once more.
    EXPECT_EQ(monitorChanges, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                  {0, 1},
                                  {1, 1},
                                  {1, 2},
                                  {2, CClient::kMaxCountOfMonitors},
                                  {CClient::kMaxCountOfMonitors, CClient::kMaxCountOfMonitors},
                                  {CClient::kMaxCountOfMonitors, 1}}));
    EXPECT_EQ(client->GetTabDisplayMode(), 0);
    // Six commands lead to a single switch from mode 1 to mode 0; the tab is not told again while
    // the mode stays the same.
    EXPECT_EQ(tab->DisplayModes(), (std::vector<int>{1, 0}));

    const auto running = [this] { return client->GetActivityObserver()->GetActivities().names; };
    EXPECT_EQ(running(), (std::vector<std::wstring>{CClient::kActivityFirstScreenUpdate}));
    // Screen data without parameter 6 is not yet the first screen update.
    client->Received_KLCommand(Paint(51, 1));
    EXPECT_EQ(running(), (std::vector<std::wstring>{CClient::kActivityFirstScreenUpdate}));
    auto first = Paint(51, 2);
    kltest::AddBytes(*first, 6, kltest::Bytes{1});
    client->Received_KLCommand(first);
    EXPECT_TRUE(running().empty());
}

TEST_F(CClientScreenRoutingTest, TheMultiMonitorNoticeIsShownOnce)
{
    endpoint->SetConnectedPeerTypes(3);
    kltest::FakeMessageBoxInterface boxes(endpoint);
    boxes.ReceiveLocally();
    client->OnStreamChanged(ScreenStream(61), true);
    // The second command repeats the count of 2. Since the monitor signal is raised for equal
    // values too, the notice cannot rest on that signal alone to appear once.
    for (int times = 0; times < 2; ++times)
    {
        auto parameters = Parameters(16, 61);
        parameters->AddParamUInt(displayparam::kParamMonitorCount, 2);
        client->Received_KLCommand(parameters);
    }
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].GetParamString(19).second, L"IDS_MULTI_MONITOR_INFORMATION_TEXT");
}

TEST_F(CClientScreenRoutingTest, APlaybackBindsStreamlessAndUnknownCommandsToItsScreen)
{
    Use(7);
    client->EnsureRemoteDesktop(4, 7);
    const auto desktop = client->GetRemoteDesktops().at(0);
    // A command without stream ID takes the only screen's.
    auto parameters = Parameters(16, 0);
    client->Received_KLCommand(parameters);
    // The controller writes the stream ID into the very command object it was given, so the 4 is
    // visible through the test's pointer.
    EXPECT_EQ(parameters->GetParamUInt(246).second, 4u);
    EXPECT_EQ(desktop->GetRemoteScreenSize().width, 16u);
    // An unknown stream rebinds the first screen.
    client->Received_KLCommand(Paint(77, 0x00010203));
    // The same screen object moves to stream 77 and takes the update, where a remote-control
    // session would drop it with a warning.
    EXPECT_EQ(desktop->GetStreamID(), 77u);
    EXPECT_EQ(FirstPixel(desktop), 0x00010203u);
    // Playbacks keep the tabs as they are while they run.
    EXPECT_EQ(client->GetTabDisplayMode(), 1);
}

}  // namespace
}  // namespace klgui

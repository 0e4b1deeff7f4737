#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/keyboard/KeyCommandBridge.h"
#include "codec/keyboard/Keyboard.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/client/controller/ObservableValue.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/RemoteCursor.h"
#include "platform/keyboard/KeyEventPoster.h"
#include "settings/records/RCAccessControl.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/client/RemoteScreenTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using kltest::PixelAt;
using kltest::Words;
namespace remotescreen = klshared::remotescreen;
namespace displayparam = klshared::remotescreen::display;

constexpr std::uint32_t kDesktopSession = 7510;
constexpr std::uint32_t kStream = 5;
const ParticipantIdentifier kDesktopPartner(510, kDesktopSession);
const ParticipantIdentifier kStranger(511, kDesktopSession);

BCommand DisplayParameters(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                           std::uint32_t tileSize)
{
    BCommand command(displayparam::kType, 4, nullptr);
    command.AddParamUInt(displayparam::kParamWidth, width);
    command.AddParamUInt(displayparam::kParamHeight, height);
    command.AddParamUInt(displayparam::kParamColourDepth, depth);
    command.AddParamUInt(displayparam::kParamTileSize, tileSize);
    return command;
}

std::shared_ptr<BCommand> Shared(const BCommand& command)
{
    return std::make_shared<BCommand>(command);
}

// Four 32-bit pixels 1, 2, 3, 4 at the top left (encoding 2).
BCommand FourPixels()
{
    auto update = kltest::ScreenUpdate(2, 0, 0, 3, 0);
    kltest::AddBytes(update, 5, Words({1, 2, 3, 4}));
    return update;
}

BCommand KeyCommandFrom(const ParticipantIdentifier& sender)
{
    BCommand reset(8, 4, nullptr);
    reset.AddParamUInt(5, 1);
    kltest::AddSender(reset, sender);
    return reset;
}

// The reset of the partner's modifiers: left Shift, Option, Control and
// Command released.
const std::vector<klplatform::KeyEvent> kReleasedModifiers = {
    {56, false, 0, u""}, {58, false, 0, u""}, {59, false, 0, u""}, {55, false, 0, u""}};

// One remote screen of a remote-control session with a known partner, in a
// tab of a recording window. The test plays the client thread.
class CRemoteDesktopTest : public kltest::ClientFixture
{
protected:
    CRemoteDesktopTest() : ClientFixture(kDesktopSession)
    {
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kDesktopPartner);
        desktop = client->CreateRemoteDesktop(kStream, kDesktopPartner, 1);
        tab = windows.Tabs().at(0);
        panel = tab->GetRemoteDesktopPanel();
        recorder->Clear();
    }

    void Receive(const BCommand& command) { desktop->ReceivedCommand(Shared(command)); }
    std::vector<BCommand> SentOfType(std::uint8_t type) { return TakeSentOf(type, 4); }

    kltest::ScopedScreenWindows windows;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::shared_ptr<CRemoteDesktop> desktop;
    std::shared_ptr<kltest::RecordingScreenTab> tab;
    std::shared_ptr<CRemoteDesktopPanel> panel;
    std::shared_ptr<klplatform::KeyEventRecorder> recorder = klplatform::DefaultKeyEventRecorder();
};

TEST_F(CRemoteDesktopTest, DisplayParametersMakeTheBitmapAndTheTileDecoder)
{
    struct Case
    {
        const char* name;
        std::uint32_t depth;
        std::uint32_t tileSize;
        std::uint32_t bitmapDepth;
    };
    const Case cases[] = {
        {"tiles make 32 bits whatever the depth", 16, 64, 32},
        {"no tiles keep the announced depth", 16, 0, 16},
        {"8 bits without tiles", 8, 0, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Receive(DisplayParameters(128, 64, c.depth, c.tileSize));
        const auto bitmap = panel->GetBitmapBuffer();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), 128u);
        EXPECT_EQ(bitmap->GetHeight(), 64u);
        EXPECT_EQ(bitmap->GetBitsPerPixel(), c.bitmapDepth);
        EXPECT_EQ(desktop->GetColorDepth(), c.depth);
        EXPECT_EQ(desktop->GetScreenUpdateDecoder().GetTileArrayDecoder() != nullptr,
                  c.tileSize != 0);
        EXPECT_TRUE(tab->active);
        EXPECT_EQ(desktop->GetRemoteScreenSize().width, 128u);
    }

    // The tiles paint the bitmap: tile 0 in one colour.
    Receive(DisplayParameters(128, 64, 32, 64));
    BCommand solid(2, 4, nullptr);
    kltest::AddByte(solid, 0, 10);
    kltest::AddUShort(solid, 25, 0);
    kltest::AddBytes(solid, 28, kltest::Bytes{0x33, 0x22, 0x11});
    Receive(solid);
    EXPECT_EQ(PixelAt(*panel->GetBitmapBuffer(), 0, 0), 0xFF112233u);
    EXPECT_EQ(PixelAt(*panel->GetBitmapBuffer(), 63, 63), 0xFF112233u);
    EXPECT_EQ(PixelAt(*panel->GetBitmapBuffer(), 64, 0), 0u);

    // A side beyond 16384 pixels, none at all or a depth no screen has: no
    // bitmap is made, the screen stays.
    const std::uint32_t tooLarge[][3] = {{16385, 8, 32},     {8, 16385, 32}, {1920, 326968, 32},
                                         {65536, 65536, 16}, {0, 64, 32},    {64, 32, 0x800020}};
    for (const auto& [width, height, depth] : tooLarge)
    {
        Receive(DisplayParameters(width, height, depth, 0));
        EXPECT_EQ(panel->GetBitmapBuffer()->GetWidth(), 128u)
            << width << "x" << height << "x" << depth;
    }

    // A tab that is not ready yet is handed to its link instead of refreshed.
    tab->ready = false;
    const int refreshes = tab->refreshes;
    Receive(DisplayParameters(128, 64, 32, 0));
    EXPECT_EQ(tab->refreshes, refreshes);
    EXPECT_EQ(tab->tabsTaken, 1);
}

TEST_F(CRemoteDesktopTest, DisplayParametersSetScalingMonitorNumberPaletteAndResolutions)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    const auto connection = desktop->ConnectLogicalSizeChanged(
        [&sizes](const klshared::Dimensions&, const klshared::Dimensions& now)
        { sizes.emplace_back(now.width, now.height); });
    Receive(DisplayParameters(800, 600, 32, 0));
    EXPECT_DOUBLE_EQ(desktop->GetScalingFactor(), 1.0);
    EXPECT_EQ(desktop->GetRemoteDesktopNumber(), -1);
    EXPECT_TRUE(desktop->GetPalette().Length() == 0);

    BCommand retina = DisplayParameters(2880, 1800, 32, 0);
    retina.AddParamUInt(displayparam::kParamLogicalWidth, 1440);
    retina.AddParamUInt(displayparam::kParamLogicalHeight, 900);
    retina.AddParamUInt(displayparam::kParamShownMonitor, 1);
    retina.AddParamUInt(displayparam::kParamRemoteDesktopNumber, 3);
    retina.AddParamUInt(displayparam::kParamOriginX, 100);
    retina.AddParamUInt(displayparam::kParamOriginY, 50);
    const std::uint8_t palette[] = {1, 2, 3, 4};
    retina.AddParam(displayparam::kParamPalette, palette, sizeof palette);
    retina.AddParam(displayparam::kParamResolutions,
                    std::wstring(L"1024x768x32x60;800x600x16x60,,1280X1024x32x75"));
    Receive(retina);
    EXPECT_DOUBLE_EQ(desktop->GetScalingFactor(), 2.0);
    EXPECT_DOUBLE_EQ(desktop->GetRemoteCursor()->GetScale(), 2.0);
    EXPECT_EQ(desktop->GetRemoteDesktopId(), 1);
    EXPECT_EQ(desktop->GetRemoteDesktopNumber(), 3);
    EXPECT_EQ(desktop->GetCursorPosition().x, 100);
    EXPECT_EQ(desktop->GetRemoteCursor()->GetScreenOrigin().y, 50);
    ASSERT_EQ(desktop->GetPalette().Length(), 4u);
    EXPECT_EQ(desktop->GetPalette().Data()[3], 4);
    EXPECT_EQ(desktop->GetRemoteCursor()->GetPalette().Length(), 4u);
    const auto resolutions = desktop->GetAvailableResolutions();
    ASSERT_EQ(resolutions.size(), 3u);
    EXPECT_EQ(resolutions[0].width, 800);
    EXPECT_EQ(resolutions[2].frequency, 75);
    EXPECT_EQ(sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {0, 0}, {800, 600}, {1440, 900}}));

    // The single-window mode has no resolutions; an unreadable list none
    // either, with a line saying so.
    retina.RemoveParam(displayparam::kParamSingleWindow);
    const std::uint8_t singleWindow = 1;
    retina.AddParam(displayparam::kParamSingleWindow, &singleWindow, 1);
    Receive(retina);
    EXPECT_TRUE(desktop->GetAvailableResolutions().empty());
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    BCommand unreadable = DisplayParameters(800, 600, 32, 0);
    unreadable.AddParam(displayparam::kParamResolutions, std::wstring(L"1024x768x32x6O"));
    Receive(unreadable);
    EXPECT_TRUE(desktop->GetAvailableResolutions().empty());
    EXPECT_TRUE(log.Contains("resolution list is unreadable"));
}

TEST_F(CRemoteDesktopTest, ScreenDataBeforeDisplayParametersIsDroppedAndAcknowledgementsGoOut)
{
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        Receive(FourPixels());
        EXPECT_TRUE(log.Contains("Received_Update() before Received_DisplayParams()"));
        EXPECT_FALSE(panel->GetBitmapBuffer());
    }
    Receive(DisplayParameters(16, 8, 32, 0));
    Receive(FourPixels());
    EXPECT_EQ(PixelAt(*panel->GetBitmapBuffer(), 0, 0), 1u);
    EXPECT_EQ(PixelAt(*panel->GetBitmapBuffer(), 3, 0), 4u);

    BCommand asking = FourPixels();
    asking.AddParamUInt(6, 7);
    asking.AddParamUInt(246, kStream);
    Receive(asking);
    const auto acks = SentOfType(3);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].GetParamUInt(0).second, 7u);
    EXPECT_EQ(acks[0].GetParamUInt(1).second, kStream);
    EXPECT_EQ(acks[0].GetParamUInt(245).second, 1u);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(acks[0].GetParam(247)), kDesktopPartner);
    EXPECT_EQ(acks[0].GetParamUInt(251).second, 136u);

    // Each decoded rectangle reaches the display bitmap at once; the
    // rectangles of an update reach the main thread in one block when the
    // partner's acknowledgement request ends it.
    int blocks = 0;
    std::size_t rects = 0;
    panel->SetMainThreadPoster(
        [&blocks](std::function<void()> work)
        {
            ++blocks;
            work();
        });
    panel->SetUpdateHandler([&rects](const std::vector<CRemoteDesktopPanel::ViewRect>& block)
                            { rects += block.size(); });
    for (int update = 0; update < 3; ++update)
    {
        Receive(FourPixels());
        EXPECT_EQ(PixelAt(*panel->GetBitmapBuffer(), 3, 0), 4u);
    }
    EXPECT_EQ(blocks, 0);
    Receive(asking);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(rects, 3u);
}

TEST_F(CRemoteDesktopTest, HostileDisplayParametersLeaveTheScreenAsItWas)
{
    struct Case
    {
        const char* name;
        BCommand parameters;
        const char* logged;
    };
    const Case cases[] = {
        {"a bitmap beyond 32 bits", DisplayParameters(65536, 65536, 32, 0),
         "display parameters 65536x65536x32 dropped"},
        {"a tile grid beyond the tile index", DisplayParameters(1920, 1080, 32, 1),
         "tile size 1 dropped"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Receive(DisplayParameters(16, 8, 32, 0));
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        Receive(c.parameters);
        // The screen keeps its bitmap and its state; updates still fit it.
        const auto bitmap = panel->GetBitmapBuffer();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), 16u);
        EXPECT_EQ(desktop->GetLogicalSize().width, 16u);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        Receive(FourPixels());
        EXPECT_EQ(PixelAt(*bitmap, 3, 0), 4u);
    }
}

// The partner's key commands type on this computer only from the session's
// partner while this computer lets incoming sessions control it, and never
// from a recording.
TEST_F(CRemoteDesktopTest, KeyCommandsAreInjectedOnlyFromThePartnerWithRemoteControlAllowed)
{
    struct Case
    {
        const char* name;
        ParticipantIdentifier sender;
        int incomingProfile;
        std::uint32_t mode;
        bool injected;
    };
    const Case cases[] = {
        {"the partner, full access", kDesktopPartner, 0, 1, true},
        {"another participant", kStranger, 0, 1, false},
        {"no sender", klhelper::InvalidParticipantIdentifier, 0, 1, false},
        {"incoming remote control denied", kDesktopPartner,
         klclientbase::RCAccessControl::kDenyAllProfile, 1, false},
        {"a playback", kDesktopPartner, 0, 7, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings->SetProperty(klclientbase::RCAccessControlSettings::TypeKey(
                                  klclientbase::RCAccessControlSettings::Server),
                              klhelper::PropertyValue(c.incomingProfile), true,
                              klhelper::ChangedByLogic);
        param->connectionMode = c.mode;
        auto session = kltest::TestableClient::Make(param);
        session->SetParticipantIdentifier(kDesktopPartner);
        auto screen = session->CreateRemoteDesktop(kStream, kDesktopPartner, c.mode);
        recorder->Clear();
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        screen->ReceivedCommand(Shared(KeyCommandFrom(c.sender)));
        screen->ReceivedCommand(Shared(KeyCommandFrom(c.sender)));
        if (c.injected)
        {
            EXPECT_EQ(recorder->GetEvents().size(), 2 * kReleasedModifiers.size());
            EXPECT_EQ(log.CountContaining("not allowed to control this computer"), 0u);
        }
        else
        {
            EXPECT_TRUE(recorder->GetEvents().empty());
            EXPECT_EQ(log.CountContaining("not allowed to control this computer"), 1u);
        }
    }
}

TEST_F(CRemoteDesktopTest, RefusalsAreLoggedOncePerSessionAndAKeyTypesOnceWithTwoScreens)
{
    auto second = client->CreateRemoteDesktop(kStream + 1, kDesktopPartner, 1);
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        desktop->ReceivedCommand(Shared(KeyCommandFrom(kStranger)));
        second->ReceivedCommand(Shared(KeyCommandFrom(kStranger)));
        EXPECT_EQ(log.CountContaining("not allowed to control this computer"), 1u);
    }
    EXPECT_TRUE(recorder->GetEvents().empty());

    // Through the controller a key goes to one screen only.
    client->Received_KLCommand(Shared(KeyCommandFrom(kDesktopPartner)));
    EXPECT_EQ(recorder->GetEvents(), kReleasedModifiers);
}

TEST_F(CRemoteDesktopTest, LocalKeyEventsLeaveAddressedFromTheirOwnTabWhileInputIsAllowed)
{
    const std::shared_ptr<klshared::KeySender>& sender =
        desktop->GetKeyCommandBridge()->GetKeyboard().GetKeySender();
    sender->SendVirtualKey(0x41, tab->GetWindowNumber(), false, true);
    auto keys = SentOfType(8);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].GetParamUInt(0).second, 0x41u);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(keys[0].GetParam(247)), kDesktopPartner);
    EXPECT_EQ(keys[0].GetParamUInt(251).second, 136u);

    // Another window's key events are not this screen's.
    sender->SendVirtualKey(0x41, tab->GetWindowNumber() + 1, false, true);
    EXPECT_TRUE(SentOfType(8).empty());

    // The partner withdrew remote control.
    auto withdrawn = kltest::PartnerCommand(19);
    const std::uint8_t yes = 1;
    withdrawn->AddParam(0, &yes, 1);
    client->Received_KLCommand(withdrawn);
    ASSERT_FALSE(client->IsInputAllowed());
    sender->SendVirtualKey(0x41, tab->GetWindowNumber(), false, true);
    EXPECT_TRUE(SentOfType(8).empty());
}

TEST_F(CRemoteDesktopTest, MonitorChoiceResolutionChangeAndViewSize)
{
    struct MonitorCase
    {
        std::int32_t monitors;
        std::int32_t chosen;
        bool sent;
    };
    const MonitorCase monitorCases[] = {
        {1, 0, false}, {2, -1, true}, {2, 1, true}, {2, 2, false}, {2, -2, false}};
    for (const MonitorCase& c : monitorCases)
    {
        SCOPED_TRACE(std::to_string(c.monitors) + " monitors, chosen " + std::to_string(c.chosen));
        client->countOfMonitors().Set(c.monitors);
        EXPECT_EQ(desktop->SetSelectedMonitor(c.chosen), c.sent);
        const auto sent = SentOfType(remotescreen::selectmonitor::kType);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent)
        {
            EXPECT_EQ(static_cast<std::int32_t>(
                          sent[0].GetParamUInt(remotescreen::selectmonitor::kParamMonitor).second),
                      c.chosen);
            EXPECT_EQ(sent[0].GetParamUInt(remotescreen::selectmonitor::kParamStreamId).second,
                      kStream);
            EXPECT_EQ(desktop->GetRemoteDesktopId(), c.chosen);
        }
    }

    desktop->SetSelectedMonitor(1);
    endpoint->TakeSent();
    desktop->ChangeRemoteScreenResolution(klshared::_devicemode{20, 16, 1280, 1024, 75});
    const auto all = endpoint->TakeSent();
    const auto values = kltest::SentOf(all, 13, 2);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].command.GetParamUInt(1).second, 44u);
    const auto changes = kltest::SentOf(all, remotescreen::changeresolution::kType, 4);
    ASSERT_EQ(changes.size(), 1u);
    const BCommand& change = changes[0].command;
    EXPECT_EQ(change.GetParamUInt(remotescreen::changeresolution::kParamWidth).second, 1280u);
    EXPECT_EQ(change.GetParamUInt(remotescreen::changeresolution::kParamHeight).second, 1024u);
    EXPECT_EQ(change.GetParamUInt(remotescreen::changeresolution::kParamBitsPerPixel).second, 16u);
    EXPECT_EQ(change.GetParamUInt(remotescreen::changeresolution::kParamFrequency).second, 75u);
    EXPECT_EQ(change.GetParamUInt(remotescreen::changeresolution::kParamMonitor).second, 1u);

    // Changes of the view's size below two pixels are not sent.
    struct ViewCase
    {
        std::int32_t width;
        std::int32_t height;
        bool sent;
    };
    const ViewCase viewCases[] = {
        {800, 600, true}, {801, 600, false}, {802, 600, true}, {802, 599, false}, {-5, 600, true}};
    for (const ViewCase& c : viewCases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        desktop->PanelScalingChanged(c.width, c.height);
        const auto sent = SentOfType(remotescreen::viewsize::kType);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent)
        {
            EXPECT_EQ(sent[0].GetParamUInt(remotescreen::viewsize::kParamStreamId).second, kStream);
            EXPECT_EQ(sent[0].GetParamUInt(remotescreen::viewsize::kParamWidth).second,
                      c.width > 0 ? std::uint32_t(c.width) : 0u);
            EXPECT_EQ(sent[0].GetParamUInt(remotescreen::viewsize::kParamHeight).second,
                      std::uint32_t(c.height));
        }
    }
}

TEST_F(CRemoteDesktopTest, CursorUpdatesMoveToTheMainThread)
{
    std::vector<std::function<void()>> posted;
    desktop->SetMainThreadPoster([&posted](std::function<void()> work)
                                 { posted.push_back(std::move(work)); });
    auto cursor = kltest::PartnerCommand(12);
    cursor->AddParamUInt(6, 30);
    cursor->AddParamUInt(7, 40);
    desktop->ReceivedCommand(cursor);
    EXPECT_EQ(desktop->GetRemoteCursor()->GetPosition().x, 0);
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    EXPECT_EQ(desktop->GetRemoteCursor()->GetPosition().x, 30);
    EXPECT_EQ(desktop->GetRemoteCursor()->GetPosition().y, 40);
    EXPECT_EQ(panel->GetCursor(), desktop->GetRemoteCursor());
}

}  // namespace
}  // namespace klgui

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "gui/widgets/backmonitor/ILocalDesktop.h"
#include "gui/widgets/backmonitor/KLWidgetBackMonitorMediator.h"
#include "gui/widgets/backmonitor/KLWidgetBackmonitorViewController.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/ManualMainThread.h"

namespace backmonitor_widget_test
{

using klgui::CKLWidgetBackmonitorMac;
using klgui::DisplaySize;
using klgui::IBackMonitorRecording;
using klgui::KLWidgetBackMonitorMediator;
using klgui::KLWidgetBackmonitorViewController;
using Menu = klgui::KLWidgetBackmonitorViewController;
namespace imagerequest = klhelper::incomingservice::imagerequest;
namespace desktopsettings = klhelper::incomingservice::desktopsettings;

constexpr std::uint32_t kSessionID = 31;

// A session of either side with this computer's screen as it last heard it.
class MonitorSession : public klgui::CServerClientBaseGUI
{
public:
    MonitorSession(std::uint32_t mode, int side, std::uint32_t sessionID, std::uint32_t width,
                   std::uint32_t height, std::uint32_t depth)
        : CServerClientBaseGUI(MakeParam(mode, sessionID)),
          m_side(side),
          m_width(width),
          m_height(height),
          m_depth(depth)
    {
        SetActive(true);
    }
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    bool GetOwnScreen(std::uint32_t& width, std::uint32_t& height,
                      std::uint32_t& depth) const override
    {
        width = m_width;
        height = m_height;
        depth = m_depth;
        return m_side == klgui::kSessionKindIncoming;
    }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam(std::uint32_t mode,
                                                              std::uint32_t sessionID)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->SetConnectionMode(mode);
        param->sessionID = sessionID;
        return param;
    }
    const int m_side;
    const std::uint32_t m_width;
    const std::uint32_t m_height;
    const std::uint32_t m_depth;
};

// The recorder's copy of the screen: a bitmap, and the regions it was asked
// to bring up to date.
class FakeDesktop : public klgui::ILocalDesktop
{
public:
    std::shared_ptr<klshared::CBitmapBuffer> GetDesktopBitmap() override { return bitmap; }
    std::recursive_mutex& GetDesktopMutex() override { return mutex; }
    void GetDesktopSize(std::uint32_t& width, std::uint32_t& height, std::uint32_t& depth) override
    {
        if (bitmap)
        {
            width = bitmap->GetWidth();
            height = bitmap->GetHeight();
            depth = bitmap->GetBitsPerPixel();
        }
    }
    int GetMonitorCount() override { return 1; }
    void OnDesktopRectChanged(const CRect& rect) override { updated.push_back(rect); }

    std::shared_ptr<klshared::CBitmapBuffer> bitmap;
    std::recursive_mutex mutex;
    std::vector<CRect> updated;
};

class FakeRecording : public IBackMonitorRecording
{
public:
    int GetRecorderState() const override { return state; }
    bool StartRecording(int mode, const std::wstring& directory) override
    {
        starts.emplace_back(mode, directory);
        return startSucceeds;
    }
    bool StopRecording() override
    {
        ++stops;
        return stopSucceeds;
    }
    bool PauseRecording() override
    {
        ++pauses;
        return pauseSucceeds;
    }
    bool SetSessionValue(std::uint32_t key, std::int64_t value) override
    {
        values.emplace_back(key, value);
        return true;
    }

    int state = kStopped;
    bool startSucceeds = true;
    bool stopSucceeds = true;
    bool pauseSucceeds = true;
    std::vector<std::pair<int, std::wstring>> starts;
    int stops = 0;
    int pauses = 0;
    std::vector<std::pair<std::uint32_t, std::int64_t>> values;
};

// The widget of a meeting's incoming session, made by the factory with its
// box, over fakes of the recorder's picture and the meeting's recording.
class BackMonitorWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klgui::BackMonitorServices services;
        services.localDesktop = [this](const std::shared_ptr<klgui::CServerClientBaseGUI>& of)
            -> std::shared_ptr<klgui::ILocalDesktop> { return of == session ? desktop : nullptr; };
        services.reportDesktopFormat =
            [this](const std::shared_ptr<klgui::CServerClientBaseGUI>&,
                   const std::shared_ptr<klgui::IKLWidgetBackmonitor>& to)
        {
            ++formatReports;
            EXPECT_TRUE(to);
        };
        services.findSession =
            [this](std::uint32_t id) -> std::shared_ptr<klgui::CServerClientBaseGUI>
        { return id == kSessionID ? session : nullptr; };
        services.setSocketParameterForAll = [this](std::uint32_t key, std::int64_t value)
        { socketParameters.emplace_back(key, value); };
        services.meetingRecording = [this] { return recording; };
        services.nominateOwnPresenter = [this](const std::shared_ptr<klgui::CServerClientBaseGUI>&)
        { ++nominations; };
        services.showCustomQualityDialog =
            [this](const klshared::TQualitySettingsStruct& shown,
                   std::function<void(const klshared::TQualitySettingsStruct&)> closed)
        {
            dialogShown = shown;
            dialogClosed = std::move(closed);
        };
        klgui::SetBackMonitorServices(std::move(services));
        settings.Set(klshared::UserSettingsKeys::Current_Session_State, klhelper::PropertyValue(1));
        klshared::TQualitySettingsStruct quality;
        quality.QualityMode = 0;
        session->SetQualitySettings(quality);
        widget = Make(session);
    }
    void TearDown() override
    {
        widget.reset();
        mainThread.RunPending();
        klgui::SetBackMonitorServices({});
    }

    std::shared_ptr<CKLWidgetBackmonitorMac> Make(
        const std::shared_ptr<klgui::CServerClientBaseGUI>& of)
    {
        auto made = std::dynamic_pointer_cast<CKLWidgetBackmonitorMac>(
            manager.CreateWidgetByType(klgui::kWidgetTypeBackMonitor, nullptr, of, false));
        EXPECT_TRUE(made);
        if (made)
        {
            made->AddSession(of);
            made->AddKLSessionID(static_cast<int>(of->GetSessionID()));
        }
        return made;
    }
    std::shared_ptr<KLWidgetBackMonitorMediator> Mediator() const
    {
        return std::dynamic_pointer_cast<KLWidgetBackMonitorMediator>(widget->GetMediator());
    }
    std::shared_ptr<KLWidgetBackmonitorViewController> Box() const
    {
        return Mediator()->BackmonitorController();
    }
    std::shared_ptr<klplatform::HeadlessWindow> Window() const { return Box()->GetWidgetWindow(); }
    // The verb `press` on a button of the box.
    ::testing::AssertionResult Press(const std::string& title) const
    {
        const klplatform::WindowCommandAnswer answer = klplatform::HandleWindowCommandLine(
            "press " + std::to_string(Window()->GetNumber()) + " " + title);
        if (!answer)
        {
            return ::testing::AssertionFailure() << answer.refusal;
        }
        return ::testing::AssertionSuccess();
    }
    std::string Line(const std::string& name) const
    {
        return Window()->GetLabel(name).value_or("<none>");
    }
    // A 16-bit picture (1-5-5-5) of one colour.
    void GiveDesktopPicture(std::uint32_t width, std::uint32_t height, std::uint16_t colour)
    {
        desktop->bitmap = std::make_shared<klshared::CBitmapBuffer>(
            width, height, 16, 0, klshared::Dimensions{width, height},
            klshared::CBitmapBuffer::ColorFormat::Default);
        for (std::uint32_t y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<std::uint16_t*>(desktop->bitmap->Row(y));
            for (std::uint32_t x = 0; x < width; ++x)
            {
                row[x] = colour;
            }
        }
        widget->SetLocalDesktop(session);
    }

    kltest::ManualMainThread mainThread;
    kltest::GuiSettingsFixture settings;
    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 5);
    kltest::ScopedSessionEndpoint installed{endpoint};
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeRecording> recording = std::make_shared<FakeRecording>();
    std::vector<std::pair<std::uint32_t, std::int64_t>> socketParameters;
    int formatReports = 0;
    int nominations = 0;
    std::optional<klshared::TQualitySettingsStruct> dialogShown;
    std::function<void(const klshared::TQualitySettingsStruct&)> dialogClosed;
    std::shared_ptr<MonitorSession> session = std::make_shared<MonitorSession>(
        klshared::kMeetingConnection, klgui::kSessionKindIncoming, kSessionID, 1920, 1080, 16);
    klgui::CWidgetManager manager;
    std::shared_ptr<CKLWidgetBackmonitorMac> widget;
};

// A picture row fills whole 32-bit words: the box's width is rounded down
// to a multiple of 32 / depth pixels; a depth of 0 or of 32 and more takes
// the whole width (no division by zero, no rounding above 32 bits).
TEST(BackMonitorBestSizeTest, RowsFillWholeWordsWhereTheDepthHasPartWords)
{
    struct Case
    {
        std::uint32_t depth;
        double width;
        double height;
    };
    // 239 points for a 16:9 picture.
    const Case cases[] = {
        {0, 239, 134},  {1, 224, 126},  {4, 232, 130},  {8, 236, 132},
        {16, 238, 133}, {24, 239, 134}, {32, 239, 134}, {64, 239, 134},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        const DisplaySize size = KLWidgetBackMonitorMediator::BestSize(239, 1920, 1080, c.depth);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
    for (const auto& [width, height] :
         {std::pair<std::int64_t, std::int64_t>{0, 1080}, {1920, 0}, {-4, 1080}})
    {
        EXPECT_TRUE(KLWidgetBackMonitorMediator::BestSize(239, width, height, 16).IsZero());
    }
    EXPECT_TRUE(KLWidgetBackMonitorMediator::BestSize(0, 1920, 1080, 16).IsZero());
}

TEST_F(BackMonitorWidgetTest, TheBoxPrintsSendingQualityAndRecordingAndAskedForTheFormat)
{
    // The incoming session's screen is known: its recorder reports the format.
    EXPECT_EQ(formatReports, 1);
    const auto unknownScreen = std::make_shared<MonitorSession>(
        klshared::kMeetingConnection, klgui::kSessionKindIncoming, 32, 0, 0, 0);
    widget->AddSession(unknownScreen);
    const auto outgoing = std::make_shared<MonitorSession>(
        klshared::kMeetingConnection, klgui::kSessionKindOutgoing, 33, 800, 600, 32);
    widget->AddSession(outgoing);
    EXPECT_EQ(formatReports, 1);

    EXPECT_EQ(Line("Sending"), "Screen sent");
    EXPECT_EQ(Line("Quality"), "Automatic");
    EXPECT_EQ(Line("Recording"), "Recording stopped");
    EXPECT_EQ(Line("Monitor"), "Presenting this screen \xe2\x96\xbe");
    EXPECT_EQ(Mediator()->NameOfMonitorWithNumber(1), L"Monitor 2");
    recording.reset();
    Box()->RecordingChanged();
    EXPECT_EQ(Line("Recording"), "Not recording");
}

// The size the desktop process is asked for is the box's; without a width
// the request waits for one, and every later width asks again.
TEST_F(BackMonitorWidgetTest, FormatReportsAskTheDesktopProcessForThePictureAtTheBoxsSize)
{
    endpoint->TakeSent();
    widget->DesktopFormatChanged(1920, 1080, 16, false, true);
    EXPECT_TRUE(endpoint->TakeSent().empty()) << "posted, never run in place";
    mainThread.RunPending();
    auto requests = SentOf(endpoint->TakeSent(), imagerequest::kType, 2);
    ASSERT_EQ(requests.size(), 1u);
    const klhelper::BCommand& request = requests[0].command;
    EXPECT_EQ(requests[0].mask, 4u);
    EXPECT_EQ(request.GetParamUChar(imagerequest::kWanted), std::make_pair(1u, std::uint8_t{1}));
    EXPECT_EQ(request.GetParamUInt(imagerequest::kWidth).second, 240u);
    EXPECT_EQ(request.GetParamUInt(imagerequest::kHeight).second, 135u);
    EXPECT_EQ(request.GetParamUInt(klhelper::ipclink::ParamSessionId).second, kSessionID);
    EXPECT_EQ(Mediator()->GetImageFormat().bitsPerPixel, 16u);
    EXPECT_DOUBLE_EQ(Box()->GetWidgetContentHeight(),
                     135 + KLWidgetBackmonitorViewController::kControlsHeight);

    // A report without the request only sets the format.
    widget->DesktopFormatChanged(1280, 1024, 32, true, false);
    mainThread.RunPending();
    EXPECT_TRUE(SentOf(endpoint->TakeSent(), imagerequest::kType, 2).empty());
    EXPECT_EQ(Mediator()->GetImageFormat().width, 1280u);

    Box()->SetWidgetContentWidth(0);
    widget->DesktopFormatChanged(1920, 1080, 8, false, true);
    mainThread.RunPending();
    EXPECT_TRUE(SentOf(endpoint->TakeSent(), imagerequest::kType, 2).empty());
    EXPECT_TRUE(Mediator()->HasDesktopUpdateCallback());
    for (const auto& [width, expected] : {std::pair<double, std::uint32_t>{203, 200}, {180, 180}})
    {
        SCOPED_TRACE(width);
        Box()->SetWidgetContentWidth(width);
        Box()->UpdateWidgetSize();
        requests = SentOf(endpoint->TakeSent(), imagerequest::kType, 2);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].command.GetParamUInt(imagerequest::kWidth).second, expected);
    }
    // A width that did not change asks nothing.
    Box()->UpdateWidgetSize();
    EXPECT_TRUE(SentOf(endpoint->TakeSent(), imagerequest::kType, 2).empty());

    // A newer format asks at once, and the width changes after it ask for
    // that format (5:4), not the one that waited before it (16:9).
    widget->DesktopFormatChanged(1280, 1024, 32, false, true);
    mainThread.RunPending();
    requests = SentOf(endpoint->TakeSent(), imagerequest::kType, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command.GetParamUInt(imagerequest::kHeight).second, 144u);
    Box()->SetWidgetContentWidth(170);
    Box()->UpdateWidgetSize();
    requests = SentOf(endpoint->TakeSent(), imagerequest::kType, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command.GetParamUInt(imagerequest::kHeight).second, 136u);
    EXPECT_EQ(Mediator()->GetImageFormat().width, 1280u);
}

TEST_F(BackMonitorWidgetTest, NewBuffersOfAMeetingMakeItTheLocalDesktopAndDrawItWhole)
{
    widget->ResetLocalDesktop();
    const auto remoteControl = std::make_shared<MonitorSession>(
        klshared::kRemoteControlConnection, klgui::kSessionKindIncoming, 34, 64, 32, 16);
    widget->OnNewDesktopBuffer(64, 32, 16, remoteControl);
    EXPECT_FALSE(widget->GetLocalDesktop().lock());

    widget->OnNewDesktopBuffer(64, 32, 16, session);
    EXPECT_EQ(widget->GetLocalDesktop().lock(), session);
    mainThread.RunPending();
    mainThread.RunPending();
    EXPECT_EQ(Mediator()->GetImageFormat().width, 64u);
    ASSERT_EQ(desktop->updated.size(), 1u);
    EXPECT_EQ(desktop->updated[0], CRect(0, 0, 64, 32));
}

TEST_F(BackMonitorWidgetTest, AnEmptyRectanglePostedStillFlushesTheRectanglesBeforeIt)
{
    widget->SetLocalDesktop(session);
    widget->InvalidateRect(CRect(1, 2, 5, 6), false, false);
    widget->InvalidateRect(CRect(3, 3, 3, 9), true, false);
    EXPECT_EQ(widget->GetPendingRects(), (std::vector<CRect>{CRect(1, 2, 5, 6)}));
    EXPECT_TRUE(desktop->updated.empty());
    mainThread.RunPending();
    EXPECT_TRUE(widget->GetPendingRects().empty());
    EXPECT_EQ(desktop->updated, (std::vector<CRect>{CRect(1, 2, 5, 6)}));
}

// Each mode of the header menu goes to the widget's sessions, as parameter
// 57 to every incoming session's connection, and as the whole record to
// the desktop process while one is connected.
TEST_F(BackMonitorWidgetTest, QualityModesReachTheSessionsTheirConnectionsAndTheDesktopProcess)
{
    struct Case
    {
        std::uint32_t menu;
        std::uint32_t mode;
        const char* line;
    };
    const Case cases[] = {
        {Menu::kMenuQualitySpeed, 2, "Optimise speed"},
        {Menu::kMenuQualityBest, 1, "Optimise quality"},
        {Menu::kMenuQualityCustom, 3, "Custom settings"},
        {Menu::kMenuQualityAuto, 0, "Automatic"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        endpoint->TakeSent();
        socketParameters.clear();
        widget->OnWidgetMenuItem(c.menu);
        EXPECT_EQ(session->GetQualitySettings().QualityMode, c.mode);
        EXPECT_EQ(socketParameters, (std::vector<std::pair<std::uint32_t, std::int64_t>>{
                                        {57, static_cast<std::int64_t>(c.mode)}}));
        const auto sent = SentOf(endpoint->TakeSent(), desktopsettings::kType, 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].mask, 4u);
        const klhelper::BCommand& command = sent[0].command;
        EXPECT_EQ(command.GetParamUInt(desktopsettings::kQualityMode).second, c.mode);
        EXPECT_EQ(command.GetParamUInt(desktopsettings::kColours).second, 8u);
        EXPECT_EQ(command.GetParamUInt(desktopsettings::kCompression).second, 80u);
        EXPECT_EQ(command.GetParamUChar(desktopsettings::kRemoveWallpaper),
                  std::make_pair(1u, std::uint8_t{1}));
        EXPECT_EQ(command.GetParamUChar(desktopsettings::kUseHooks),
                  std::make_pair(1u, std::uint8_t{1}));
        EXPECT_EQ(command.GetParamUChar(desktopsettings::kUseAeroGlass),
                  std::make_pair(1u, std::uint8_t{0}));
        EXPECT_EQ(command.GetParamUChar(desktopsettings::kDisableGuiAnimations),
                  std::make_pair(1u, std::uint8_t{0}));
        EXPECT_FALSE(command.HasParam(desktopsettings::kSharingState));
        EXPECT_EQ(Line("Quality"), c.line);

        // The menu shows the mode chosen; the custom dialog only in mode 3.
        int selectedModes = 0;
        for (const klgui::WidgetMenuEntry& entry : widget->GetMenuItems())
        {
            if (entry.identifier >= Menu::kMenuQualityAuto &&
                entry.identifier <= Menu::kMenuQualityCustom)
            {
                selectedModes += entry.selected;
            }
            if (entry.identifier == Menu::kMenuCustomDialog)
            {
                EXPECT_EQ(entry.enabled, c.mode == 3);
            }
        }
        EXPECT_EQ(selectedModes, 1);
    }

    // Without a desktop process the sessions still hear it.
    endpoint->SetConnectedPeerTypes(1);
    widget->OnWidgetMenuItem(Menu::kMenuWallpaper);
    EXPECT_FALSE(session->GetQualitySettings().RemoveWallpaper);
    EXPECT_EQ(socketParameters.size(), 2u);
    EXPECT_TRUE(SentOf(endpoint->TakeSent(), desktopsettings::kType, 1).empty());
}

// The custom dialog edits the sessions' record; what the person confirms
// goes to the sessions and the desktop process, and its three options into
// the user settings.
TEST_F(BackMonitorWidgetTest, TheCustomDialogsRecordIsPushedAndItsOptionsKept)
{
    klshared::TQualitySettingsStruct custom = session->GetQualitySettings();
    custom.QualityMode = 3;
    custom.Colors = 16;
    session->SetQualitySettings(custom);
    widget->OnWidgetMenuItem(Menu::kMenuCustomDialog);
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(dialogShown->Colors, 16u);
    ASSERT_TRUE(dialogClosed);

    endpoint->TakeSent();
    custom.Colors = 32;
    custom.Compression = 55;
    custom.UseHooks = false;
    custom.UseAeroGlass = true;
    custom.DisableGuiAnimations = true;
    dialogClosed(custom);
    EXPECT_EQ(session->GetQualitySettings(), custom);
    const auto sent = SentOf(endpoint->TakeSent(), desktopsettings::kType, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command.GetParamUInt(desktopsettings::kCompression).second, 55u);
    EXPECT_FALSE(settings.Settings().GetBool(klshared::UserSettingsKeys::Custom_UseHooks));
    EXPECT_TRUE(settings.Settings().GetBool(klshared::UserSettingsKeys::Custom_UseAeroGlass));
    EXPECT_TRUE(
        settings.Settings().GetBool(klshared::UserSettingsKeys::Custom_DisableGuiAnimations));
}

// The recording entries follow the meeting recorder's state; a recording
// is announced to the service (session value 39) only once it started.
TEST_F(BackMonitorWidgetTest, RecordingEntriesFollowTheRecorderAndOnlyAStartedOneIsAnnounced)
{
    struct Case
    {
        int state;
        bool start;
        bool pause;
        bool stop;
    };
    const Case cases[] = {
        {IBackMonitorRecording::kStopped, true, false, false},
        {IBackMonitorRecording::kRecording, false, true, true},
        {IBackMonitorRecording::kPaused, true, false, true},
        {IBackMonitorRecording::kStarting, false, false, false},
    };
    const auto enabled = [this](std::uint32_t identifier)
    {
        for (const klgui::WidgetMenuEntry& entry : widget->GetMenuItems())
        {
            if (entry.identifier == identifier)
            {
                return entry.enabled;
            }
        }
        ADD_FAILURE() << "no entry " << identifier;
        return false;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        recording->state = c.state;
        EXPECT_EQ(enabled(Menu::kMenuRecordStart), c.start);
        EXPECT_EQ(enabled(Menu::kMenuRecordPause), c.pause);
        EXPECT_EQ(enabled(Menu::kMenuRecordStop), c.stop);
    }
    settings.Set(klshared::UserSettingsKeys::DeactivateSessionRecorderAndPlayer,
                 klhelper::PropertyValue(true));
    recording->state = IBackMonitorRecording::kRecording;
    EXPECT_FALSE(enabled(Menu::kMenuRecordPause));
    EXPECT_FALSE(enabled(Menu::kMenuRecordStop));

    settings.Set(klshared::UserSettingsKeys::SessionRecorderDirectory,
                 klhelper::PropertyValue(std::wstring(L"/records")));
    recording->state = IBackMonitorRecording::kStopped;
    recording->startSucceeds = false;
    widget->OnWidgetMenuItem(Menu::kMenuRecordStart);
    ASSERT_EQ(recording->starts.size(), 1u);
    EXPECT_EQ(recording->starts[0], std::make_pair(2, std::wstring(L"/records")));
    EXPECT_TRUE(recording->values.empty());
    mainThread.RunPending();
    EXPECT_TRUE(klplatform::HeadlessWindow::Find("Session recording"));

    recording->startSucceeds = true;
    widget->OnWidgetMenuItem(Menu::kMenuRecordStart);
    EXPECT_EQ(recording->values, (std::vector<std::pair<std::uint32_t, std::int64_t>>{{39, 1}}));

    // No recorder: nothing starts, nothing is announced.
    recording->state = IBackMonitorRecording::kNoRecorder;
    widget->OnWidgetMenuItem(Menu::kMenuRecordStart);
    EXPECT_EQ(recording->starts.size(), 2u);
    EXPECT_EQ(recording->values.size(), 1u);

    // Pause only while recording; a failed stop shows the error.
    recording->state = IBackMonitorRecording::kPaused;
    widget->OnWidgetMenuItem(Menu::kMenuRecordPause);
    EXPECT_EQ(recording->pauses, 0);
    recording->stopSucceeds = false;
    widget->OnWidgetMenuItem(Menu::kMenuRecordStop);
    EXPECT_EQ(recording->stops, 1);

    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    recording.reset();
    widget->OnWidgetMenuItem(Menu::kMenuRecordStart);
    widget->OnWidgetMenuItem(99);
    EXPECT_TRUE(log.Contains("No meeting server thread is running for session recording!"));
    EXPECT_TRUE(log.Contains("Unknown menu id: 99"));
}

TEST_F(BackMonitorWidgetTest, TheSendingButtonsTellTheDesktopProcessAndFollowTheSessionState)
{
    widget->SetLocalDesktop(session);
    const auto stateSent = [this]
    {
        const auto sent = SentOf(endpoint->TakeSent(), desktopsettings::kType, 1);
        return sent.size() == 1 && sent[0].mask == 4
                   ? static_cast<int>(
                         sent[0].command.GetParamUInt(desktopsettings::kSharingState).second)
                   : -1;
    };
    Window()->Show();
    endpoint->TakeSent();
    ASSERT_TRUE(Press("Stop"));
    EXPECT_EQ(stateSent(), 3);
    settings.Set(klshared::UserSettingsKeys::Current_Session_State, klhelper::PropertyValue(1));
    ASSERT_TRUE(Press("Pause"));
    EXPECT_EQ(stateSent(), 2);

    settings.Set(klshared::UserSettingsKeys::Current_Session_State, klhelper::PropertyValue(2));
    mainThread.RunPending();
    EXPECT_EQ(Line("Sending"), "Sending paused");
    ASSERT_TRUE(Press("Resume"));
    EXPECT_EQ(stateSent(), 1);
    settings.Set(klshared::UserSettingsKeys::Current_Session_State, klhelper::PropertyValue(3));
    mainThread.RunPending();
    EXPECT_EQ(Line("Sending"), "Sending stopped");
    EXPECT_FALSE(Press("Stop")) << "stopped already";

    // An outgoing session: a start nominates the own participant, a pause
    // does nothing.
    const auto outgoing = std::make_shared<MonitorSession>(
        klshared::kMeetingConnection, klgui::kSessionKindOutgoing, 35, 0, 0, 0);
    widget->SetLocalDesktop(outgoing);
    widget->SetScreenSharingState(klgui::IKLWidgetBackmonitor::kSharingPause);
    EXPECT_EQ(nominations, 0);
    widget->SetScreenSharingState(klgui::IKLWidgetBackmonitor::kSharingStartOrResume);
    EXPECT_EQ(nominations, 1);
    EXPECT_TRUE(SentOf(endpoint->TakeSent(), 16, 1).empty());
}

TEST_F(BackMonitorWidgetTest, ThePopUpChoosesAMonitorOrTheApplicationSelection)
{
    const auto popup = [this] { return Line("Monitor"); };
    ASSERT_TRUE(Window()->EditTextField("Monitor", "Select an application"));
    EXPECT_TRUE(Box()->IsApplicationSelectionRunning());
    EXPECT_EQ(popup(), "Select an application \xe2\x96\xbe");
    ASSERT_TRUE(Window()->EditTextField("Monitor", "Presenting this screen"));
    EXPECT_FALSE(Box()->IsApplicationSelectionRunning());
    EXPECT_EQ(popup(), "Presenting this screen \xe2\x96\xbe");
    EXPECT_EQ(settings.Settings().GetInt(klshared::UserSettingsKeys::Current_Monitor), 0);
}

// The box reads the picture under the local desktop's lock, taken without
// waiting: not while the recorder holds it, nor without a local desktop.
TEST_F(BackMonitorWidgetTest, ThePicturesLockIsTriedNotWaitedFor)
{
    EXPECT_FALSE(Mediator()->TryLock()) << "no local desktop";
    widget->SetLocalDesktop(session);
    {
        std::promise<void> held;
        std::promise<void> release;
        std::thread recorder(
            [&]
            {
                std::lock_guard<std::recursive_mutex> lock(desktop->mutex);
                held.set_value();
                release.get_future().wait();
            });
        held.get_future().wait();
        EXPECT_FALSE(Mediator()->TryLock());
        release.set_value();
        recorder.join();
    }
    ASSERT_TRUE(Mediator()->TryLock());
    std::thread other([this] { EXPECT_FALSE(desktop->mutex.try_lock()); });
    other.join();
    Mediator()->Unlock();
    std::thread after(
        [this]
        {
            ASSERT_TRUE(desktop->mutex.try_lock());
            desktop->mutex.unlock();
        });
    after.join();
}

// The snapshot is a PNG of the screen's picture, read back here by
// python's zlib (no decoder of ours): its size, and the colour of a 16-bit
// picture expanded to 8 bits a channel (five bits shifted up).
TEST_F(BackMonitorWidgetTest, TheSnapshotIsAPngOfThePictureAtItsSize)
{
    kltest::TempDir dir;
    const std::string path = dir.File("monitor.png");
    std::string why;
    EXPECT_FALSE(Window()->WriteSnapshot(path, why));
    EXPECT_FALSE(why.empty());

    GiveDesktopPicture(37, 5, 0x7C00);
    ASSERT_TRUE(Window()->WriteSnapshot(path, why)) << why;
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const auto read = kltest::RunPython(
        "import struct, sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "pos, idat, header = 8, b'', None\n"
        "while pos < len(data):\n"
        "    length, kind = struct.unpack('>I4s', data[pos:pos + 8])\n"
        "    body = data[pos + 8:pos + 8 + length]\n"
        "    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)\n"
        "    if kind == b'IDAT': idat += body\n"
        "    pos += 12 + length\n"
        "width, height, depth, colour = header[:4]\n"
        "raw = zlib.decompress(idat)\n"
        "stride = 1 + 3 * width\n"
        "assert len(raw) == height * stride, len(raw)\n"
        "previous = bytearray(3 * width)\n"
        "for y in range(height):\n"
        "    kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])\n"
        "    for i in range(len(line)):\n"
        "        left = line[i - 3] if i >= 3 else 0\n"
        "        up = previous[i]\n"
        "        corner = previous[i - 3] if i >= 3 else 0\n"
        "        if kind == 1: line[i] = (line[i] + left) & 255\n"
        "        elif kind == 2: line[i] = (line[i] + up) & 255\n"
        "        elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255\n"
        "        elif kind == 4:\n"
        "            p = left + up - corner\n"
        "            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)\n"
        "            best = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)\n"
        "            line[i] = (line[i] + best) & 255\n"
        "    previous = line\n"
        "print(width, height, depth, colour, '%02x%02x%02x' % tuple(previous[-3:]))\n",
        {path});
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "37 5 8 2 f80000\n");
}

}  // namespace backmonitor_widget_test

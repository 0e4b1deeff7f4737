// Draws the back monitor of a meeting this computer presents in, docked in
// the incoming side's control panel, through the desktop view: the real
// widget with its box (monitor pop-up, sending buttons, sending, quality
// and recording lines), showing a picture of "this screen" drawn here as
// the session's recorder would keep it (a desktop with two windows). The
// panel is grabbed as the desktop draws it (the "grab" line: the PNG and
// its report beside it); the back monitor's own picture is written with
// the verb "snapshot". Runs where Qt finds a display, or offscreen
// (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_back_monitor_window PANEL.png PICTURE.png
// Prints the panel's lines; exits 0 when both pictures were written, 1 when
// the panel did not show in time, 2 on wrong arguments.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "codec/bitmap/CBitmapBuffer.h"
#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "gui/widgets/backmonitor/ILocalDesktop.h"
#include "gui/widgets/backmonitor/KLWidgetBackMonitorMediator.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/helpers/WindowShot.h"

namespace
{

constexpr int kSettleTurns = 4;
constexpr double kPanelWidth = 280;
constexpr double kPanelHeight = 80;
constexpr double kMargin = 12;
constexpr std::uint32_t kScreenWidth = 1280;
constexpr std::uint32_t kScreenHeight = 800;

// The meeting's incoming session as far as the back monitor asks it.
class MeetingSession : public klgui::CServerClientBaseGUI
{
public:
    MeetingSession() : CServerClientBaseGUI(MakeParam()) { SetActive(true); }
    int GetEndpointSide() const override { return klgui::kSessionKindIncoming; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam()
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->SetConnectionMode(klshared::kMeetingConnection);
        param->sessionID = 1;
        return param;
    }
};

// This computer's screen as the recorder keeps it: a blue desktop with a
// menu bar, a white window with a title bar and a smaller grey one.
class DrawnDesktop : public klgui::ILocalDesktop
{
public:
    DrawnDesktop()
        : m_bitmap(std::make_shared<klshared::CBitmapBuffer>(
              kScreenWidth, kScreenHeight, 32, 0, klshared::Dimensions{kScreenWidth, kScreenHeight},
              klshared::CBitmapBuffer::ColorFormat::Default))
    {
        Fill(0, 0, kScreenWidth, kScreenHeight, 0x2F5D8C);
        Fill(0, 0, kScreenWidth, 24, 0xECECEC);
        Fill(160, 120, 720, 440, 0xFFFFFF);
        Fill(160, 120, 720, 28, 0xD6D6D6);
        Fill(640, 360, 480, 320, 0x9AA3AB);
        Fill(640, 360, 480, 28, 0x6C747C);
    }
    std::shared_ptr<klshared::CBitmapBuffer> GetDesktopBitmap() override { return m_bitmap; }
    std::recursive_mutex& GetDesktopMutex() override { return m_mutex; }
    void GetDesktopSize(std::uint32_t& width, std::uint32_t& height, std::uint32_t& depth) override
    {
        width = kScreenWidth;
        height = kScreenHeight;
        depth = 32;
    }
    int GetMonitorCount() override { return 1; }
    void OnDesktopRectChanged(const CRect&) override {}

private:
    void Fill(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height,
              std::uint32_t colour)
    {
        for (std::uint32_t y = top; y < top + height; ++y)
        {
            for (std::uint32_t x = left; x < left + width; ++x)
            {
                *m_bitmap->Pixel32(x, y) = 0xFF000000u | colour;
            }
        }
    }

    std::shared_ptr<klshared::CBitmapBuffer> m_bitmap;
    std::recursive_mutex m_mutex;
};

// The panel's own lines on top, room for the box of `boxHeight` below them
// across its width.
std::shared_ptr<klplatform::HeadlessWindow> Panel(double boxHeight)
{
    auto window = klplatform::HeadlessWindow::Create("Session control");
    auto session = std::make_shared<klplatform::TextView>("Session", "Meeting",
                                                          klplatform::TextStyle::Headline);
    auto participants = std::make_shared<klplatform::TextView>("Participants", "2 participants");
    auto stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    stack->AddArranged(session);
    stack->AddArranged(participants);
    stack->SetFrame(
        {kMargin, boxHeight + kMargin, kPanelWidth - 2 * kMargin, kPanelHeight - 2 * kMargin});
    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = kPanelWidth;
    frame.height = kPanelHeight + boxHeight;
    window->SetFrame(frame);
    window->GetContentView()->AddSubview(stack);
    return window;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s PANEL.png PICTURE.png\n", argv[0]);
        return 2;
    }
    const std::string panelPath = argv[1];
    const std::string picturePath = argv[2];
    // The texts of the tree's own resources unless told otherwise.
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    const auto session = std::make_shared<MeetingSession>();
    const auto desktop = std::make_shared<DrawnDesktop>();
    klgui::BackMonitorServices services;
    services.localDesktop = [session,
                             desktop](const std::shared_ptr<klgui::CServerClientBaseGUI>& of)
        -> std::shared_ptr<klgui::ILocalDesktop> { return of == session ? desktop : nullptr; };
    klgui::SetBackMonitorServices(services);

    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    std::shared_ptr<klplatform::HeadlessWindow> panel;
    std::shared_ptr<klgui::CKLWidgetBackmonitorMac> widget;
    std::shared_ptr<klplatform::HeadlessWindow> box;
    klgui::CWidgetManager manager;
    loop.Post(
        [&]
        {
            widget = std::dynamic_pointer_cast<klgui::CKLWidgetBackmonitorMac>(
                manager.CreateWidgetByType(klgui::kWidgetTypeBackMonitor, nullptr, session, false));
            if (!widget)
            {
                std::fprintf(stderr, "no back-monitor widget\n");
                loop.Stop(1);
                return;
            }
            widget->AddSession(session);
            widget->SetLocalDesktop(session);
            widget->DesktopFormatChanged(kScreenWidth, kScreenHeight, 32, false, false);
            const auto controller = widget->GetViewController();
            const double boxHeight = controller->GetWidgetSize().cy;
            panel = Panel(boxHeight);
            controller->DockInPanel(panel->GetNumber());
            controller->SetWidgetFrame({0, 0, kPanelWidth, boxHeight});
            box = controller->GetWidgetWindow();
            panel->SetDockedWindows({box->GetNumber()});
            box->Show();
            panel->Show();
        });

    int settled = 0;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            // A few turns once the box is docked, for the desktop view to lay
            // the panel out with it.
            return panel && panel->IsVisible() && panel->GetState().docked.size() == 1 &&
                   ++settled > kSettleTurns;
        },
        [&]
        {
            panel->Print();
            const bool grabbed = kltest::RunWindowCommand(
                "grab " + std::to_string(panel->GetNumber()) + " " + panelPath);
            const bool written = kltest::RunWindowCommand(
                "snapshot " + std::to_string(box->GetNumber()) + " " + picturePath);
            panel->Hide();
            return grabbed && written;
        },
        [] { return std::string("the panel did not show the back monitor in time"); });
    box.reset();
    widget.reset();
    panel.reset();
    klgui::SetBackMonitorServices({});
    klplatform::StopDesktopView();
    return status;
}

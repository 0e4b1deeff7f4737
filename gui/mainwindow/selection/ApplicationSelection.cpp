#include "gui/mainwindow/selection/ApplicationSelection.h"

#include <mutex>
#include <utility>

#include "app/environment/KLLogging.h"
#include "gui/mainwindow/dialogs/DontGrabThisWindow.h"
#include "platform/application/desktop/Displays.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

constexpr int kFloatingWindowLevel = 3;
// The system's own limit of the display list.
constexpr std::size_t kMaximumDisplays = 32;

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

ApplicationSelection::OverlayFactory& Factory()
{
    static ApplicationSelection::OverlayFactory factory;
    return factory;
}

// The overlay as a window of the headless layer.
class HeadlessSelectionOverlay : public ApplicationSelectionOverlay
{
public:
    HeadlessSelectionOverlay(
        const klplatform::WindowFrame& screen,
        const std::shared_ptr<klplatform::DistributedNotificationCenter>& center)
        : m_window(klplatform::HeadlessWindow::Create("Application selection")),
          m_view(ApplicationSelectionView::Create({0, 0, screen.width, screen.height}, center))
    {
        m_window->SetFrame(screen);
        m_window->SetLevel(kFloatingWindowLevel);
        m_window->GetContentView()->AddSubview(m_view);
    }

    void ShowWindow() override
    {
        m_window->Show();
        m_view->SetSelecting(true);
        m_marker.SetWindowID(m_window->GetNumber());
    }
    void CloseWindow() override { m_window->Hide(); }
    std::shared_ptr<ApplicationSelectionView> GetView() const override { return m_view; }

private:
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    const std::shared_ptr<ApplicationSelectionView> m_view;
    DontGrabThisWindow m_marker;
};

}  // namespace

void ApplicationSelection::SetOverlayFactory(OverlayFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

ApplicationSelection::ApplicationSelection(
    std::shared_ptr<klplatform::DistributedNotificationCenter> center)
{
    OverlayFactory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        factory = Factory();
    }
    std::vector<klplatform::WindowFrame> screens;
    klplatform::GetOnlineDisplays(kMaximumDisplays, screens);
    for (const auto& screen : screens)
    {
        auto overlay = factory ? factory(screen, center)
                               : std::make_shared<HeadlessSelectionOverlay>(screen, center);
        if (overlay)
        {
            m_appSelConArray.push_back(std::move(overlay));
        }
    }
}

ApplicationSelection::~ApplicationSelection()
{
    Stop();
}

void ApplicationSelection::Start()
{
    for (const auto& overlay : m_appSelConArray)
    {
        overlay->ShowWindow();
    }
    KLLogging::SharedInstance()->LogWithFormat("ApplicationSelection start");
}

void ApplicationSelection::Stop()
{
    if (const auto defaults = ::KLUserDefaults::GetKLUserDefaults())
    {
        defaults->SetInteger(0, ApplicationSelectionView::kPickedPIDKey);
    }
    for (const auto& overlay : m_appSelConArray)
    {
        overlay->CloseWindow();
    }
    KLLogging::SharedInstance()->LogWithFormat("ApplicationSelection stop");
}

}  // namespace klgui

#include "gui/mainwindow/selection/ApplicationSelection.h"

#include <mutex>
#include <utility>

#include "app/environment/KLLogging.h"
#include "gui/mainwindow/selection/ApplicationSelectionController.h"
#include "platform/application/desktop/Displays.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

// The system's own limit of the display list.
constexpr std::size_t kMaximumDisplays = 32;

std::mutex& OverlayFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

ApplicationSelection::OverlayFactory& InstalledOverlayFactory()
{
    static ApplicationSelection::OverlayFactory factory;
    return factory;
}

}  // namespace

void ApplicationSelection::SetOverlayFactory(OverlayFactory factory)
{
    std::lock_guard<std::mutex> lock(OverlayFactoryMutex());
    InstalledOverlayFactory() = std::move(factory);
}

ApplicationSelection::ApplicationSelection(
    std::shared_ptr<klplatform::DistributedNotificationCenter> center)
{
    OverlayFactory factory;
    {
        std::lock_guard<std::mutex> lock(OverlayFactoryMutex());
        factory = InstalledOverlayFactory();
    }
    std::vector<klplatform::WindowFrame> screens;
    klplatform::GetOnlineDisplays(kMaximumDisplays, screens);
    for (const auto& screen : screens)
    {
        auto overlay = factory ? factory(screen, center)
                               : std::make_shared<ApplicationSelectionController>(screen, center);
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

// The application delegate's menu-bar item: its menu, its images after the
// user's choice of a monochrome icon, and the observation of that choice.

#include <string>
#include <utility>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/menus/StatusItem.h"
#include "program/KLAppDelegate.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace
{

// The keys whose change brings new images.
constexpr const wchar_t* kMenuBarItemKeys[] = {L"MonochromeIcon", L"CGSTrayState"};

// Reads the choice now and sets the images on the main loop. The item is
// held weakly: one let go meanwhile gets nothing.
void ApplyMenuBarItemImage(const std::weak_ptr<klplatform::StatusItem>& item)
{
    const bool monochrome = KLUserDefaults::GetKLUserDefaults()->BoolForKey(L"MonochromeIcon");
    klplatform::MainLoop::Instance().Post(
        [item, monochrome]
        {
            const auto target = item.lock();
            if (!target)
            {
                return;
            }
            if (monochrome)
            {
                target->SetImage("menubar_monochrome", true);
                target->SetAlternateImage("");
            }
            else
            {
                target->SetImage("menubar_color_legacy", false);
                target->SetAlternateImage("menubar_color_legacy");
            }
        });
}

}  // namespace

void KLAppDelegate::UpdateMenuBarItemImage()
{
    if (m_statusIcon)
    {
        ApplyMenuBarItemImage(m_statusIcon);
    }
}

void KLAppDelegate::SetStatusIcon(std::shared_ptr<klplatform::StatusItem> item)
{
    StopObservingMenuBarItemDefaults();
    m_statusIcon = std::move(item);
    if (!m_statusIcon)
    {
        return;
    }
    m_observedDefaults = KLUserDefaults::GetKLUserDefaults();
    const std::weak_ptr<klplatform::StatusItem> observed = m_statusIcon;
    for (const wchar_t* key : kMenuBarItemKeys)
    {
        const auto token = m_observedDefaults->AddObserver(
            key, [observed](const std::wstring&) { ApplyMenuBarItemImage(observed); });
        m_defaultsObservations.emplace_back(token, key);
    }
}

void KLAppDelegate::StopObservingMenuBarItemDefaults()
{
    if (m_observedDefaults)
    {
        for (const auto& [token, key] : m_defaultsObservations)
        {
            m_observedDefaults->RemoveObserver(token, key);
        }
    }
    m_defaultsObservations.clear();
    m_observedDefaults.reset();
}

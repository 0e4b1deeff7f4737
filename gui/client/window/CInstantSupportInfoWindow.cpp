#include "gui/client/window/CInstantSupportInfoWindow.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/threads/InstalledHook.h"

namespace klgui
{
namespace
{
using FactoryHook =
    klhelper::InstalledHook<CInstantSupportInfoWindow, CInstantSupportInfoWindow::Factory>;
}  // namespace

void CInstantSupportInfoWindow::SetFactory(Factory factory)
{
    FactoryHook::Install(std::move(factory));
}

std::shared_ptr<CInstantSupportInfoWindow> CInstantSupportInfoWindow::CreateInstalled(
    const std::wstring& text, bool useStandardText)
{
    const Factory factory = FactoryHook::Get();
    if (!factory)
    {
        klhelper::Log(L"CInstantSupportInfoWindow: no waiting room can be shown here",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    return factory(text, useStandardText);
}

}  // namespace klgui

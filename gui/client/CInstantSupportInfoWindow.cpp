#include "gui/client/CInstantSupportInfoWindow.h"

#include <mutex>
#include <utility>

#include "core/logging/Logging.h"

namespace klgui
{
namespace
{
std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

CInstantSupportInfoWindow::Factory& InstalledFactory()
{
    static CInstantSupportInfoWindow::Factory factory;
    return factory;
}
}  // namespace

void CInstantSupportInfoWindow::SetFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    InstalledFactory() = std::move(factory);
}

std::shared_ptr<CInstantSupportInfoWindow> CInstantSupportInfoWindow::CreateInstalled(
    const std::wstring& text, bool useStandardText)
{
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        factory = InstalledFactory();
    }
    if (!factory)
    {
        klhelper::Log(L"CInstantSupportInfoWindow: no waiting room can be shown here",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    return factory(text, useStandardText);
}

}  // namespace klgui

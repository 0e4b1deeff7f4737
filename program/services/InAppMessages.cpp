#include "program/services/InAppMessages.h"

#include <memory>
#include <mutex>

#include "app/mainwindow/CAdDisplayPoint.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "gui/mainwindow/ads/HeadlessAdDisplayPoint.h"
#include "gui/mainwindow/ads/WorkingProxyAdHolder.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxyGUI.h"
#include "gui/preferences/LoadAdListFromURL.h"

namespace klgui
{
namespace
{

std::mutex g_holderMutex;
std::shared_ptr<WorkingProxyAdHolder> g_holder;

std::shared_ptr<CAdDisplayPoint> MakeDisplayPoint(int messageID, const std::wstring& address,
                                                  int place)
{
    HeadlessAdDisplayPoint::Handler handler;
    handler.setPlaceSuppressed = [](int suppressedPlace, int value)
    {
        if (const auto ads = CAdHandler::Peek())
        {
            ads->SetPlaceSuppressed(suppressedPlace, value);
        }
    };
    handler.requested = [](int displayPoint)
    {
        if (const auto ads = CAdHandler::Peek())
        {
            ads->SetDisplayPointRequested(displayPoint, true);
        }
    };
    handler.loadTimeout = []
    {
        const auto ads = CAdHandler::Peek();
        return ads ? ads->GetLoadTimeout() : 0;
    };
    return HeadlessAdDisplayPoint::Create(messageID, address, place, std::move(handler));
}

}  // namespace

void StartInAppMessages()
{
    auto holder = std::make_shared<WorkingProxyAdHolder>(WorkingProxyGUI::GetListener());
    holder->Start();
    {
        std::lock_guard<std::mutex> lock(g_holderMutex);
        g_holder = holder;
    }
    const std::weak_ptr<CAdProxyHolder> weakHolder = holder;
    CAdHandler::SetListDownloader(
        [weakHolder](const std::wstring& url, std::string& answer)
        {
            const auto alive = weakHolder.lock();
            // Without the holder the download does not run (1: failed).
            return alive ? LoadAdListFromURL(*alive, url, answer) : 1;
        });
    CAdHandler::SetDisplayFactory(&MakeDisplayPoint);
    CAdHandler::GetInstance()->SetProxyHolder(holder);
}

void StopInAppMessages()
{
    if (const auto ads = CAdHandler::Peek())
    {
        ads->Shutdown();
    }
    CAdHandler::Release();
    CAdHandler::SetListDownloader(nullptr);
    CAdHandler::SetDisplayFactory(nullptr);
    std::lock_guard<std::mutex> lock(g_holderMutex);
    g_holder.reset();
}

}  // namespace klgui

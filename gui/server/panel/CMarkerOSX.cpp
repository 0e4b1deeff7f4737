#include "gui/server/panel/CMarkerOSX.h"

#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/server/ServerMainThread.h"
#include "gui/server/panel/MarkerController.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

std::mutex g_markerTimersMutex;
std::shared_ptr<GuiTimerSource> g_markerTimers;

std::shared_ptr<GuiTimerSource> MarkerTimers()
{
    std::lock_guard<std::mutex> lock(g_markerTimersMutex);
    return g_markerTimers ? g_markerTimers : GuiTimerSource::MainLoop();
}

}  // namespace

std::shared_ptr<CMarker> CMarker::Create()
{
    return std::make_shared<CMarkerOSX>();
}

void CMarkerOSX::SetTimerSource(std::shared_ptr<GuiTimerSource> timers)
{
    std::lock_guard<std::mutex> lock(g_markerTimersMutex);
    g_markerTimers = std::move(timers);
}

CMarkerOSX::CMarkerOSX() : m_controller(MarkerController::Create(MarkerTimers())) {}

CMarkerOSX::~CMarkerOSX() = default;

double CMarkerOSX::FlippedY(int y)
{
    const auto index = ::KLUserDefaults::GetKLUserDefaults()->UnsignedIntegerForKey(
        klshared::UserSettingsKeys::Current_Monitor);
    std::vector<klplatform::WindowFrame> displays;
    if (index >= std::numeric_limits<std::size_t>::max())
    {
        return y;
    }
    if (!klplatform::GetOnlineDisplays(static_cast<std::size_t>(index) + 1, displays) ||
        index >= displays.size())
    {
        return y;
    }
    const auto mainHeight = static_cast<float>(displays.front().height);
    const auto selectedHeight = static_cast<float>(displays[index].height);
    return static_cast<double>(static_cast<int>(mainHeight - selectedHeight) +
                               static_cast<int>(selectedHeight) - y);
}

void CMarkerOSX::MoveTo(int x, int y)
{
    m_controller->MoveToTopLeft(x, FlippedY(y));
}

void CMarkerOSX::SetText(const std::wstring& text)
{
    std::shared_ptr<MarkerController> controller = m_controller;
    PostToServerMainThread([controller, text] { controller->SetMarkerText(text); });
}

void CMarkerOSX::HideAfter(int milliseconds)
{
    std::shared_ptr<MarkerController> controller = m_controller;
    PostToServerMainThread([controller, milliseconds] { controller->HideAfterTime(milliseconds); });
}

void CMarkerOSX::SetHidden(bool hidden)
{
    if (hidden)
    {
        m_controller->GetWindow()->Hide();
    }
    else
    {
        m_controller->GetWindow()->Show();
    }
}

}  // namespace klgui

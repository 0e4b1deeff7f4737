#include "gui/server/CServerControl.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/panel/CMarker.h"
#include "gui/server/panel/ServerControlOSX.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "ipc/InterProcessBase.h"

namespace klgui
{
namespace
{

std::mutex g_serverControlMutex;
std::shared_ptr<CServerControl> g_serverControl;

}  // namespace

CServerControl::CServerControl() = default;

CServerControl::~CServerControl() = default;

std::shared_ptr<CServerControl> CServerControl::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_serverControlMutex);
    return g_serverControl;
}

std::shared_ptr<CServerControl> CServerControl::GetOrCreateInstance()
{
    std::lock_guard<std::mutex> lock(g_serverControlMutex);
    if (g_serverControl)
    {
        g_serverControl->OnInstanceRequested();
        return g_serverControl;
    }
    g_serverControl = std::make_shared<ServerControlOSX>();
    if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
    {
        RegisterForCommands(std::weak_ptr<IpcCommandHandlerBase>(g_serverControl), endpoint);
    }
    g_serverControl->CreateView("ServerControl");
    g_serverControl->OnInstanceRequested();
    return g_serverControl;
}

void CServerControl::SetInstance(std::shared_ptr<CServerControl> control)
{
    std::shared_ptr<CServerControl> previous;
    {
        std::lock_guard<std::mutex> lock(g_serverControlMutex);
        previous = std::exchange(g_serverControl, std::move(control));
    }
    // The old panel goes outside the lock: its window closes as it goes.
}

std::wstring CServerControl::GetName() const
{
    return TranslateStringID(L"IDS_SERVER_CONTROL_NAME");
}

std::shared_ptr<CServerClientBaseGUI> CServerControl::GetSession() const
{
    const auto manager = SessionManagerServer::Peek();
    return manager ? manager->GetFirstServerThreadInfo() : nullptr;
}

bool CServerControl::HasSession(std::uint32_t sessionID) const
{
    const auto manager = SessionManagerServer::Peek();
    return manager && manager->FindServerThreadInfo(sessionID) != nullptr;
}

void CServerControl::CloseSessions(bool endForEverybody)
{
    if (const auto manager = SessionManagerServer::Peek())
    {
        // Running file transfers end first, while their sessions' channels
        // still carry the partner's end of session.
        manager->StopFileTransfers(true);
        manager->RemoveAllServerThreads(endForEverybody ? 1 : 0);
    }
}

std::shared_ptr<IKLWidget> CServerControl::GetOrCreateWidget(int widgetType, bool atFront,
                                                             bool /*activate*/, bool /*show*/)
{
    const std::shared_ptr<CServerClientBaseGUI> session = GetSession();
    if (!session)
    {
        return nullptr;
    }
    const auto manager = CWidgetManager::GetInstance();
    if (auto widget = manager->GetWidget(widgetType, session))
    {
        return widget;
    }
    // An incoming widget serves every incoming session.
    return manager->CreateWidget(widgetType, shared_from_this(), session, false, false, true,
                                 atFront, SessionManagerServer::kAllSessionKinds, false);
}

void CServerControl::NoSession(int reason)
{
    klhelper::Log(klhelper::LogFormat(L"CServerControl::NoSession(%1%)") % reason,
                  klhelper::LogLevelInfo);
    Destroy();
}

std::vector<std::shared_ptr<CMarker>> CServerControl::GetMarkers() const
{
    std::lock_guard<std::mutex> lock(m_markerMutex);
    std::vector<std::shared_ptr<CMarker>> markers;
    markers.reserve(m_markers.size());
    for (const auto& entry : m_markers)
    {
        markers.push_back(entry.second);
    }
    return markers;
}

std::shared_ptr<CMarker> CServerControl::FindMarker(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_markerMutex);
    const auto found = m_markers.find(participant);
    return found == m_markers.end() ? nullptr : found->second;
}

std::shared_ptr<CMarker> CServerControl::GetOrCreateMarker(
    const klhelper::ParticipantIdentifier& participant)
{
    if (auto marker = FindMarker(participant))
    {
        return marker;
    }
    // The marker's window belongs to the main thread. The map's lock is not
    // held while waiting for it, and a marker made meanwhile by another
    // caller wins.
    RunOnMainThreadAndWait(
        [this, &participant]
        {
            auto made = CMarker::Create();
            std::lock_guard<std::mutex> lock(m_markerMutex);
            m_markers.emplace(participant, std::move(made));
        });
    return FindMarker(participant);
}

}  // namespace klgui

#include "gui/widgets/base/IKLWidget.h"

#include <algorithm>
#include <mutex>

#include "core/logging/Logging.h"
#include "platform/application/windows/ReleaseOutsidePrinting.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

namespace
{

int SessionIDOf(const CServerClientBaseGUI& session)
{
    return static_cast<int>(session.GetSessionID());
}

}  // namespace

IKLWidget::IKLWidget(int sessionKind) : m_sessionKind(sessionKind) {}

IKLWidget::~IKLWidget() = default;

void IKLWidget::AddSession(const std::weak_ptr<CServerClientBaseGUI>& session,
                           const std::weak_ptr<CServerClientBaseGUI>& replaced)
{
    const std::shared_ptr<CServerClientBaseGUI> live = session.lock();
    if (!live || IsSessionAttached(live))
    {
        return;
    }
    if (!replaced.expired())
    {
        RemoveSession(replaced);
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_sessionsLock);
        m_sessions.push_back(live);
    }
    const int sessionID = SessionIDOf(*live);
    if (!HasKLSessionID(sessionID))
    {
        AddKLSessionID(sessionID);
    }
    OnSessionAdded(live);
}

bool IKLWidget::IsSessionAttached(const std::weak_ptr<CServerClientBaseGUI>& session) const
{
    const std::shared_ptr<CServerClientBaseGUI> live = session.lock();
    if (!live)
    {
        return false;
    }
    std::shared_lock<std::shared_mutex> lock(m_sessionsLock);
    return std::any_of(m_sessions.begin(), m_sessions.end(),
                       [&](const std::weak_ptr<CServerClientBaseGUI>& each)
                       { return each.lock() == live; });
}

bool IKLWidget::RemoveSession(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const std::shared_ptr<CServerClientBaseGUI> live = session.lock();
    if (!live)
    {
        return false;
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_sessionsLock);
        const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                        [&](const std::weak_ptr<CServerClientBaseGUI>& each)
                                        { return each.lock() == live; });
        if (found == m_sessions.end())
        {
            return false;
        }
        m_sessions.erase(found);
    }
    const int sessionID = SessionIDOf(*live);
    if (HasKLSessionID(sessionID))
    {
        RemoveKLSessionID(sessionID);
    }
    OnSessionRemoved(live);
    return true;
}

std::shared_ptr<CServerClientBaseGUI> IKLWidget::GetSession() const
{
    std::shared_lock<std::shared_mutex> lock(m_sessionsLock);
    // Widgets' views look their session up while their window prints.
    return m_sessions.empty() ? nullptr : klplatform::LockOutsidePrinting(m_sessions.front());
}

std::weak_ptr<CServerClientBaseGUI> IKLWidget::GetFirstSessionWeak() const
{
    std::shared_lock<std::shared_mutex> lock(m_sessionsLock);
    return m_sessions.empty() ? std::weak_ptr<CServerClientBaseGUI>() : m_sessions.front();
}

std::vector<std::weak_ptr<CServerClientBaseGUI>> IKLWidget::GetSessions() const
{
    std::shared_lock<std::shared_mutex> lock(m_sessionsLock);
    return m_sessions;
}

std::vector<std::shared_ptr<CServerClientBaseGUI>> IKLWidget::GetLiveSessions() const
{
    std::shared_lock<std::shared_mutex> lock(m_sessionsLock);
    std::vector<std::shared_ptr<CServerClientBaseGUI>> live;
    for (const auto& each : m_sessions)
    {
        if (auto session = each.lock())
        {
            live.push_back(std::move(session));
        }
    }
    return live;
}

bool IKLWidget::HasSessions() const
{
    std::shared_lock<std::shared_mutex> lock(m_sessionsLock);
    return !m_sessions.empty();
}

bool IKLWidget::HasOneSession() const
{
    std::shared_lock<std::shared_mutex> lock(m_sessionsLock);
    return m_sessions.size() == 1;
}

bool IKLWidget::HasMeetingSession() const
{
    for (const auto& session : GetLiveSessions())
    {
        const auto parameters = session->GetConnectParam();
        if (parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection)
        {
            return true;
        }
    }
    return false;
}

bool IKLWidget::HasKLSessionID(int sessionID) const
{
    std::shared_lock<std::shared_mutex> lock(m_idsLock);
    return m_sessionIDs.count(sessionID) != 0;
}

bool IKLWidget::AddKLSessionID(int sessionID)
{
    std::unique_lock<std::shared_mutex> lock(m_idsLock);
    if (!m_sessionIDs.insert(sessionID).second)
    {
        klhelper::Log(
            L"IKLWidget::AddKLSessionID() Kolmarinth session ID does already exist. "
            L"Normal on Presenter handover.",
            klhelper::LogLevelWarning);
        return false;
    }
    return true;
}

bool IKLWidget::RemoveKLSessionID(int sessionID)
{
    std::unique_lock<std::shared_mutex> lock(m_idsLock);
    if (m_sessionIDs.erase(sessionID) == 0)
    {
        klhelper::Log(L"IKLWidget::RemoveKLSessionID() Kolmarinth session ID doesn't exist",
                      klhelper::LogLevelWarning);
        return false;
    }
    return true;
}

std::set<int> IKLWidget::GetKLSessionIDs() const
{
    std::shared_lock<std::shared_mutex> lock(m_idsLock);
    return m_sessionIDs;
}

int IKLWidget::GetAudioSupportState() const
{
    if (const auto first = GetSession())
    {
        const auto parameters = first->GetConnectParam();
        if (parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection)
        {
            return 1;
        }
    }
    int result = 0;
    for (const auto& session : GetLiveSessions())
    {
        if (session->IsPartnerCapability30())
        {
            return 1;
        }
        if (!session->IsActive())
        {
            result = 2;
        }
    }
    return result;
}

std::shared_ptr<klshared::CParticipantManager> IKLWidget::GetParticipantManager() const
{
    const auto session = GetSession();
    return session ? session->GetParticipantManager() : nullptr;
}

klhelper::ParticipantIdentifier IKLWidget::GetMyParticipantIdentifier() const
{
    const auto manager = GetParticipantManager();
    return manager ? manager->GetMyParticipantIdentifier() : klhelper::InvalidParticipantIdentifier;
}

}  // namespace klgui

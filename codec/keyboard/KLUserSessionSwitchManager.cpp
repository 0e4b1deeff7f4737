#include "codec/keyboard/KLUserSessionSwitchManager.h"

#include "core/logging/Logging.h"
#include "platform/keyboard/SessionSwitchNotices.h"

namespace klshared
{

KLUserSessionSwitchManager::~KLUserSessionSwitchManager()
{
    klhelper::Log(L"KLUserSessionSwitchHandler dealloc (NSWorkspaceSession)",
                  klhelper::LogLevelInfo);
    UnregisterSessionSwitchObserver();
}

void KLUserSessionSwitchManager::RegisterSessionSwitchObserver(
    std::shared_ptr<klplatform::SessionSwitchObserver> observer)
{
    klhelper::Log(L"registerSessionSwitchHandler (NSWorkspaceSession)", klhelper::LogLevelInfo);
    if (!observer)
    {
        return;
    }
    using Notice = klplatform::SessionSwitchNotices::Notice;
    auto& notices = klplatform::SessionSwitchNotices::Instance();
    notices.AddObserver(Notice::DidBecomeActive, observer);
    notices.AddObserver(Notice::DidResignActive, observer);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registeredObserver = std::move(observer);
}

void KLUserSessionSwitchManager::UnregisterSessionSwitchObserver()
{
    klhelper::Log(L"UnRegisterSessionEvents (NSWorkspaceSession)", klhelper::LogLevelInfo);
    std::shared_ptr<klplatform::SessionSwitchObserver> observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        observer.swap(m_registeredObserver);
    }
    if (observer)
    {
        klplatform::SessionSwitchNotices::Instance().RemoveObserver(observer);
    }
}

std::shared_ptr<klplatform::SessionSwitchObserver>
KLUserSessionSwitchManager::GetRegisteredObserver() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registeredObserver;
}

}  // namespace klshared

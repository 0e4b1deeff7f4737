#include "settings/userdefaults/KLUserDefaultsObserver.h"

#include <boost/signals2/connection.hpp>

KLUserDefaultsObserver::KLUserDefaultsObserver(KLUserDefaultsObserving* observingDelegate)
    : m_observingDelegate(observingDelegate)
{
}

KLUserDefaultsObserver::~KLUserDefaultsObserver()
{
    for (const auto& entry : m_observationInfos)
    {
        if (const auto connection = entry.second->CallbackConnection())
        {
            connection->disconnect();
        }
    }
}

void KLUserDefaultsObserver::AddObserverForKeyPath(const std::wstring& keyPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_observationInfos.find(keyPath);
    if (found != m_observationInfos.end())
    {
        found->second->IncrementNumberOfObservers();
        return;
    }
    if (m_observingDelegate)
    {
        if (auto connection = m_observingDelegate->RegisterDefaultForChangeNotifications(keyPath))
        {
            m_observationInfos[keyPath] =
                std::make_shared<KLUserDefaultsObservationInfo>(keyPath, std::move(connection));
            return;
        }
    }
    m_deferredObservationKeyPaths.insert(keyPath);
}

void KLUserDefaultsObserver::RemoveObserverForKeyPath(const std::wstring& keyPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_observationInfos.find(keyPath);
    if (found == m_observationInfos.end())
    {
        return;
    }
    found->second->DecrementNumberOfObservers();
    if (found->second->NumberOfObservers() == 0)
    {
        m_observationInfos.erase(found);
    }
}

void KLUserDefaultsObserver::RegisterDeferredObservationKeyPaths()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_observingDelegate)
    {
        return;
    }
    for (const std::wstring& keyPath : m_deferredObservationKeyPaths)
    {
        if (m_observationInfos.count(keyPath) != 0)
        {
            continue;
        }
        if (auto connection = m_observingDelegate->RegisterDefaultForChangeNotifications(keyPath))
        {
            m_observationInfos[keyPath] =
                std::make_shared<KLUserDefaultsObservationInfo>(keyPath, std::move(connection));
        }
    }
}

std::map<std::wstring, std::shared_ptr<KLUserDefaultsObservationInfo>>
KLUserDefaultsObserver::ObservationInfos() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_observationInfos;
}

std::set<std::wstring> KLUserDefaultsObserver::DeferredObservationKeyPaths() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deferredObservationKeyPaths;
}

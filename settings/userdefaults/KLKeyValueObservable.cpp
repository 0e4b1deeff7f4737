#include "settings/userdefaults/KLKeyValueObservable.h"

#include <vector>

KLKeyValueObservable::KLKeyValueObservable()
    : m_klUserDefaultsObserver(std::make_unique<KLUserDefaultsObserver>(this))
{
}

// The observer goes first: its connections call back into this object.
KLKeyValueObservable::~KLKeyValueObservable()
{
    m_klUserDefaultsObserver.reset();
}

KLKeyValueObservable::ObserverToken KLKeyValueObservable::AddObserver(const std::wstring& keyPath,
                                                                      Observer observer)
{
    m_klUserDefaultsObserver->AddObserverForKeyPath(keyPath);
    std::lock_guard<std::mutex> lock(m_mutex);
    const ObserverToken token = m_nextToken++;
    m_observers[token] = {keyPath, std::make_shared<Observer>(std::move(observer))};
    return token;
}

void KLKeyValueObservable::RemoveObserver(ObserverToken token, const std::wstring& keyPath)
{
    m_klUserDefaultsObserver->RemoveObserverForKeyPath(keyPath);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_observers.find(token);
    if (found != m_observers.end() && found->second.keyPath == keyPath)
    {
        m_observers.erase(found);
    }
}

void KLKeyValueObservable::RegisterDeferredObservationKeyPaths()
{
    m_klUserDefaultsObserver->RegisterDeferredObservationKeyPaths();
}

void KLKeyValueObservable::DidChangeValueForKey(const std::wstring& key)
{
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_observers)
        {
            if (entry.second.keyPath == key)
            {
                observers.push_back(entry.second.observer);
            }
        }
    }
    for (const auto& observer : observers)
    {
        (*observer)(key);
    }
}

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "settings/userdefaults/KLUserDefaultsObserver.h"
#include "settings/userdefaults/KLUserDefaultsSettingsResolving.h"

// Key-value observation of the user-defaults mirror and its enforced handler:
// observers of a key path are told when the value behind it changed
// (DidChangeValueForKey; observers here are only told after a change). Adding an observer first
// lets the object's KLUserDefaultsObserver connect the key's change notices,
// removing one first lets it count down.
//
// Observers are called on the thread that raised the change, without the
// registry's lock, so an observer may add or remove observers.
class KLKeyValueObservable : public KLUserDefaultsObserving
{
public:
    using Observer = std::function<void(const std::wstring& keyPath)>;
    using ObserverToken = std::uint64_t;

    KLKeyValueObservable();
    ~KLKeyValueObservable() override;
    KLKeyValueObservable(const KLKeyValueObservable&) = delete;
    KLKeyValueObservable& operator=(const KLKeyValueObservable&) = delete;

    ObserverToken AddObserver(const std::wstring& keyPath, Observer observer);
    void RemoveObserver(ObserverToken token, const std::wstring& keyPath);
    void RegisterDeferredObservationKeyPaths();

    void DidChangeValueForKey(const std::wstring& key);

    KLUserDefaultsObserver& GetKLUserDefaultsObserver() { return *m_klUserDefaultsObserver; }

private:
    struct Registration
    {
        std::wstring keyPath;
        std::shared_ptr<Observer> observer;
    };

    std::mutex m_mutex;
    ObserverToken m_nextToken = 1;
    std::map<ObserverToken, Registration> m_observers;
    std::unique_ptr<KLUserDefaultsObserver> m_klUserDefaultsObserver;
};

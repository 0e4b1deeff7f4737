#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "settings/userdefaults/KLUserDefaultsObservationInfo.h"
#include "settings/userdefaults/KLUserDefaultsSettingsResolving.h"

// The observation bookkeeping of the user-defaults mirror and of its enforced
// handler. A key path is connected to its change notices through the
// delegate when the delegate can do so; otherwise it is remembered as
// deferred until RegisterDeferredObservationKeyPaths. Observers are counted
// per key path, and the notices are disconnected when the last one leaves.
//
// The three operations serialise on the observer's lock. The delegate is not
// owned and must outlive the observer. Destroying the observer disconnects
// every connection it still holds, so that no notice reaches a destroyed
// delegate.
class KLUserDefaultsObserver
{
public:
    explicit KLUserDefaultsObserver(KLUserDefaultsObserving* observingDelegate);
    ~KLUserDefaultsObserver();
    KLUserDefaultsObserver(const KLUserDefaultsObserver&) = delete;
    KLUserDefaultsObserver& operator=(const KLUserDefaultsObserver&) = delete;

    void AddObserverForKeyPath(const std::wstring& keyPath);
    void RemoveObserverForKeyPath(const std::wstring& keyPath);
    // Connects the deferred key paths that can be connected now; they stay
    // in the deferred set. A key path that already has a record keeps it.
    void RegisterDeferredObservationKeyPaths();

    KLUserDefaultsObserving* ObservingDelegate() const { return m_observingDelegate; }
    std::map<std::wstring, std::shared_ptr<KLUserDefaultsObservationInfo>> ObservationInfos() const;
    std::set<std::wstring> DeferredObservationKeyPaths() const;

private:
    KLUserDefaultsObserving* const m_observingDelegate;
    mutable std::mutex m_mutex;
    std::map<std::wstring, std::shared_ptr<KLUserDefaultsObservationInfo>> m_observationInfos;
    std::set<std::wstring> m_deferredObservationKeyPaths;
};

#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"

// The observation record of one key path: the observer count (starting at 1)
// and the connection that delivers the key's change notices, disconnected
// when the count drops to 0. The count never goes below 0. Any thread.
class KLUserDefaultsObservationInfo
{
public:
    KLUserDefaultsObservationInfo(std::wstring propertyName,
                                  std::shared_ptr<boost::signals2::connection> callbackConnection);

    void IncrementNumberOfObservers();
    void DecrementNumberOfObservers();
    unsigned NumberOfObservers() const;
    const std::wstring& PropertyName() const { return m_propertyName; }
    std::shared_ptr<boost::signals2::connection> CallbackConnection() const
    {
        return m_callbackConnection;
    }

private:
    mutable std::mutex m_mutex;
    const std::wstring m_propertyName;
    const std::shared_ptr<boost::signals2::connection> m_callbackConnection;
    unsigned m_numberOfObservers = 1;
};

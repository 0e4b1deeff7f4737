#include "settings/userdefaults/KLUserDefaultsObservationInfo.h"

#include <boost/signals2/connection.hpp>

KLUserDefaultsObservationInfo::KLUserDefaultsObservationInfo(
    std::wstring propertyName, std::shared_ptr<boost::signals2::connection> callbackConnection)
    : m_propertyName(std::move(propertyName)), m_callbackConnection(std::move(callbackConnection))
{
}

void KLUserDefaultsObservationInfo::IncrementNumberOfObservers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_numberOfObservers;
}

void KLUserDefaultsObservationInfo::DecrementNumberOfObservers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_numberOfObservers == 0)
    {
        return;
    }
    --m_numberOfObservers;
    if (m_numberOfObservers == 0 && m_callbackConnection)
    {
        m_callbackConnection->disconnect();
    }
}

unsigned KLUserDefaultsObservationInfo::NumberOfObservers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_numberOfObservers;
}

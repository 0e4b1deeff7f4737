#include "media/audio/CMediaCallbackHandle.h"

#include <utility>

namespace klmultimedia
{

CMediaCallbackHandle::CMediaCallbackHandle(std::shared_ptr<CMediaManager> manager)
    : m_manager(std::move(manager)), m_entry(std::make_shared<CMediaManager::HandleEntry>())
{
    m_manager->AddEntry(m_entry);
}

CMediaCallbackHandle::~CMediaCallbackHandle()
{
    SetCallback(nullptr);
    m_manager->RemoveEntry(m_entry);
}

void CMediaCallbackHandle::SetCallback(CMediaManager::Callback callback)
{
    // The old callback is destroyed outside the lock: it may own objects
    // whose destruction takes locks of their own.
    CMediaManager::Callback previous;
    {
        std::lock_guard<std::mutex> lock(m_entry->mutex);
        previous = std::exchange(m_entry->callback, std::move(callback));
    }
}

}  // namespace klmultimedia

#pragma once

#include <memory>

#include "media/audio/CMediaManager.h"

namespace klmultimedia
{

// One consumer's registration with the media manager: registered at
// construction with an empty callback, unregistered at destruction. The
// handle keeps its manager alive. Owners clear the callback (or destroy the
// handle) before the objects the callback reaches go away; a callback may
// destroy its own handle.
class CMediaCallbackHandle
{
public:
    // `manager` must not be empty.
    explicit CMediaCallbackHandle(std::shared_ptr<CMediaManager> manager);
    ~CMediaCallbackHandle();
    CMediaCallbackHandle(const CMediaCallbackHandle&) = delete;
    CMediaCallbackHandle& operator=(const CMediaCallbackHandle&) = delete;

    // Replaces the callback; an empty one switches delivery off. Does not
    // wait for a delivery running on another thread.
    void SetCallback(CMediaManager::Callback callback);

private:
    std::shared_ptr<CMediaManager> m_manager;
    std::shared_ptr<CMediaManager::HandleEntry> m_entry;
};

}  // namespace klmultimedia

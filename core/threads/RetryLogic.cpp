#include "core/threads/RetryLogic.h"

#include "core/wire/BCommand.h"

namespace klhelper
{

RetryLogic::RetryLogic() = default;

RetryLogic::~RetryLogic() = default;

void RetryLogic::Stop()
{
    m_stopped = true;
    decltype(m_pending) released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released.swap(m_pending);
    }
    // The handles (and their cancel completions) go here, outside the lock.
}

RetryHandle::Completion RetryLogic::WrapCompletionHandler(CompletionHandler handler)
{
    std::weak_ptr<RetryLogic> weak = shared_from_this();
    return [weak, handler = std::move(handler)](const boost::system::error_code& error,
                                                const BCommand& answer,
                                                std::shared_ptr<RetryHandle> handle)
    {
        if (handle)
        {
            if (const std::shared_ptr<RetryLogic> logic = weak.lock())
            {
                logic->RemovePending(handle);
            }
        }
        if (handler)
        {
            handler(error, answer);
        }
    };
}

void RetryLogic::AddPending(const std::shared_ptr<RetryHandle>& handle)
{
    if (m_stopped)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.insert(handle);
}

std::size_t RetryLogic::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

void RetryLogic::RemovePending(const std::shared_ptr<RetryHandle>& handle)
{
    decltype(m_pending)::node_type removed;
    std::lock_guard<std::mutex> lock(m_mutex);
    removed = m_pending.extract(handle);
}

}  // namespace klhelper

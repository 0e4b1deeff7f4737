#include "core/threads/RetryHandle.h"

#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"

namespace klhelper
{

// Bound into one attempt's acknowledgement function; when the transport
// drops that function unanswered, the attempt fails through this guard.
class RetryHandle::RetryHandleScopeGuard
{
public:
    explicit RetryHandleScopeGuard(std::weak_ptr<RetryHandle> handle) : m_handle(std::move(handle))
    {
    }

    ~RetryHandleScopeGuard()
    {
        std::weak_ptr<RetryHandle> handle = TakeHandle();
        if (!handle.expired())
        {
            AckHandler(klrcmd::make_error_code(klrcmd::UnknownError), BCommand(), handle, nullptr);
        }
    }

    // The handle while the attempt is unanswered; empty afterwards.
    std::weak_ptr<RetryHandle> TakeHandle()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::weak_ptr<RetryHandle> handle = std::move(m_handle);
        m_handle.reset();
        m_answered = true;
        return handle;
    }

    bool WasAnswered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answered;
    }

private:
    std::mutex m_mutex;
    std::weak_ptr<RetryHandle> m_handle;
    bool m_answered = false;
};

RetryHandle::RetryHandle(SendFunction sendFunction, std::uint32_t destination,
                         const BCommand& command, Completion completion, int retries)
    : m_destination(destination),
      m_command(command),
      m_completion(std::move(completion)),
      m_retriesLeft(retries),
      m_sendFunction(std::move(sendFunction))
{
}

RetryHandle::~RetryHandle()
{
    Completion completion = TakeCompletion();
    if (completion)
    {
        completion(klrcmd::make_error_code(klrcmd::Cancel), BCommand(), nullptr);
    }
}

RetryHandle::Completion RetryHandle::TakeCompletion()
{
    std::lock_guard<std::mutex> lock(m_completionMutex);
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    return completion;
}

void RetryHandle::Send()
{
    const std::shared_ptr<RetryHandle> self = shared_from_this();
    auto guard = std::make_shared<RetryHandleScopeGuard>(self);
    std::weak_ptr<RetryHandle> weak = self;
    m_sendFunction(m_destination, m_command,
                   [weak, guard](const boost::system::error_code& error, const BCommand& answer)
                   { AckHandler(error, answer, weak, guard); });
}

void RetryHandle::AckHandler(const boost::system::error_code& error, const BCommand& answer,
                             const std::weak_ptr<RetryHandle>& handle,
                             const std::shared_ptr<RetryHandleScopeGuard>& guard)
{
    if (guard)
    {
        if (guard->WasAnswered())
        {
            // A transport that calls an acknowledgement twice must not
            // complete or resend the request a second time.
            Log(L"RetryHandle::AckHandler: acknowledgement called again, ignored", LogLevelError);
            return;
        }
        guard->TakeHandle();
    }
    else
    {
        Log(L"RetryHandle::AckHandler: got fired by Scopeguard, this should never happen! You got "
            L"saved by the safety net!",
            LogLevelCritical);
    }
    if (const std::shared_ptr<RetryHandle> self = handle.lock())
    {
        self->HandleRetry(error, answer);
    }
}

void RetryHandle::HandleRetry(const boost::system::error_code& error, const BCommand& answer)
{
    if (error)
    {
        const int retriesLeft = m_retriesLeft;
        const bool retry = ShouldRetry(error, answer) && retriesLeft != 0;
        Log(LogFormat(retry ? L"RetryHandle::HandleRetry: Trying Resend to %1% failed with error "
                              L"%2%: %3% retrying (%4% retries remaining) Bcmd: %5%"
                            : L"RetryHandle::HandleRetry: Trying Resend to %1% failed with error "
                              L"%2%: %3% Not retrying (%4% retries would remain) Bcmd: %5%") %
                m_destination % error.category().name() % error.message() % retriesLeft %
                m_command.ToString(),
            LogLevelInfo);
        if (retry)
        {
            --m_retriesLeft;
            Send();
            return;
        }
    }
    Completion completion = TakeCompletion();
    if (completion)
    {
        completion(error, answer, shared_from_this());
    }
}

}  // namespace klhelper

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/system/error_code.hpp>

#include "core/wire/BCommand.h"

namespace klhelper
{

// One request sent with retries: sends a copy of the command to the
// destination through the send function and, while the attempt fails with
// an error that ShouldRetry accepts and retries are left, sends it again.
// The completion runs exactly once: with the last attempt's result, or, when
// the handle is destroyed first, with the "RCommand" error "Cancel" and an
// empty command.
//
// Each attempt gets an acknowledgement function from the handle. A transport
// that drops it without calling it makes the attempt fail with the "RCommand"
// error "Unknown error". Only one attempt is outstanding at a time.
//
// Threads: attempts, acknowledgements and the completion run on whichever
// thread calls the acknowledgement (normally the I/O worker); the handle
// must be owned by a shared pointer (Send throws std::bad_weak_ptr
// otherwise). Derived classes decide which failures are retried.
class RetryHandle : public std::enable_shared_from_this<RetryHandle>
{
public:
    using AckFunction = std::function<void(const boost::system::error_code&, const BCommand&)>;
    // One send attempt: (destination, command, acknowledgement function).
    using SendFunction = std::function<void(std::uint32_t, const BCommand&, AckFunction)>;
    using Completion = std::function<void(const boost::system::error_code&, const BCommand&,
                                          std::shared_ptr<RetryHandle>)>;

    RetryHandle(SendFunction sendFunction, std::uint32_t destination, const BCommand& command,
                Completion completion, int retries);
    virtual ~RetryHandle();
    RetryHandle(const RetryHandle&) = delete;
    RetryHandle& operator=(const RetryHandle&) = delete;

    // Whether a failed attempt is sent again (while retries are left).
    virtual bool ShouldRetry(const boost::system::error_code& error,
                             const BCommand& answer) const = 0;
    // Resends or completes; called once per attempt.
    virtual void HandleRetry(const boost::system::error_code& error, const BCommand& answer);

    // Starts one attempt.
    void Send();

    std::uint32_t GetDestination() const { return m_destination; }
    int GetRetriesLeft() const { return m_retriesLeft; }

private:
    class RetryHandleScopeGuard;

    static void AckHandler(const boost::system::error_code& error, const BCommand& answer,
                           const std::weak_ptr<RetryHandle>& handle,
                           const std::shared_ptr<RetryHandleScopeGuard>& guard);
    Completion TakeCompletion();

    const std::uint32_t m_destination;
    const BCommand m_command;
    std::mutex m_completionMutex;
    Completion m_completion;
    std::atomic<int> m_retriesLeft;
    const SendFunction m_sendFunction;
};

}  // namespace klhelper

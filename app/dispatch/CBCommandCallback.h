#pragma once

#include <cstdint>
#include <functional>

#include "app/dispatch/CTimedCallbackBase.h"
#include "core/wire/BCommand.h"

namespace klclientbase
{

// The pending answer to one sent command: its response function hears the
// answer, the time-out or the cancellation, on the thread that delivers it.
class CBCommandCallback : public CTimedCallbackBase
{
public:
    enum ECallbackResult : int
    {
        CallbackAnswered = 0,
        CallbackTimedOut = 1,
        CallbackCancelled = 2
    };
    using ResponseFunction = std::function<void(const klhelper::BCommand&, ECallbackResult)>;

    // `destinationMask`: the processes the command was sent to (parameter 253
    // of an IPC command).
    CBCommandCallback(ResponseFunction response, std::uint32_t destinationMask);
    ~CBCommandCallback() override;

    // Delivers the answer (result 0); the caller took the callback out of its
    // registry first.
    void Call(const klhelper::BCommand& command);
    // An empty command with result 1 or 2.
    void OnTimeout() override;
    void OnCancel() override;

    std::uint32_t GetDestinationMask() const { return m_destinationMask; }

private:
    void Respond(const klhelper::BCommand& command, ECallbackResult result);

    const ResponseFunction m_response;
    const std::uint32_t m_destinationMask;
};

}  // namespace klclientbase

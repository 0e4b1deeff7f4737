/*
 * Funnels the three ends of a wait into one call of the response function, where the result code
 * tells them apart.
 */
#include "app/dispatch/CBCommandCallback.h"

#include <utility>

namespace klclientbase
{

CBCommandCallback::CBCommandCallback(ResponseFunction response, std::uint32_t destinationMask)
    : m_response(std::move(response)), m_destinationMask(destinationMask)
{
}

CBCommandCallback::~CBCommandCallback() = default;

void CBCommandCallback::Call(const klhelper::BCommand& command)
{
    Respond(command, CallbackAnswered);
}

void CBCommandCallback::OnTimeout()
{
    Respond(klhelper::BCommand(), CallbackTimedOut);
}

void CBCommandCallback::OnCancel()
{
    Respond(klhelper::BCommand(), CallbackCancelled);
}

void CBCommandCallback::Respond(const klhelper::BCommand& command, ECallbackResult result)
{
    // Calling an empty std::function throws std::bad_function_call, so a callback made without a
    // response stays silent.
    if (m_response)
    {
        m_response(command, result);
    }
}

}  // namespace klclientbase

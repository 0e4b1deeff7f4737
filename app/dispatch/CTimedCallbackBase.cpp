/*
 * Stores the deadline as a single atomic tick count and runs the outcome handlers behind a barrier
 * that logs exceptions.
 */
#include "app/dispatch/CTimedCallbackBase.h"

#include <exception>
#include <string>

#include "core/logging/Logging.h"

namespace klclientbase
{

CTimedCallbackBase::~CTimedCallbackBase() = default;

std::optional<CTimedCallbackBase::Clock::time_point> CTimedCallbackBase::GetDeadline() const
{
    // Loaded once, so that the test and the result use the same value even if SetDeadline runs in
    // between. The smallest tick count marks "not registered" and stays distinct from Never, the
    // largest.
    const Clock::rep deadline = m_deadline.load();
    if (deadline == kUnregistered)
    {
        return std::nullopt;
    }
    return Clock::time_point(Clock::duration(deadline));
}

void CTimedCallbackBase::SetDeadline(Clock::time_point deadline)
{
    m_deadline.store(deadline.time_since_epoch().count());
}

namespace
{
// `what` names the outcome in the log, whichever of the two handlers threw.
template <typename Handler>
void Deliver(const wchar_t* what, Handler&& handler)
{
    try
    {
        handler();
    }
    catch (const std::exception& exception)
    {
        klhelper::LogException(what, exception);
    }
    catch (...)
    {
        klhelper::Log(std::wstring(what) + L" unknown exception", klhelper::LogLevelError);
    }
}
}  // namespace

void DeliverTimeout(CTimedCallbackBase& callback)
{
    Deliver(L"CTimedCallback: OnTimeout", [&callback] { callback.OnTimeout(); });
}

void DeliverCancel(CTimedCallbackBase& callback)
{
    Deliver(L"CTimedCallback: OnCancel", [&callback] { callback.OnCancel(); });
}

}  // namespace klclientbase

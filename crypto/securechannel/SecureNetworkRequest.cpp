#include "crypto/securechannel/SecureNetworkRequest.h"

#include <exception>

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"

namespace klencrypt
{

struct SecureNetworkRequest::Signal
{
    boost::signals2::signal<void(bool)> signal;
};

SecureNetworkRequest::SecureNetworkRequest() : m_signal(std::make_shared<Signal>()) {}

SecureNetworkRequest::~SecureNetworkRequest()
{
    Complete(false);
}

void SecureNetworkRequest::Complete(bool outcome)
{
    std::shared_ptr<Signal> signal;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        signal.swap(m_signal);
        if (!signal)
        {
            return;
        }
        m_result = outcome;
    }
    try
    {
        signal->signal(outcome);
    }
    catch (const std::exception& exception)
    {
        klhelper::LogException(L"SecureNetworkRequest::Complete(): callback failed", exception);
    }
}

boost::signals2::connection SecureNetworkRequest::Connect(Callback callback)
{
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_signal)
        {
            return m_signal->signal.connect(std::move(callback));
        }
        result = m_result;
    }
    callback(result);
    return boost::signals2::connection();
}

}  // namespace klencrypt

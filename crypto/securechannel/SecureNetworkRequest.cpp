#include "crypto/securechannel/SecureNetworkRequest.h"

#include <boost/signals2/signal.hpp>

namespace klencrypt
{

class SecureNetworkRequest::Signal : public boost::signals2::signal<void(bool)>
{
};

SecureNetworkRequest::SecureNetworkRequest() : m_signal(std::make_shared<Signal>()) {}

SecureNetworkRequest::~SecureNetworkRequest()
{
    try
    {
        Complete(false);
    }
    catch (...)
    {
        // A callback that throws must not leave a destructor.
    }
}

void SecureNetworkRequest::Complete(bool outcome)
{
    std::shared_ptr<Signal> signal;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        signal = std::move(m_signal);
        m_signal.reset();
        if (!signal)
        {
            return;
        }
        m_result = outcome;
    }
    (*signal)(outcome);
}

boost::signals2::connection SecureNetworkRequest::Connect(const Callback& callback)
{
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_signal)
        {
            return m_signal->connect(callback);
        }
        result = m_result;
    }
    if (callback)
    {
        callback(result);
    }
    return boost::signals2::connection();
}

bool SecureNetworkRequest::IsCompleted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_signal;
}

}  // namespace klencrypt

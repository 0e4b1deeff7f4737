/*
 * Ties a one-shot wait to the lifetime of the returned handle: the handle owns the timer, while
 * the waiting handler has only a weak reference to it.
 */
#include "network/ipc/IoServiceTimer.h"

#include <boost/asio/steady_timer.hpp>

#include "core/io/CIOService.h"

namespace klnetwork
{

std::shared_ptr<void> StartIoServiceTimer(std::chrono::milliseconds delay,
                                          std::function<void()> function)
{
    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (!service)
    {
        return nullptr;
    }
    auto timer = std::make_shared<boost::asio::steady_timer>(*service, delay);
    const std::weak_ptr<boost::asio::steady_timer> weak = timer;
    timer->async_wait(
        [weak, function](const boost::system::error_code& error)
        {
            if (!error && weak.lock())
            {
                function();
            }
        });
    return std::shared_ptr<void>(timer.get(),
                                 [timer](void*) mutable
                                 {
                                     // Cancelling cannot recall a wait that has already completed.
                                     // Dropping the timer makes the weak reference expire, so that
                                     // handler skips the function.
                                     timer->cancel();
                                     timer.reset();
                                 });
}

}  // namespace klnetwork

#include "network/ipc/IoServiceProcessEnd.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/process/ChildProcess.h"

namespace klnetwork
{
namespace
{
// The handle's state: the watched descriptor, and whether the handle is
// still held, so that a wait that was already done when it was released
// does not call the function after all.
struct ProcessEndWatch
{
    explicit ProcessEndWatch(boost::asio::io_context& service) : descriptor(service) {}
    boost::asio::posix::stream_descriptor descriptor;
    std::atomic<bool> released{false};
};
}  // namespace

std::shared_ptr<void> WatchProcessEnd(std::uint32_t processId, std::function<void()> ended)
{
    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (!service)
    {
        return nullptr;
    }
    int error = 0;
    const int descriptor = klplatform::OpenProcessEndDescriptor(static_cast<int>(processId), error);
    auto watch = std::make_shared<ProcessEndWatch>(*service);
    const std::weak_ptr<ProcessEndWatch> weak = watch;
    auto call = [weak, ended = std::move(ended)](const boost::system::error_code& failure)
    {
        const auto alive = weak.lock();
        if (!failure && alive && !alive->released)
        {
            ended();
        }
    };
    if (descriptor < 0)
    {
        if (error != ESRCH)
        {
            klhelper::Log(klhelper::LogFormat(L"The end of process %1% cannot be watched: %2%") %
                              processId % klhelper::Utf8ToWString(std::strerror(error)),
                          klhelper::LogLevelWarning);
            return nullptr;
        }
        // Gone already: it ended before anyone could watch.
        boost::asio::post(*service, [call] { call(boost::system::error_code()); });
    }
    else
    {
        watch->descriptor.assign(descriptor);
        watch->descriptor.async_wait(boost::asio::posix::stream_descriptor::wait_read, call);
    }
    return std::shared_ptr<void>(watch.get(),
                                 [watch](void*) mutable
                                 {
                                     watch->released = true;
                                     // The descriptor is closed on the I/O worker,
                                     // which may be waiting on it.
                                     boost::asio::post(watch->descriptor.get_executor(),
                                                       [watch]
                                                       {
                                                           boost::system::error_code ignored;
                                                           watch->descriptor.close(ignored);
                                                       });
                                 });
}

}  // namespace klnetwork

#include "transport/base/PostCompletion.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"

namespace klasiolib
{

void PostCompletion(CompletionHandler&& handler, const boost::system::error_code& error)
{
    if (!handler)
    {
        return;
    }
    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (!service)
    {
        // Only at shutdown, after the service is gone: nothing would run it.
        klhelper::Log(L"PostCompletion(): no I/O service, completion dropped",
                      klhelper::LogLevelWarning);
        return;
    }
    boost::asio::post(*service, [h = std::move(handler), error] { h(error); });
}

void PostWork(std::function<void()> work)
{
    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (!service)
    {
        klhelper::Log(L"PostWork(): no I/O service, work dropped", klhelper::LogLevelWarning);
        return;
    }
    boost::asio::post(*service, std::move(work));
}

void PostCompletion(CompletionHandler& handler, const boost::system::error_code& error)
{
    CompletionHandler taken = std::move(handler);
    handler = nullptr;
    PostCompletion(std::move(taken), error);
}

void PostCompletions(std::vector<CompletionHandler>& handlers,
                     const boost::system::error_code& error)
{
    std::vector<CompletionHandler> taken;
    taken.swap(handlers);
    for (CompletionHandler& handler : taken)
    {
        PostCompletion(std::move(handler), error);
    }
}

}  // namespace klasiolib

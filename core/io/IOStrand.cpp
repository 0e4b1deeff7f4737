#include "core/io/IOStrand.h"

#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "core/errors/CException.h"
#include "core/io/CIOService.h"
#include "core/io/IOStrandNative.h"

namespace klhelper
{

namespace
{

boost::asio::io_context& ProcessService()
{
    boost::asio::io_context* service = CIOService::Instance();
    if (!service)
    {
        throw CException("IOStrand: the I/O service has been destroyed");
    }
    return *service;
}

}  // namespace

IOStrand::IOStrand() : IOStrand(ProcessService()) {}

IOStrand::IOStrand(boost::asio::io_context& service) : m_native(std::make_unique<Native>(service))
{
}

IOStrand::IOStrand(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

std::unique_ptr<IOStrand> IOStrand::SharingWith(IOStrand& other)
{
    // A copy of an asio strand is the same strand.
    return std::unique_ptr<IOStrand>(new IOStrand(std::make_unique<Native>(*other.m_native)));
}

IOStrand::~IOStrand() = default;

void IOStrand::Post(std::function<void()> handler)
{
    boost::asio::post(m_native->strand, std::move(handler));
}

void IOStrand::Defer(std::function<void()> handler)
{
    boost::asio::defer(m_native->strand, std::move(handler));
}

void IOStrand::Dispatch(std::function<void()> handler)
{
    boost::asio::dispatch(m_native->strand, std::move(handler));
}

bool IOStrand::RunningInThisThread() const
{
    return m_native->strand.running_in_this_thread();
}

}  // namespace klhelper

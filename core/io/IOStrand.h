#pragma once

#include <functional>
#include <memory>

namespace boost
{
namespace asio
{
class io_context;
}
}  // namespace boost

namespace klhelper
{

// A strand on an I/O service: handlers posted or dispatched to it never run
// concurrently and run in the order they were posted. Owners of connectors
// use it to serialise their own work with the connector's notifications.
// Keeps boost.asio out of the headers that carry it; code that needs the
// native strand includes core/IOStrandNative.h.
//
// Any thread may post or dispatch. Handlers already queued still run after
// the IOStrand object is gone.
class IOStrand
{
public:
    struct Native;

    // A strand on the process-wide service (CIOService); throws CException
    // when the service has been destroyed.
    IOStrand();
    explicit IOStrand(boost::asio::io_context& service);
    // Another handle on `other`'s strand: what is posted through either runs
    // in one order, never concurrently. It stays usable after `other` is
    // gone. For stages of one stream that need not run apart.
    static std::unique_ptr<IOStrand> SharingWith(IOStrand& other);
    ~IOStrand();
    IOStrand(const IOStrand&) = delete;
    IOStrand& operator=(const IOStrand&) = delete;

    // Queues the handler; it never runs inside this call.
    void Post(std::function<void()> handler);
    // Queues the handler as the continuation of the handler running now: on
    // a thread of the strand's service it runs on that thread once the
    // current handler returned, without waking another thread for it;
    // elsewhere it is posted. It never runs inside this call.
    void Defer(std::function<void()> handler);
    // Runs the handler at once when the caller already runs in this strand,
    // else queues it.
    void Dispatch(std::function<void()> handler);
    bool RunningInThisThread() const;

    Native& GetNative() { return *m_native; }

private:
    explicit IOStrand(std::unique_ptr<Native> native);

    std::unique_ptr<Native> m_native;
};

}  // namespace klhelper

#include "tests/support/transport/LoopbackRelay.h"

#include <future>
#include <list>
#include <mutex>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace kltest
{
namespace relay
{
using boost::asio::ip::tcp;

// One relayed connection: two sockets and a byte budget shared by both
// directions (none: unlimited).
class RelayPipe : public std::enable_shared_from_this<RelayPipe>
{
public:
    RelayPipe(boost::asio::io_context& service, std::size_t chunkSize, std::int64_t budget)
        : client(service), server(service), m_chunkSize(chunkSize), m_budget(budget)
    {
    }

    void Start(bool holdUpstream)
    {
        m_holdUp = holdUpstream;
        m_up.resize(m_chunkSize);
        m_down.resize(m_chunkSize);
        Forward(client, server, m_up);
        Forward(server, client, m_down);
    }

    // Relay thread only.
    void HoldUpstream(bool hold)
    {
        m_holdUp = hold;
        if (!hold)
        {
            Drain();
        }
    }

    void SetBudget(std::int64_t budget) { m_budget = budget; }

    void Close()
    {
        boost::system::error_code ignored;
        client.close(ignored);
        server.close(ignored);
    }

    tcp::socket client;
    tcp::socket server;

private:
    void Forward(tcp::socket& from, tcp::socket& to, std::vector<std::uint8_t>& buffer)
    {
        auto self = shared_from_this();
        from.async_read_some(
            boost::asio::buffer(buffer),
            [self, &from, &to, &buffer](const boost::system::error_code& error, std::size_t count)
            {
                const bool upstream = &from == &self->client;
                if (upstream && (self->m_holdUp || self->m_draining || !self->m_kept.empty()))
                {
                    self->Keep(error, buffer, count);
                    return;
                }
                if (error)
                {
                    self->Close();
                    return;
                }
                bool cut = false;
                if (self->m_budget >= 0)
                {
                    const auto allowed = static_cast<std::size_t>(self->m_budget);
                    if (count >= allowed)
                    {
                        count = allowed;
                        cut = true;
                    }
                    self->m_budget -= static_cast<std::int64_t>(count);
                }
                boost::asio::async_write(
                    to, boost::asio::buffer(buffer.data(), count),
                    [self, &from, &to, &buffer, cut](const boost::system::error_code& writeError,
                                                     std::size_t)
                    {
                        if (writeError || cut)
                        {
                            self->Close();
                            return;
                        }
                        self->Forward(from, to, buffer);
                    });
            });
    }

    // Upstream while held or still draining: the bytes in their order, and
    // the client's end behind them. The reading goes on meanwhile.
    void Keep(const boost::system::error_code& error, std::vector<std::uint8_t>& buffer,
              std::size_t count)
    {
        if (error)
        {
            m_closeAfterDrain = true;
        }
        else
        {
            m_kept.insert(m_kept.end(), buffer.begin(), buffer.begin() + count);
            Forward(client, server, buffer);
        }
        if (!m_holdUp)
        {
            Drain();
        }
    }

    void Drain()
    {
        if (m_draining)
        {
            return;
        }
        if (m_kept.empty())
        {
            if (m_closeAfterDrain)
            {
                Close();
            }
            return;
        }
        m_draining = true;
        auto chunk = std::make_shared<std::vector<std::uint8_t>>();
        chunk->swap(m_kept);
        auto self = shared_from_this();
        boost::asio::async_write(server, boost::asio::buffer(*chunk),
                                 [self, chunk](const boost::system::error_code& error, std::size_t)
                                 {
                                     self->m_draining = false;
                                     if (error)
                                     {
                                         self->Close();
                                         return;
                                     }
                                     if (!self->m_holdUp)
                                     {
                                         self->Drain();
                                     }
                                 });
    }

    const std::size_t m_chunkSize;
    std::int64_t m_budget;
    bool m_holdUp = false;
    bool m_draining = false;
    bool m_closeAfterDrain = false;
    std::vector<std::uint8_t> m_kept;
    std::vector<std::uint8_t> m_up;
    std::vector<std::uint8_t> m_down;
};
}  // namespace relay

using boost::asio::ip::tcp;
using relay::RelayPipe;

struct LoopbackRelay::Impl
{
    explicit Impl(std::uint16_t target, std::size_t chunk)
        : acceptor(service, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)),
          work(boost::asio::make_work_guard(service)),
          targetPort(target),
          chunkSize(chunk)
    {
    }

    void Accept(std::atomic<std::size_t>& connections, std::atomic<std::uint16_t>& targetSidePort)
    {
        auto pipe = std::make_shared<RelayPipe>(service, chunkSize, -1);
        acceptor.async_accept(
            pipe->client,
            [this, pipe, &connections, &targetSidePort](const boost::system::error_code& error)
            {
                if (error)
                {
                    return;
                }
                ++connections;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    pipe->SetBudget(nextBudget);
                    nextBudget = -1;
                }
                boost::system::error_code connectError;
                pipe->server.connect(
                    tcp::endpoint(boost::asio::ip::address_v4::loopback(), targetPort),
                    connectError);
                if (connectError || pipe->client.is_open() == false)
                {
                    pipe->Close();
                }
                else
                {
                    boost::system::error_code portError;
                    targetSidePort = pipe->server.local_endpoint(portError).port();
                    pipes.push_back(pipe);
                    pipe->Start(holdUpstream);
                }
                Accept(connections, targetSidePort);
            });
    }

    boost::asio::io_context service;
    tcp::acceptor acceptor;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    const std::uint16_t targetPort;
    const std::size_t chunkSize;
    std::mutex mutex;
    std::int64_t nextBudget = -1;
    // Relay thread only.
    std::list<std::shared_ptr<RelayPipe>> pipes;
    bool holdUpstream = false;
};

LoopbackRelay::LoopbackRelay(std::uint16_t targetPort, std::size_t chunkSize)
    : m_impl(std::make_unique<Impl>(targetPort, chunkSize))
{
    m_port = m_impl->acceptor.local_endpoint().port();
    m_impl->Accept(m_connections, m_targetSidePort);
    m_thread = std::thread([this] { m_impl->service.run(); });
}

LoopbackRelay::~LoopbackRelay()
{
    boost::asio::post(m_impl->service,
                      [this]
                      {
                          boost::system::error_code ignored;
                          m_impl->acceptor.close(ignored);
                          for (const auto& pipe : m_impl->pipes)
                          {
                              pipe->Close();
                          }
                          m_impl->work.reset();
                      });
    m_thread.join();
}

void LoopbackRelay::CutAfter(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->nextBudget = static_cast<std::int64_t>(bytes);
}

void LoopbackRelay::CutAll()
{
    boost::asio::post(m_impl->service,
                      [this]
                      {
                          for (const auto& pipe : m_impl->pipes)
                          {
                              pipe->Close();
                          }
                      });
}

void LoopbackRelay::HoldUpstream(bool hold)
{
    std::promise<void> done;
    boost::asio::post(m_impl->service,
                      [this, hold, &done]
                      {
                          m_impl->holdUpstream = hold;
                          for (const auto& pipe : m_impl->pipes)
                          {
                              pipe->HoldUpstream(hold);
                          }
                          done.set_value();
                      });
    done.get_future().wait();
}

}  // namespace kltest

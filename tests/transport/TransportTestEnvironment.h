#pragma once

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"
#include "settings/classes/AsioSettings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "transport/base/PostCompletion.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace kltest
{

// Runs `work` on the strand and waits for it (an object's calls and its
// timers must not run at once).
inline void OnStrand(klhelper::IOStrand& strand, const std::function<void()>& work)
{
    std::promise<void> done;
    strand.Post(
        [&]
        {
            work();
            done.set_value();
        });
    done.get_future().wait();
}

template <typename Predicate>
bool WaitForTransport(Predicate predicate,
                      std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits until the I/O worker has run what was queued before the call, a few
// rounds over, so that work those handlers queue (a timer armed, a send
// answered over loopback) has its turn too. A busy machine can take longer
// than any fixed pause for that.
inline void WaitForIOWorker(int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto ran = std::make_shared<std::promise<void>>();
        klasiolib::PostWork([ran] { ran->set_value(); });
        ran->get_future().wait_for(std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Lets transport time pass without sleeping. What is queued runs first, so
// that timers it arms count from the time before the step; afterwards the
// I/O worker runs what became due.
inline void AdvanceTransportClock(std::chrono::milliseconds step)
{
    WaitForIOWorker(2);
    klasiolib::TransportClock::AdvanceForTests(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WaitForIOWorker();
}

// What one session's handler saw, readable from the test thread.
struct SessionRecord
{
    std::mutex mutex;
    std::weak_ptr<klasiolib::RemoteSession> session;
    klasiolib::RemoteSession* raw = nullptr;
    std::vector<klhelper::CCommand> commands;  // routed data (types above 89)
    std::vector<klhelper::CCommand> gateway;   // types up to 89
    std::vector<std::uint16_t> allTypes;
    bool ended = false;
    bool endedGracefully = false;
    // Of the last carrier, read when the session ended (the carrier itself is
    // not kept: it holds the session, whose handler holds this record).
    bool carrierGraceful = false;
    std::uint32_t carrierEndReason = 0;
    int terminated = 0;
    int reconnectStarted = 0;
    int reconnectAccepted = 0;
    int reconnected = 0;
    int connectionLost = 0;

    std::vector<klhelper::CCommand> Commands()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return commands;
    }
    std::size_t CommandCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return commands.size();
    }
    bool HasEnded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
};

// Records every command its session receives (the carrier-management ones
// are still handled by the base) and the notifications of the carriers.
class RecordingHandler : public klasiolib::IProcessCommandHandler
{
public:
    RecordingHandler(klasiolib::RemoteSession& session, std::shared_ptr<SessionRecord> record,
                     bool longWait)
        : IProcessCommandHandler(session), m_record(std::move(record)), m_longWait(longWait)
    {
        m_record->raw = &session;
    }

    void ProcessGatewayCommand(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                               const AckPtr& ack) override
    {
        {
            std::lock_guard<std::mutex> lock(m_record->mutex);
            m_record->allTypes.push_back(command.GetCommandType());
            m_record->gateway.push_back(command);
        }
        IProcessCommandHandler::ProcessGatewayCommand(command, carrierType, ack);
    }
    void ProcessRoutedData(klhelper::CCommand& command, klasiolib::CarrierType) override
    {
        Record(command);
    }
    void RemoteSessionEnded(const std::shared_ptr<klasiolib::Carrier>& carrier,
                            bool gracefully) override
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->ended = true;
        m_record->endedGracefully = gracefully;
        if (carrier)
        {
            m_record->carrierGraceful = carrier->IsShutdownGracefully();
            m_record->carrierEndReason = carrier->GetEndReason();
        }
    }
    void RemoteSessionTerminated() override { Count(m_record->terminated); }
    void CarrierReconnectStarted() override { Count(m_record->reconnectStarted); }
    void CarrierReconnectAccepted(bool) override { Count(m_record->reconnectAccepted); }
    void CarrierReconnected() override { Count(m_record->reconnected); }
    void CarrierConnectionLost() override { Count(m_record->connectionLost); }
    bool UseShortKeepAliveTimeout() const override { return m_longWait; }

private:
    void Record(const klhelper::CCommand& command)
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->allTypes.push_back(command.GetCommandType());
        m_record->commands.push_back(command);
    }
    void Count(int& counter)
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        ++counter;
    }

    std::shared_ptr<SessionRecord> m_record;
    const bool m_longWait;
};

// How the sessions of one side are set up.
struct SessionOptions
{
    bool ccmd2 = true;
    bool endSession = true;
    bool longWait = false;
    std::uint32_t extraFlags = 0;
};

// The records of every session one factory made, in creation order.
class SessionRecorder
{
public:
    explicit SessionRecorder(SessionOptions options = {}) : m_options(options) {}

    klasiolib::RemoteSessionFactories Factories()
    {
        auto records = m_records;
        const SessionOptions options = m_options;
        klasiolib::RemoteSessionFactories factories;
        factories.commandHandler = [records, options](klasiolib::RemoteSession& session)
        {
            auto record = std::make_shared<SessionRecord>();
            if (options.ccmd2)
            {
                session.AddFeatureFlags(klasiolib::kFeatureCCmd2);
            }
            session.AddFeatureFlags(options.extraFlags);
            session.SetSupportsEndSession(options.endSession);
            {
                std::lock_guard<std::mutex> lock(records->mutex);
                records->list.push_back(record);
            }
            return std::unique_ptr<klasiolib::IProcessCommandHandler>(
                new RecordingHandler(session, record, options.longWait));
        };
        return factories;
    }

    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_records->mutex);
        return m_records->list.size();
    }
    std::shared_ptr<SessionRecord> At(std::size_t index) const
    {
        std::lock_guard<std::mutex> lock(m_records->mutex);
        return index < m_records->list.size() ? m_records->list[index] : nullptr;
    }

private:
    struct Records
    {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<SessionRecord>> list;
    };
    const SessionOptions m_options;
    std::shared_ptr<Records> m_records = std::make_shared<Records>();
};

// A temporary home, the transport settings and statistics installed, and at
// the end every session gone.
class TransportEnvironment
{
public:
    TransportEnvironment()
    {
        // From here on waiting timers look at the clock often enough to
        // notice it being moved.
        klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(0));
        m_settings = std::make_shared<klasiolib::AsioSettings>();
        klasiolib::SetTransportSettings(m_settings);
        m_statistics = std::make_shared<klasiolib::CAsioStatistics>();
        klasiolib::CAsioStatistics::Install(m_statistics);
    }
    ~TransportEnvironment()
    {
        klasiolib::CAcceptServer::StopAllAcceptServers();
        klasiolib::CAcceptServer::ReleaseAllAcceptServers();
        for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
        {
            session->EndAllCarriers(false);
        }
        // A session left now outlives the test: at the end of the process its
        // carrier and the session, which hold each other until it ends, are
        // reported as leaked.
        if (!WaitForTransport(
                [] { return klasiolib::RemoteSessionManager::GetAllRemoteSessions().empty(); }))
        {
            for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
            {
                ADD_FAILURE() << "remote session " << session->GetObjectNumber()
                              << " is left after the test, direction "
                              << static_cast<int>(session->GetDirection()) << ", "
                              << session->GetConnectionCount() << " connections";
            }
        }
        // Let posted handlers that still hold sessions run.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        klasiolib::CAsioStatistics::Install(nullptr);
        klasiolib::SetTransportSettings(nullptr);
    }

    klasiolib::AsioSettings& Settings() { return *m_settings; }
    klasiolib::CAsioStatistics& Statistics() { return *m_statistics; }

private:
    TempDir m_home;
    ScopedEnvironment m_homeVariable{"KL_HOME", m_home.Path()};
    std::shared_ptr<klasiolib::AsioSettings> m_settings;
    std::shared_ptr<klasiolib::CAsioStatistics> m_statistics;
};

// An outgoing TCP connection of a new session, connected to the port.
inline std::shared_ptr<klasiolib::IConnection> ConnectSession(std::uint16_t port,
                                                              klasiolib::SessionType type,
                                                              SessionRecorder& recorder,
                                                              bool* connected)
{
    auto connection = klasiolib::IConnection::CreateConnection(
        klasiolib::IConnection::PortIndexTcp, static_cast<int>(type), recorder.Factories());
    auto result = std::make_shared<std::atomic<int>>(0);
    connection->Connect(
        "127.0.0.1", port, std::nullopt,
        [result](klasiolib::ConnectResult r) { *result = static_cast<int>(r); }, 5);
    const bool done = WaitForTransport([&] { return *result != 0; });
    *connected = done && *result == static_cast<int>(klasiolib::ConnectResult::Connected);
    if (*connected)
    {
        connection->GetCarrier()->StartReading();
    }
    return connection;
}

inline klhelper::CCommand NumberedPayloadCommand(std::uint16_t type, std::uint32_t index,
                                                 std::size_t size)
{
    std::vector<std::uint8_t> payload(size < 4 ? 4 : size);
    for (std::size_t i = 0; i < payload.size(); ++i)
    {
        payload[i] = static_cast<std::uint8_t>(index * 31 + i);
    }
    for (int i = 0; i < 4; ++i)
    {
        payload[i] = static_cast<std::uint8_t>(index >> (8 * i));
    }
    return klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

inline std::uint32_t IndexOf(const klhelper::CCommand& command)
{
    const std::uint8_t* p = command.GetData();
    return command.GetLength() < 4
               ? 0xFFFFFFFF
               : static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24));
}

}  // namespace kltest

// This machine's keep-alive channel to the loopback keep-alive server, with
// the network side's neighbours of the channel's handler recorded.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/dispatch/CBCommandCallback.h"
#include "core/wire/BCommand.h"
#include "network/keepalive/channel/CProcessCommandHandlerKeepAliveClient.h"
#include "network/keepalive/channel/IKeepAliveChannelOwner.h"
#include "network/keepalive/channel/KeepAliveChannelNeighbours.h"
#include "tests/support/transport/KeepAliveClientFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/base/TransportSettings.h"

namespace kltest
{

constexpr std::uint32_t kChannelOwnID = 123456789;
constexpr int kChannelOwnOSSession = 501;

// Records what the handler hands on; the machine's ID and settings, the
// pending answers and the buddy key are the real ones unless a test sets
// its own.
class RecordingChannelNeighbours : public klnetwork::KeepAliveChannelNeighbours
{
public:
    struct Started
    {
        std::vector<std::uint8_t> request;
        std::uint32_t ownID = 0;
        std::uint32_t partnerID = 0;
        klnetwork::PartnerAccessRecord access;
        std::vector<std::uint8_t> sessionControlBlock;
        std::vector<std::uint8_t> informationBlock;
        std::optional<std::uint32_t> sessionControlValue;
        std::uint32_t sessionNumber = 0;
    };
    struct Delivered
    {
        klhelper::BCommand record;
        std::uint32_t processMask = 0;
        int osSession = 0;
        bool noQueue = false;
    };
    struct SecureRecord
    {
        klhelper::BCommand record;
        std::uint32_t secondID = 0;
        std::uint32_t senderID = 0;
    };

    // The test's transport settings, not those of a network side that an
    // earlier test of the process may have left behind.
    std::shared_ptr<klhelper::ISettings> GetSettings() override
    {
        return klasiolib::GetTransportSettings();
    }
    int GetOSSessionForClientID(std::uint32_t clientID) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = osSessions.find(clientID);
        return found == osSessions.end() ? -1 : found->second;
    }
    void SendToProcesses(klhelper::BCommand& record, std::uint32_t processMask, int osSession,
                         bool noQueue) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        delivered.push_back({record, processMask, osSession, noQueue});
    }
    void SendToMaster(klhelper::BCommand& record, std::uint32_t machineID) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        toMaster.emplace_back(record, machineID);
    }
    klhelper::ByteArrayTuple GetBuddySessionKey() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return buddyKey;
    }
    std::wstring GetLogFilePath() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return logPath;
    }
    void ReceiveSecureNetworkCommand(const klhelper::BCommand& record, std::uint32_t secondID,
                                     std::uint32_t senderID,
                                     const std::shared_ptr<klhelper::CRCmdAck>&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        secure.push_back({record, secondID, senderID});
    }
    void StartPassiveRoutedSession(const klhelper::ByteArrayTuple& request, std::uint32_t ownID,
                                   std::uint32_t partnerID,
                                   const klnetwork::PartnerAccessRecord& access,
                                   const klhelper::ByteArrayTuple& sessionControlBlock,
                                   const klhelper::ByteArrayTuple& informationBlock,
                                   std::optional<std::uint32_t> sessionControlValue,
                                   std::uint32_t sessionNumber) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        started.push_back({Bytes(request), ownID, partnerID, access, Bytes(sessionControlBlock),
                           Bytes(informationBlock), sessionControlValue, sessionNumber});
    }

    template <typename T>
    std::vector<T> Copy(const std::vector<T>& list)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }

    static std::vector<std::uint8_t> Bytes(const klhelper::ByteArrayTuple& tuple)
    {
        return tuple.Empty()
                   ? std::vector<std::uint8_t>()
                   : std::vector<std::uint8_t>(tuple.Data(), tuple.Data() + tuple.Length());
    }

    std::mutex mutex;
    std::map<std::uint32_t, int> osSessions{{kChannelOwnID, kChannelOwnOSSession}};
    klhelper::ByteArrayTuple buddyKey;
    std::wstring logPath;
    std::vector<Started> started;
    std::vector<Delivered> delivered;
    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> toMaster;
    std::vector<SecureRecord> secure;
};

// The keep-alive client's orders, recorded.
class RecordingChannelOwner : public klnetwork::IKeepAliveChannelOwner
{
public:
    struct Reconnect
    {
        std::uint32_t waitMilliseconds = 0;
        bool force = false;
    };
    void WaitAndReconnect(std::uint32_t waitMilliseconds, bool force) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reconnects.push_back({waitMilliseconds, force});
    }
    void StartKeepAliveSession() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++starts;
    }
    void StopKeepAliveSession() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++stops;
    }
    std::vector<Reconnect> Reconnects()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reconnects;
    }

    std::mutex mutex;
    std::vector<Reconnect> reconnects;
    int starts = 0;
    int stops = 0;
};

// A loopback keep-alive client whose sessions get the channel's handler.
class ChannelKeepAliveClient : public LoopbackKeepAliveClient
{
public:
    ChannelKeepAliveClient(std::uint16_t port,
                           std::shared_ptr<klnetwork::KeepAliveChannelNeighbours> neighbours)
        : LoopbackKeepAliveClient(port), m_neighbours(std::move(neighbours))
    {
    }

    // The handler of the current session (null before the first).
    klnetwork::CProcessCommandHandlerKeepAliveClient* GetChannelHandler()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handler;
    }
    std::shared_ptr<klasiolib::RemoteSession> GetChannelSession()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_session.lock();
    }

protected:
    std::shared_ptr<klasiolib::RemoteSession> CreateKeepAliveRemoteSession(
        const std::string& host, std::uint16_t port, Handlers handlers) override
    {
        auto session = klasiolib::CProcessCommandHandlerKeepAlive::ConnectKeepAliveSession(
            host, port,
            [this, handlers](klasiolib::RemoteSession& remote)
            {
                auto handler = std::make_unique<klnetwork::CProcessCommandHandlerKeepAliveClient>(
                    remote, handlers.connectSuccess, handlers.connectEnded, handlers.connectFailure,
                    handlers.reconnect, handlers.channelInitialized, m_neighbours);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_handler = handler.get();
                return handler;
            });
        std::lock_guard<std::mutex> lock(m_mutex);
        m_session = session;
        return session;
    }

private:
    const std::shared_ptr<klnetwork::KeepAliveChannelNeighbours> m_neighbours;
    std::mutex m_mutex;
    klnetwork::CProcessCommandHandlerKeepAliveClient* m_handler = nullptr;
    std::weak_ptr<klasiolib::RemoteSession> m_session;
};

// The machine with its channel up; the keep-alive client's orders go to
// `owner`. Going away stops the client first.
struct KeepAliveChannelLink
{
    // The recording neighbours unless a test brings its own.
    explicit KeepAliveChannelLink(std::shared_ptr<RecordingChannelNeighbours> own = nullptr)
    {
        if (own)
        {
            neighbours = std::move(own);
        }
        SetClientID(environment, kChannelOwnID);
        client = std::make_shared<ChannelKeepAliveClient>(server.GetPort(), neighbours);
        network = std::make_unique<ClientNetworkFixture>(client);
        klnetwork::SetKeepAliveChannelOwner(owner);
        client->Start();
        up = WaitForTransport(
            [&] { return client->GetState() == klasiolib::KeepAliveSessionOutgoing::StateUp; });
    }
    ~KeepAliveChannelLink()
    {
        klnetwork::SetKeepAliveChannelOwner(nullptr);
        client->Stop();
        WaitForTransport(
            [&]
            { return client->GetState() == klasiolib::KeepAliveSessionOutgoing::StateStopped; });
        network.reset();
    }

    // The records that reached the interface processes (mask 2).
    std::vector<klhelper::BCommand> ToInterface()
    {
        std::vector<klhelper::BCommand> records;
        for (const auto& delivered : neighbours->Copy(neighbours->delivered))
        {
            if (delivered.processMask == 2)
            {
                records.push_back(delivered.record);
            }
        }
        return records;
    }

    TransportEnvironment environment;
    KeepAliveServerFixture server;
    std::shared_ptr<RecordingChannelNeighbours> neighbours =
        std::make_shared<RecordingChannelNeighbours>();
    std::shared_ptr<RecordingChannelOwner> owner = std::make_shared<RecordingChannelOwner>();
    std::shared_ptr<ChannelKeepAliveClient> client;
    std::unique_ptr<ClientNetworkFixture> network;
    bool up = false;
};

}  // namespace kltest

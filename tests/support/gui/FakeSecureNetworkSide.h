#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"
#include "session/securenetwork/SecureNetwork.h"
#include "session/securenetwork/SecureNetworkIpcEndpoint.h"

namespace kltest
{

// The network side of the interface's secure-channel relay, as the IPC link
// reaches it: it keeps the receivers the interface registers (type 78) and
// drops those it unregisters (79), delivers a command of a server to the
// receivers of its class as the link would (type 80, each with a data ID of
// its own), and records the replies that the interface's acknowledgements
// send back (type 81). The interface's relay (`Network()`) talks only to
// this side. Any thread.
class FakeSecureNetworkSide : public klshared::ISecureNetworkIpcEndpoint,
                              public std::enable_shared_from_this<FakeSecureNetworkSide>
{
public:
    struct Reply
    {
        std::uint32_t dataID = 0;
        std::uint32_t result = 0;
        klhelper::BCommand command;  // the reply bytes read as a command
        klhelper::ByteArrayTuple bytes;
    };

    static std::shared_ptr<FakeSecureNetworkSide> Create()
    {
        const auto side = std::shared_ptr<FakeSecureNetworkSide>(new FakeSecureNetworkSide());
        side->m_network = std::make_shared<klshared::SecureNetwork>(side);
        return side;
    }

    const std::shared_ptr<klshared::SecureNetwork>& Network() const { return m_network; }

    std::uint32_t SendCommand(const klhelper::BCommand& command, std::uint32_t) override
    {
        namespace relay = klnetwork::SecureNetworkRelay;
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (command.GetCommandType())
        {
            case relay::kRegister:
                m_receivers[Uuid(command)] = static_cast<int>(
                    command.GetParamUInt(relay::registration::kParamCommandClass).second);
                break;
            case relay::kUnregister:
                m_receivers.erase(Uuid(command));
                break;
            case relay::kDataReply:
            {
                Reply reply;
                reply.dataID = command.GetParamUInt(relay::datareply::kParamDataId).second;
                reply.result = command.GetParamUInt(relay::datareply::kParamResult).second;
                reply.bytes = command.GetParam(relay::datareply::kParamReply);
                reply.command = klhelper::BCommand::FromBuffer(reply.bytes);
                m_replies.push_back(reply);
                break;
            }
            default:
                break;
        }
        return ++m_lastCommandID;
    }

    // Delivers `command` from `sender` to every receiver of its class (254);
    // answers the data ID it went under.
    std::uint32_t Deliver(const klhelper::BCommand& command, std::uint32_t sender = 0)
    {
        namespace relay = klnetwork::SecureNetworkRelay;
        const int commandClass =
            command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
        std::vector<Guid> receivers;
        std::uint32_t dataID = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dataID = ++m_lastDataID;
            for (const auto& [uuid, registered] : m_receivers)
            {
                if (registered == commandClass)
                {
                    receivers.push_back(uuid);
                }
            }
        }
        klencrypt::SecureNetworkData data;
        data.sender = sender;
        data.payload = command;
        data.serialNumber = dataID;
        for (const Guid& uuid : receivers)
        {
            klhelper::BCommand delivery(relay::kData, relay::kCommandClass, nullptr);
            delivery.AddParamGUID(relay::data::kParamReceiver, uuid.data());
            delivery.AddParam(relay::data::kParamRecord,
                              relay::BuildDataRecord(data, dataID).Serialize());
            m_network->HandleBCmdCallback(delivery);
        }
        return dataID;
    }

    std::size_t ReceiverCount(int commandClass) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t count = 0;
        for (const auto& entry : m_receivers)
        {
            count += entry.second == commandClass ? 1 : 0;
        }
        return count;
    }

    std::vector<Reply> Replies() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_replies;
    }

private:
    using Guid = klhelper::BCommand::Guid;

    FakeSecureNetworkSide() = default;

    static Guid Uuid(const klhelper::BCommand& command)
    {
        Guid uuid{};
        const auto read =
            command.GetParamGUID(klnetwork::SecureNetworkRelay::registration::kParamReceiver);
        if (read.first != 0)
        {
            uuid = read.second;
        }
        return uuid;
    }

    std::shared_ptr<klshared::SecureNetwork> m_network;
    mutable std::mutex m_mutex;
    std::map<Guid, int> m_receivers;
    std::vector<Reply> m_replies;
    std::uint32_t m_lastCommandID = 0;
    std::uint32_t m_lastDataID = 0;
};

}  // namespace kltest

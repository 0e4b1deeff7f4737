#include "network/securenetwork/relay/SecureNetworkIPCAdapter.h"

#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"
#include "transport/router/CRCmdAck.h"

namespace klnetwork
{

namespace relay = SecureNetworkRelay;

SecureNetworkIPCAdapter::SecureNetworkIPCAdapter(std::shared_ptr<SecureNetworkContext> context)
    : m_context(context ? std::move(context) : SecureNetworkContext::Default()),
      m_network(std::make_shared<SecureNetwork>(m_context))
{
}

SecureNetworkIPCAdapter::~SecureNetworkIPCAdapter() = default;

bool SecureNetworkIPCAdapter::HandleCommand(const klhelper::BCommand& command,
                                            const SecureNetworkRelayClient& client)
{
    switch (command.GetCommandType())
    {
        case relay::kSend:
            HandleSendCommand(command, client);
            return true;
        case relay::kRegister:
            HandleRegisterReceiver(command, client);
            return true;
        case relay::kUnregister:
            HandleUnregisterReceiver(command);
            return true;
        case relay::kDataReply:
            HandleDataReply(command);
            return true;
        default:
            return false;
    }
}

void SecureNetworkIPCAdapter::HandleSendCommand(const klhelper::BCommand& command,
                                                const SecureNetworkRelayClient& client)
{
    const std::uint32_t requestID = command.GetParamUInt(relay::send::kParamRequestId).second;
    const std::uint32_t destination = command.GetParamUInt(relay::send::kParamDestination).second;
    klhelper::BCommand toSend =
        klhelper::BCommand::FromBuffer(command.GetParam(relay::send::kParamCommand));
    klhelper::AddParamUInt32(toSend, klhelper::BCommand::kParamCommandId, requestID);

    std::weak_ptr<SecureNetworkIPCAdapter> weak = shared_from_this();
    auto sender = std::make_shared<SecureNetworkSender>(client.quorlixID, m_context);
    sender->SendSecureCommand(destination, toSend,
                              [weak, requestID, client](const boost::system::error_code& error,
                                                        const klhelper::BCommand& answer)
                              {
                                  if (const auto self = weak.lock())
                                  {
                                      self->SendAcknowledge(requestID, error, answer, client);
                                  }
                              });
}

void SecureNetworkIPCAdapter::SendAcknowledge(std::uint32_t requestID,
                                              const boost::system::error_code& error,
                                              const klhelper::BCommand& answer,
                                              const SecureNetworkRelayClient& client)
{
    const auto ipcNetwork = m_context->GetNeighbours().ipcNetwork;
    if (!ipcNetwork)
    {
        return;
    }
    klhelper::BCommand acknowledge(relay::kAcknowledge, relay::kCommandClass, nullptr);
    klhelper::AddParamUInt32(acknowledge, relay::acknowledge::kParamRequestId, requestID);
    klhelper::AddParamUInt32(acknowledge, relay::acknowledge::kParamErrorValue,
                             static_cast<std::uint32_t>(error.value()));
    acknowledge.AddParam(relay::acknowledge::kParamErrorCategory,
                         std::string(error.category().name()));
    acknowledge.AddParam(relay::acknowledge::kParamAnswer, answer.Serialize());
    ipcNetwork->SendToProcesses(acknowledge, client.processType, client.userID);
}

void SecureNetworkIPCAdapter::HandleRegisterReceiver(const klhelper::BCommand& command,
                                                     const SecureNetworkRelayClient& client)
{
    const auto uuid = command.GetParamGUID(relay::registration::kParamReceiver);
    if (uuid.first == 0)
    {
        return;
    }
    const int commandClass =
        static_cast<int>(command.GetParamUInt(relay::registration::kParamCommandClass).second);
    std::weak_ptr<SecureNetworkIPCAdapter> weak = shared_from_this();
    const Uuid key = uuid.second;
    boost::signals2::connection connection = m_network->RegisterCommandReceiver(
        commandClass,
        [weak, key, client](const klencrypt::SecureNetworkData& data)
        {
            if (const auto self = weak.lock())
            {
                self->ForwardData(data, key, client);
            }
        });
    boost::signals2::scoped_connection previous;
    {
        std::lock_guard<std::mutex> lock(m_registrationsMutex);
        boost::signals2::scoped_connection& slot = m_registrations[key];
        previous.swap(slot);
        slot = connection;
    }
    // `previous` disconnects here, outside the mutex.
}

void SecureNetworkIPCAdapter::ForwardData(const klencrypt::SecureNetworkData& data,
                                          const Uuid& uuid, const SecureNetworkRelayClient& client)
{
    if (data.receiver != client.CurrentQuorlixID())
    {
        return;  // not for this client; its acknowledgement is left alone
    }
    std::uint32_t dataID = 0;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        dataID = ++m_dataIDCounter;
        m_pendingAcks[dataID] = data.acknowledgement;
    }
    klhelper::BCommand forward(relay::kData, relay::kCommandClass, nullptr);
    forward.AddParamGUID(relay::data::kParamReceiver, uuid.data());
    forward.AddParam(relay::data::kParamRecord, relay::BuildDataRecord(data, dataID).Serialize());
    if (const auto ipcNetwork = m_context->GetNeighbours().ipcNetwork)
    {
        ipcNetwork->SendToProcesses(forward, client.processType, client.userID);
    }
}

void SecureNetworkIPCAdapter::HandleUnregisterReceiver(const klhelper::BCommand& command)
{
    const auto uuid = command.GetParamGUID(relay::registration::kParamReceiver);
    boost::signals2::scoped_connection removed;
    {
        std::lock_guard<std::mutex> lock(m_registrationsMutex);
        const auto found = m_registrations.find(uuid.second);
        if (uuid.first == 0 || found == m_registrations.end())
        {
            return;
        }
        removed.swap(found->second);
        m_registrations.erase(found);
    }
}

void SecureNetworkIPCAdapter::HandleDataReply(const klhelper::BCommand& command)
{
    const std::uint32_t dataID = command.GetParamUInt(relay::datareply::kParamDataId).second;
    const std::uint32_t result = command.GetParamUInt(relay::datareply::kParamResult).second;
    std::shared_ptr<klhelper::CRCmdAck> ack;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        const auto found = m_pendingAcks.find(dataID);
        if (found == m_pendingAcks.end())
        {
            return;
        }
        ack = std::move(found->second);
        m_pendingAcks.erase(found);
    }
    if (ack)
    {
        ack->Complete(command.GetParam(relay::datareply::kParamReply), result);
    }
}

std::size_t SecureNetworkIPCAdapter::GetPendingAckCount() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_pendingAcks.size();
}

std::size_t SecureNetworkIPCAdapter::GetRegistrationCount() const
{
    std::lock_guard<std::mutex> lock(m_registrationsMutex);
    return m_registrations.size();
}

}  // namespace klnetwork

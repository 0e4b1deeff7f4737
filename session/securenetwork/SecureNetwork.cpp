#include "session/securenetwork/SecureNetwork.h"

#include <boost/signals2/signal.hpp>

#include "core/errors/RCommandErrorCategory.h"
#include "core/identity/Guid.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/errors/ErrorCodeFromCategoryName.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"
#include "platform/process/SharedSlot.h"
#include "session/securenetwork/SecureNetworkIpcEndpoint.h"
#include "transport/router/CRCmdAck.h"

namespace klshared
{

namespace relay = klnetwork::SecureNetworkRelay;

class SecureNetwork::ReceiverSignal
    : public boost::signals2::signal<void(const klencrypt::SecureNetworkData&)>
{
};

namespace
{
std::mutex g_instanceMutex;
std::weak_ptr<SecureNetwork> g_instance;

void SendToNetworkSide(const std::shared_ptr<ISecureNetworkIpcEndpoint>& endpoint,
                       const klhelper::BCommand& command)
{
    if (endpoint)
    {
        endpoint->SendCommand(command, relay::kNetworkSideProcessType);
    }
}
}  // namespace

SecureNetworkCallbackHandle::SecureNetworkCallbackHandle(Uuid uuid,
                                                         boost::signals2::connection connection)
    : m_uuid(uuid), m_connection(std::move(connection))
{
}

SecureNetworkCallbackHandle::~SecureNetworkCallbackHandle()
{
    m_connection.disconnect();
    if (const auto endpoint = GetSecureNetworkIpcEndpoint())
    {
        klhelper::BCommand unregister(relay::kUnregister, relay::kCommandClass, nullptr);
        unregister.AddParamGUID(relay::registration::kParamReceiver, m_uuid.data());
        endpoint->SendCommand(unregister, relay::kNetworkSideProcessType);
    }
}

SecureNetwork::SecureNetwork(std::shared_ptr<ISecureNetworkIpcEndpoint> endpoint)
    : m_endpoint(endpoint), m_useProcessEndpoint(!endpoint)
{
}

SecureNetwork::~SecureNetwork()
{
    CancelPendingRequests();
}

std::shared_ptr<SecureNetwork> SecureNetwork::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    std::shared_ptr<SecureNetwork> instance = g_instance.lock();
    if (!instance)
    {
        instance = std::make_shared<SecureNetwork>();
        g_instance = instance;
    }
    return instance;
}

std::shared_ptr<ISecureNetworkIpcEndpoint> SecureNetwork::Endpoint() const
{
    return m_useProcessEndpoint ? GetSecureNetworkIpcEndpoint() : m_endpoint.lock();
}

void SecureNetwork::SendSecureCommand(std::uint32_t destination, const klhelper::BCommand& command,
                                      Completion completion)
{
    const std::shared_ptr<ISecureNetworkIpcEndpoint> endpoint = Endpoint();
    if (!endpoint)
    {
        if (completion)
        {
            completion(klrcmd::make_error_code(klrcmd::Cancel), klhelper::BCommand());
        }
        return;
    }
    std::uint32_t requestID = 0;
    {
        std::lock_guard<std::mutex> lock(m_requestsMutex);
        requestID = m_nextRequestID++;
        m_pendingRequests[requestID] = std::move(completion);
    }
    klhelper::BCommand send(relay::kSend, relay::kCommandClass, nullptr);
    send.AddParam(relay::send::kParamCommand, command.Serialize());
    klhelper::AddParamUInt32(send, relay::send::kParamDestination, destination);
    klhelper::AddParamUInt32(send, relay::send::kParamRequestId, requestID);
    endpoint->SendCommand(send, relay::kNetworkSideProcessType);
}

void SecureNetwork::SendSecurePayload(std::uint32_t /*destination*/,
                                      klhelper::SecureNetworkCommands::PayloadType /*payloadType*/,
                                      const klhelper::ByteArrayTuple& /*payload*/,
                                      Completion completion)
{
    klhelper::Log(L"SecureNetwork::SendSecurePayload: payloads are not relayed to the network side",
                  klhelper::LogLevelWarning);
    if (completion)
    {
        completion(
            klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidParameters),
            klhelper::BCommand());
    }
}

boost::signals2::connection SecureNetwork::RegisterCommandReceiver(int /*commandClass*/,
                                                                   DataReceiver /*receiver*/)
{
    klhelper::Log(
        L"SecureNetwork::RegisterCommandReceiver: not relayed, use "
        L"RegisterCommandCallback",
        klhelper::LogLevelWarning);
    return boost::signals2::connection();
}

std::shared_ptr<SecureNetworkCallbackHandle> SecureNetwork::RegisterCommandCallback(
    int commandClass, CommandCallback callback)
{
    const std::shared_ptr<ISecureNetworkIpcEndpoint> endpoint = Endpoint();
    if (!endpoint || !callback)
    {
        return nullptr;
    }
    const klhelper::Guid guid = klhelper::CreateGuid();
    Uuid uuid;
    std::copy(std::begin(guid.bytes), std::end(guid.bytes), uuid.begin());
    klhelper::BCommand registration(relay::kRegister, relay::kCommandClass, nullptr);
    registration.AddParamGUID(relay::registration::kParamReceiver, uuid.data());
    klhelper::AddParamUInt32(registration, relay::registration::kParamCommandClass,
                             static_cast<std::uint32_t>(commandClass));
    if (endpoint->SendCommand(registration, relay::kNetworkSideProcessType) == 0)
    {
        return nullptr;
    }
    boost::signals2::connection connection;
    {
        std::lock_guard<std::mutex> lock(m_receiversMutex);
        std::shared_ptr<ReceiverSignal>& signal = m_receivers[uuid];
        if (!signal)
        {
            signal = std::make_shared<ReceiverSignal>();
        }
        connection = signal->connect(callback);
    }
    return std::make_shared<SecureNetworkCallbackHandle>(uuid, connection);
}

void SecureNetwork::HandleAcknowledge(const klhelper::BCommand& command)
{
    const std::uint32_t requestID =
        command.GetParamUInt(relay::acknowledge::kParamRequestId).second;
    const klhelper::BCommand answer =
        klhelper::BCommand::FromBuffer(command.GetParam(relay::acknowledge::kParamAnswer));
    boost::system::error_code error;
    try
    {
        error = klclientbase::ErrorCodeFromCategoryName(
            command.GetParamStringA(relay::acknowledge::kParamErrorCategory).second,
            static_cast<int>(command.GetParamUInt(relay::acknowledge::kParamErrorValue).second));
    }
    catch (const klhelper::CException& failure)
    {
        klhelper::LogException(L"SecureNetwork::HandleAcknowledge", failure);
        // An answer whose error this process cannot read is no success.
        error = klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidResponse);
    }
    CompleteRequest(answer, error, requestID);
}

void SecureNetwork::CompleteRequest(const klhelper::BCommand& answer,
                                    const boost::system::error_code& error, std::uint32_t requestID)
{
    Completion completion;
    {
        std::lock_guard<std::mutex> lock(m_requestsMutex);
        const auto found = m_pendingRequests.find(requestID);
        if (found == m_pendingRequests.end())
        {
            return;
        }
        completion = std::move(found->second);
        m_pendingRequests.erase(found);
    }
    if (completion)
    {
        completion(error, answer);
    }
}

void SecureNetwork::HandleBCmdCallback(const klhelper::BCommand& command)
{
    const auto uuid = command.GetParamGUID(relay::data::kParamReceiver);
    klencrypt::SecureNetworkData data;
    std::uint32_t dataID = 0;
    if (uuid.first == 0 || !relay::ReadDataRecord(klhelper::BCommand::FromBuffer(
                                                      command.GetParam(relay::data::kParamRecord)),
                                                  data, dataID))
    {
        return;
    }
    std::weak_ptr<ISecureNetworkIpcEndpoint> weakEndpoint = Endpoint();
    data.acknowledgement = klhelper::CRCmdAck::Create(
        [weakEndpoint, dataID](klhelper::CRCmdAck::TContent& content)
        {
            klhelper::BCommand reply(relay::kDataReply, relay::kCommandClass, nullptr);
            klhelper::AddParamUInt32(reply, relay::datareply::kParamDataId, dataID);
            klhelper::AddParamUInt32(reply, relay::datareply::kParamResult, content.ackResult);
            reply.AddParam(relay::datareply::kParamReply, content.payload);
            SendToNetworkSide(weakEndpoint.lock(), reply);
        });
    std::shared_ptr<ReceiverSignal> signal;
    {
        std::lock_guard<std::mutex> lock(m_receiversMutex);
        const auto found = m_receivers.find(uuid.second);
        if (found != m_receivers.end())
        {
            signal = found->second;
        }
    }
    if (signal)
    {
        (*signal)(data);
    }
}

void SecureNetwork::OnLinkDropped()
{
    CancelPendingRequests();
}

void SecureNetwork::Shutdown()
{
    CancelPendingRequests();
}

void SecureNetwork::CancelPendingRequests()
{
    std::map<std::uint32_t, Completion> pending;
    {
        std::lock_guard<std::mutex> lock(m_requestsMutex);
        pending.swap(m_pendingRequests);
    }
    for (auto& entry : pending)
    {
        if (entry.second)
        {
            entry.second(klrcmd::make_error_code(klrcmd::Cancel), klhelper::BCommand());
        }
    }
}

std::size_t SecureNetwork::GetPendingRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_requestsMutex);
    return m_pendingRequests.size();
}

}  // namespace klshared

// Secure packets of a connected secure connection: sending, receiving with
// the sender and serial checks, the encrypted reply and its check.
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommandValues.h"
#include "crypto/ciphers/Cipher.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectData.h"

namespace klencrypt
{

namespace cmd = klhelper::SecureNetworkCommands;
namespace securepacket = cmd::securepacket;
namespace securepacketinner = cmd::securepacketinner;
using klhelper::BCommand;
using klhelper::ByteArrayTuple;

bool SecureNetworkConnection::SendPacket(std::uint32_t destination, cmd::PayloadType payloadType,
                                         const ByteArrayTuple& payload, const NetworkPtr& network,
                                         Completion completion)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != STATE_CONNECTED || !IsReachable(destination))
        {
            return false;
        }
        const std::uint32_t serial = m_sendSerial++;
        BCommand packet =
            BuildSecurePacket(destination, network->GetSenderID(), serial, payloadType, payload);
        m_sendQueue.push_back(
            QueuedSend{network, std::move(packet), std::move(completion), false, true, serial});
    }
    FlushSendQueue();
    return true;
}

BCommand SecureNetworkConnection::BuildInnerPacket(std::uint32_t destination, std::uint32_t sender,
                                                   std::uint32_t serial,
                                                   cmd::PayloadType payloadType,
                                                   const ByteArrayTuple& payload)
{
    // Parameters in ascending number, the class last, so that each one is
    // appended (the wire form orders them by number anyway).
    BCommand inner(cmd::SecurePacketInner);
    klhelper::AddParamUInt32(inner, securepacketinner::kParamSender, sender);
    klhelper::AddParamUInt32(inner, securepacketinner::kParamDestination, destination);
    klhelper::AddParamUInt32(inner, securepacketinner::kParamSerial, serial);
    klhelper::AddParamUInt32(inner, securepacketinner::kParamPayloadType, payloadType);
    if (payloadType != cmd::PayloadEmpty)
    {
        inner.AddParam(securepacketinner::kParamPayload, payload);
    }
    klhelper::AddParamUInt8(inner, BCommand::kParamCommandClass, cmd::kCommandClass);
    return inner;
}

BCommand SecureNetworkConnection::BuildOuterPacket(std::uint32_t sender) const
{
    BCommand outer(cmd::SecurePacket);
    klhelper::AddParamUInt32(outer, securepacket::kParamSender, sender);
    klhelper::AddParamUInt32(outer, securepacket::kParamConnection, m_remoteConnection);
    klhelper::AddParamUInt8(outer, BCommand::kParamCommandClass, cmd::kCommandClass);
    return outer;
}

BCommand SecureNetworkConnection::BuildSecurePacket(std::uint32_t destination, std::uint32_t sender,
                                                    std::uint32_t serial,
                                                    cmd::PayloadType payloadType,
                                                    const ByteArrayTuple& payload) const
{
    BCommand outer = BuildOuterPacket(sender);
    outer.AddParam(
        securepacket::kParamInner,
        SymetricEncrypt(BuildInnerPacket(destination, sender, serial, payloadType, payload)));
    return outer;
}

ByteArrayTuple SecureNetworkConnection::SerializeSecurePacket(std::uint32_t destination,
                                                              std::uint32_t sender,
                                                              std::uint32_t serial,
                                                              cmd::PayloadType payloadType,
                                                              const ByteArrayTuple& payload) const
{
    const BCommand inner = BuildInnerPacket(destination, sender, serial, payloadType, payload);
    BCommand outer = BuildOuterPacket(sender);
    const std::uint64_t length = inner.GetSerializedSize64();
    const std::uint32_t sealedLength = SealedLength(length);
    if (sealedLength == 0)
    {
        outer.AddParam(securepacket::kParamInner, SymetricEncrypt(inner));
        return outer.Serialize();
    }
    // The inner packet is written and sealed in its place in the outer
    // packet's wire form: no buffer of its own and no copy.
    std::uint8_t* room = nullptr;
    ByteArrayTuple wire = outer.SerializeWithRoom(securepacket::kParamInner, sealedLength, room);
    SealInPlace(inner, static_cast<std::uint32_t>(length), room);
    return wire;
}

void SecureNetworkConnection::HandleSecurePacket(const BCommand& packet, const NetworkPtr& network,
                                                 const AckPtr& ack)
{
    SecureNetworkData data;
    try
    {
        data = HandleSecurePacketInternal(
            packet, network, [this](std::uint32_t serial) { return SerialCheck(serial); });
    }
    catch (const SecureNetworkException& error)
    {
        klhelper::LogException(klhelper::LogFormat(L"SecureNetworkConnection::HandleSecurePacket: "
                                                   L"Invalid packet: %1%") %
                                   ToString(),
                               error);
        Fail(packet, network);
        return;
    }
    if (ack)
    {
        auto self = shared_from_this();
        const std::uint32_t sender = data.sender;
        const std::uint32_t destination = data.receiver;
        const std::uint32_t serial = data.serialNumber;
        data.acknowledgement = ack->CreateChild(
            [self, sender, destination, serial](klhelper::CRCmdAck::TContent& content)
            { self->EncryptResponse(sender, destination, serial, content); });
    }
    if (handshake::IsCommand(data.payload, cmd::AcknowledgeOnly))
    {
        if (ack)
        {
            ack->Complete(ByteArrayTuple(), 1);
        }
        return;
    }
    network->DispatchReceivedData(data);
}

SecureNetworkData SecureNetworkConnection::HandleSecurePacketInternal(
    const BCommand& packet, const NetworkPtr& network, const SerialCheckFunction& serialCheck)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != STATE_CONNECTED || !m_cipherFactory || !m_sessionCipher)
    {
        throw SecureNetworkException("SecureNetworkConnection:: Not Connected!");
    }
    BCommand inner;
    try
    {
        // The plaintext is this packet's own: the commands share it.
        inner.DeserializeShared(
            m_sessionCipher->Decrypt(packet.GetParam(securepacket::kParamInner)));
    }
    catch (const CryptoException& error)
    {
        throw SecureNetworkException(
            std::string("SecureNetworkConnection::HandleSecurePacketInternal Could not Decrypt "
                        "payload!") +
            error.what());
    }
    catch (const klhelper::CException& error)
    {
        throw SecureNetworkException(
            std::string("SecureNetworkConnection::HandleSecurePacketInternal Could not Decrypt "
                        "payload: ") +
            error.what());
    }
    const std::uint32_t sender = inner.GetParamUInt(securepacketinner::kParamSender).second;
    if (!IsReachable(sender))
    {
        throw SecureNetworkException(
            "SecureNetworkConnection::HandleSecurePacketInternal : invalidSender");
    }
    const std::uint32_t destination =
        inner.GetParamUInt(securepacketinner::kParamDestination).second;
    const std::uint32_t serial = inner.GetParamUInt(securepacketinner::kParamSerial).second;
    if (!serialCheck(serial))
    {
        throw SecureNetworkException(
            "SecureNetworkConnection::HandleSecurePacketInternal : invalid serialnumber");
    }
    SecureNetworkData data;
    switch (inner.GetParamUInt(securepacketinner::kParamPayloadType).second)
    {
        case cmd::PayloadBCommand:
        {
            data.sender = sender;
            data.receiver = destination;
            data.serialNumber = serial;
            data.endpoint = network;
            const ByteArrayTuple payload = inner.GetParam(securepacketinner::kParamPayload);
            if (!payload.Empty())
            {
                try
                {
                    data.payload.DeserializeShared(payload);
                }
                catch (const klhelper::CException& error)
                {
                    throw SecureNetworkException(
                        std::string("SecureNetworkConnection::HandleSecurePacketInternal : "
                                    "Deserialization of payload failed") +
                        error.what());
                }
            }
            return data;
        }
        case cmd::PayloadEmpty:
            return data;
        default:
            throw SecureNetworkException(
                "SecureNetworkConnection::HandleSecurePacketInternal : non BCommand Payload");
    }
}

bool SecureNetworkConnection::SerialCheck(std::uint32_t serial)
{
    const std::uint32_t last = m_received.GetLastAccepted();
    if (m_received.Accept(serial))
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L" %1% received command with serialnumber older than "
                                      L"acceptable gap of %4%: sNo: %2% lNo: %3%") %
                      Describe() % serial % last % SerialWindow::kWindow,
                  klhelper::LogLevelWarning);
    return false;
}

bool SecureNetworkConnection::SerialCheckResponse(std::uint32_t expected, std::uint32_t received)
{
    if (expected == received)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::SerialCheckResponse: received "
                                      L"response with invalid serial: sNo: %1% expected: %2%") %
                      received % expected,
                  klhelper::LogLevelWarning);
    return false;
}

void SecureNetworkConnection::Handle_SecureResponse(const boost::system::error_code& error,
                                                    const BCommand& reply,
                                                    const NetworkPtr& network, std::uint32_t serial,
                                                    const Completion& completion)
{
    if (!completion)
    {
        return;
    }
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::Handle_SecureResponse(): %1% "
                                          L"errorcode %2% (%3%)") %
                          ToString() % error.category().name() % error.value(),
                      klhelper::LogLevelInfo);
        completion(error, reply);
        return;
    }
    if (handshake::IsCommand(reply, cmd::SecurePacket))
    {
        try
        {
            const SecureNetworkData data = HandleSecurePacketInternal(
                reply, network,
                [serial](std::uint32_t received) { return SerialCheckResponse(serial, received); });
            completion(boost::system::error_code(), data.payload);
        }
        catch (const SecureNetworkException& failure)
        {
            klhelper::LogException(klhelper::LogFormat(L"SecureNetworkConnection::"
                                                       L"Handle_SecureResponse: Coult not handle "
                                                       L"Response: %1%") %
                                       ToString(),
                                   failure);
            completion(MakeSecureNetworkError(SecureNetworkError::InvalidResponse), BCommand());
        }
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::Handle_SecureResponse invalid "
                                      L"response: %1% cmd: %2%") %
                      ToString() % reply.ToString(),
                  klhelper::LogLevelError);
    completion(MakeSecureNetworkError(SecureNetworkError::InvalidResponse), BCommand());
}

void SecureNetworkConnection::EncryptResponse(std::uint32_t sender, std::uint32_t destination,
                                              std::uint32_t serial,
                                              klhelper::CRCmdAck::TContent& content)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == STATE_CONNECTED)
    {
        const cmd::PayloadType type =
            content.payload.Empty() ? cmd::PayloadEmpty : cmd::PayloadBCommand;
        content.payload = SerializeSecurePacket(sender, destination, serial, type, content.payload);
    }
    else if (content.ackResult == 1)
    {
        content.payload =
            handshake::MakeErrorCommand(SecureNetworkError::ConnectionError).Serialize();
    }
}

}  // namespace klencrypt

// Secure packets of a connected secure connection: sending, receiving with
// the sender and serial checks, the encrypted reply and its check.
#include <cstring>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommandValues.h"
#include "crypto/ciphers/Cipher.h"
#include "crypto/ciphers/UnfilledBuffer.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectData.h"
#include "network/securenetwork/channel/connection/SecurePacketWire.h"

namespace klencrypt
{

namespace cmd = klhelper::SecureNetworkCommands;
namespace securepacket = cmd::securepacket;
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
        // Filled in its place: no temporary record to move and destroy.
        QueuedSend& queued = m_sendQueue.emplace_back();
        queued.network = network;
        queued.command = std::move(packet);
        queued.next = std::move(completion);
        queued.securePacket = true;
        queued.serial = serial;
    }
    FlushSendQueue();
    return true;
}

namespace
{

// The inner command of a packet, written where its plaintext goes.
auto InnerWriter(const securepacketwire::InnerHeader& header, const ByteArrayTuple& payload)
{
    return [&header, &payload](std::uint8_t* out)
    { securepacketwire::WriteInner(out, header, payload.Data(), payload.Length()); };
}

}  // namespace

BCommand SecureNetworkConnection::BuildSecurePacket(std::uint32_t destination, std::uint32_t sender,
                                                    std::uint32_t serial,
                                                    cmd::PayloadType payloadType,
                                                    const ByteArrayTuple& payload) const
{
    const securepacketwire::InnerHeader header{sender, destination, serial, payloadType};
    // Parameters in ascending number, the class last, so that each one is
    // appended (the wire form orders them by number anyway).
    BCommand outer(cmd::SecurePacket);
    klhelper::AddParamUInt32(outer, securepacket::kParamSender, sender);
    klhelper::AddParamUInt32(outer, securepacket::kParamConnection, m_remoteConnection);
    outer.AddParam(securepacket::kParamInner,
                   Seal(securepacketwire::InnerLength(header, payload.Length()),
                        InnerWriter(header, payload)));
    klhelper::AddParamUInt8(outer, BCommand::kParamCommandClass, cmd::kCommandClass);
    return outer;
}

ByteArrayTuple SecureNetworkConnection::SerializeSecurePacket(std::uint32_t destination,
                                                              std::uint32_t sender,
                                                              std::uint32_t serial,
                                                              cmd::PayloadType payloadType,
                                                              const ByteArrayTuple& payload) const
{
    const securepacketwire::InnerHeader header{sender, destination, serial, payloadType};
    const std::uint64_t length = securepacketwire::InnerLength(header, payload.Length());
    const auto writeInner = InnerWriter(header, payload);
    std::uint32_t sealedLength = SealedLength(length);
    // A cipher that does not know its message length beforehand seals the
    // inner command apart; it is copied into the packet then.
    const bool sealedApart = sealedLength == 0;
    ByteArrayTuple sealed;
    if (sealedApart)
    {
        sealed = Seal(length, writeInner);
        sealedLength = sealed.Length();
    }
    // The inner command is written and sealed in its place in the packet:
    // no buffer of its own and no copy.
    ByteArrayTuple wire =
        UnfilledBuffer(MessageLength(securepacketwire::OuterLength(sealedLength)));
    std::uint8_t* room =
        securepacketwire::WriteOuter(wire.Data(), sender, m_remoteConnection, sealedLength);
    if (sealedApart)
    {
        std::memcpy(room, sealed.Data(), sealedLength);
    }
    else
    {
        SealTo(static_cast<std::uint32_t>(length), writeInner, room);
    }
    return wire;
}

void SecureNetworkConnection::HandleSecurePacket(const BCommand& packet, const NetworkPtr& network,
                                                 const AckPtr& ack)
{
    SecureNetworkData data;
    try
    {
        HandleSecurePacketInternal(
            packet, network, [this](std::uint32_t serial) { return SerialCheck(serial); }, data);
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

void SecureNetworkConnection::HandleSecurePacketInternal(const BCommand& packet,
                                                         const NetworkPtr& network,
                                                         const SerialCheckFunction& serialCheck,
                                                         SecureNetworkData& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != STATE_CONNECTED || !m_cipherFactory || !m_sessionCipher)
    {
        throw SecureNetworkException("SecureNetworkConnection:: Not Connected!");
    }
    ByteArrayTuple plaintext;
    try
    {
        plaintext = m_sessionCipher->Decrypt(packet.GetParam(securepacket::kParamInner));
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
    const auto inner = securepacketwire::ReadInner(plaintext.Data(), plaintext.Length());
    if (!inner)
    {
        throw SecureNetworkException(
            "SecureNetworkConnection::HandleSecurePacketInternal Could not Decrypt payload: not "
            "enough data");
    }
    const std::uint32_t sender = inner->header.sender;
    if (!IsReachable(sender))
    {
        throw SecureNetworkException(
            "SecureNetworkConnection::HandleSecurePacketInternal : invalidSender");
    }
    const std::uint32_t destination = inner->header.destination;
    const std::uint32_t serial = inner->header.serial;
    if (!serialCheck(serial))
    {
        throw SecureNetworkException(
            "SecureNetworkConnection::HandleSecurePacketInternal : invalid serialnumber");
    }
    switch (inner->header.payloadType)
    {
        case cmd::PayloadBCommand:
        {
            data.sender = sender;
            data.receiver = destination;
            data.serialNumber = serial;
            data.endpoint = network;
            if (inner->payloadLength != 0)
            {
                // The payload's commands share the packet's plaintext.
                const ByteArrayTuple payload(
                    inner->payloadLength,
                    std::shared_ptr<std::uint8_t>(plaintext.data,
                                                  const_cast<std::uint8_t*>(inner->payload)));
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
            return;
        }
        case cmd::PayloadEmpty:
            return;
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
            SecureNetworkData data;
            HandleSecurePacketInternal(
                reply, network,
                [serial](std::uint32_t received) { return SerialCheckResponse(serial, received); },
                data);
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

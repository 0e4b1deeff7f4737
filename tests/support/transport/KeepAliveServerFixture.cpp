#include "tests/support/transport/KeepAliveServerFixture.h"

#include <zlib.h>

#include <cstring>
#include <map>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CommandTypes.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/legacy/CommandCutting.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "transport/router/RouterCmd.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"
#include "transport/statistics/CAsioStatistics.h"

namespace kltest
{

struct KeepAliveServerFixture::State
{
    mutable std::mutex mutex;
    bool answerIdentify = true;
    PongForm pongForm = PongForm::Buddy;
    ChunkSink chunkSink;
    BuddyRecordSink buddySink;
    BuddyRecordSink buddyTap;
    // The buddy session key of each client, from its last login record.
    std::map<std::uint32_t, klhelper::ByteArrayTuple> buddyKeys;
    std::vector<Received> received;
    std::size_t pings = 0;
};

namespace
{
constexpr std::uint8_t kRouterCommandClass = 7;
constexpr std::uint8_t kPingRouterResponseType = 12;
constexpr std::size_t kBlockBytes = 24;
constexpr std::size_t kRsaBlockBytes = 128;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::uint8_t kLoginRecordType = 4;
constexpr std::uint8_t kParamBuddySessionKey = 43;

using klasiolib::CarrierType;
using PongForm = KeepAliveServerFixture::PongForm;
using AckPtr = klasiolib::IProcessCommandHandler::AckPtr;

class KeepAliveServerHandler : public klasiolib::IProcessCommandHandler
{
public:
    KeepAliveServerHandler(klasiolib::RemoteSession& session,
                           std::shared_ptr<KeepAliveServerFixture::State> state)
        : IProcessCommandHandler(session), m_State(std::move(state))
    {
    }

    const KeepAliveServerFixture::State* GetState() const { return m_State.get(); }

    void ProcessGatewayCommand(klhelper::CCommand& command, CarrierType carrierType,
                               const AckPtr& ack) override
    {
        Record(command);
        IProcessCommandHandler::ProcessGatewayCommand(command, carrierType, ack);
    }

    void ProcessRoutedData(klhelper::CCommand& command, CarrierType /*carrierType*/) override
    {
        Record(command);
    }

    void ReceiveCmdIdentify(klhelper::CCommand& command, CarrierType carrierType,
                            const AckPtr& ack) override
    {
        klasiolib::RemoteSession& session = GetRemoteSession();
        IProcessCommandHandler::ReceiveCmdIdentify(command, carrierType, ack);
        if (session.GetSessionType() == klasiolib::SessionType::SessionType_Unknown)
        {
            session.setSessionType(klasiolib::SessionType::SessionType_KeepAliveConnection);
            // Lowered again when the session goes.
            klasiolib::IncrementGauge(klasiolib::CAsioStatistics::ActiveKeepAlives);
        }
    }

    void ReceiveCmdRequestKeepAlive(klhelper::CCommand& /*command*/, CarrierType carrierType,
                                    const AckPtr& /*ack*/) override
    {
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            if (!m_State->answerIdentify)
            {
                return;
            }
        }
        klasiolib::IdentifyRecord record;
        record.clientID = KeepAliveServerFixture::kServerClientID;
        record.word3 = klasiolib::kIdentifyMajorVersion;
        record.version = klasiolib::kIdentifyVersion;
        record.featureFlags = klasiolib::kIdentifyFeatureFlags;
        GetRemoteSession().SendCmd(klasiolib::MakeIdentifyCommand(record), nullptr, nullptr,
                                   carrierType);
    }

    void ReceivedCmdBuddy(klhelper::CCommand& command, CarrierType carrierType,
                          const AckPtr& /*ack*/) override
    {
        klhelper::BCommand buddy;
        if (!ReadRecord(command, buddy))
        {
            return;
        }
        if (buddy.GetCommandType() != klasiolib::kRouterPingCommandType)
        {
            KeepAliveServerFixture::BuddyRecordSink sink;
            {
                std::lock_guard<std::mutex> lock(m_State->mutex);
                sink = m_State->buddySink;
            }
            if (sink)
            {
                sink(buddy, GetRemoteSession().GetClientID());
            }
            return;
        }
        if (klasiolib::ReadRouterPingKind(buddy) != klasiolib::kRouterPingKindPing)
        {
            return;
        }
        PongForm form = PongForm::None;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            ++m_State->pings;
            form = m_State->pongForm;
        }
        klasiolib::RemoteSession& session = GetRemoteSession();
        const std::uint32_t clientID = session.GetClientID();
        if (form == PongForm::Buddy)
        {
            std::vector<std::uint32_t> hops = klasiolib::ReadRouterPingHops(buddy);
            hops.push_back(KeepAliveServerFixture::kServerClientID);
            const std::uint32_t header[6] = {0, KeepAliveServerFixture::kServerClientID, 0, 0, 0,
                                             0};
            session.SendCmds(
                klasiolib::MakeBuddyPackets(klasiolib::MakeRouterPingCommand(
                                                klasiolib::kRouterPingKindPong, clientID, hops),
                                            header),
                nullptr, nullptr, carrierType);
        }
        else if (form == PongForm::RouterCommand)
        {
            const klhelper::BCommand pong(kPingRouterResponseType, kRouterCommandClass, nullptr);
            session.SendCmds(klhelper::RouterCmd::MakeRouterCommands(
                                 pong, clientID, KeepAliveServerFixture::kServerClientID, nullptr,
                                 std::chrono::seconds(12)),
                             nullptr, nullptr, carrierType);
        }
    }

    void CmdRouterCmd(klhelper::CCommand& command, CarrierType /*carrierType*/,
                      const AckPtr& /*ack*/) override
    {
        KeepAliveServerFixture::ChunkSink sink;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            sink = m_State->chunkSink;
        }
        if (sink)
        {
            sink(command, GetRemoteSession().GetClientID());
        }
    }

private:
    // The record of a plain or encrypted packet; false when it does not
    // decrypt or parse.
    bool ReadRecord(const klhelper::CCommand& packet, klhelper::BCommand& record)
    {
        if (packet.GetCommandType() != klhelper::CMD_BUDDY_ENCRYPTED)
        {
            try
            {
                record = klasiolib::ReadBuddyPacket(packet);
                return true;
            }
            catch (const klhelper::CException&)
            {
                return false;
            }
        }
        if (packet.GetLength() <= kBlockBytes || packet.GetData() == nullptr)
        {
            return false;
        }
        const std::uint8_t* data = packet.GetData() + kBlockBytes;
        const std::size_t length = packet.GetLength() - kBlockBytes;
        const std::uint32_t clientID = GetRemoteSession().GetClientID();
        std::vector<std::uint8_t> plain;
        if (length % kRsaBlockBytes == 0)
        {
            auto decrypted = MasterServerFixture::DecryptForTestMasterKey(data, length);
            if (!decrypted)
            {
                return false;
            }
            plain = std::move(*decrypted);
        }
        else
        {
            klhelper::ByteArrayTuple key;
            {
                std::lock_guard<std::mutex> lock(m_State->mutex);
                const auto found = m_State->buddyKeys.find(clientID);
                if (found != m_State->buddyKeys.end())
                {
                    key = found->second;
                }
            }
            if (length < kChecksumBytes || key.Empty())
            {
                return false;
            }
            plain.assign(data + kChecksumBytes, data + length);
            if (!klhelper::DecryptAESCBC(plain.data(), plain.size(), key) ||
                static_cast<std::uint32_t>(crc32(
                    0L, plain.data(), static_cast<uInt>(plain.size()))) != klhelper::ReadLE32(data))
            {
                return false;
            }
        }
        try
        {
            record.Deserialize(plain.data(), static_cast<std::int32_t>(plain.size()));
        }
        catch (const std::exception&)
        {
            return false;
        }
        const klhelper::ByteArrayTuple sessionKey = record.GetParam(kParamBuddySessionKey);
        if (record.GetCommandType() == kLoginRecordType && sessionKey.Length() >= 16)
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->buddyKeys[clientID] = klhelper::ByteArrayTuple::Copy(sessionKey.Data(), 16);
        }
        return true;
    }

    void Record(const klhelper::CCommand& command)
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->received.push_back({GetRemoteSession().GetClientID(), command});
    }

    const std::shared_ptr<KeepAliveServerFixture::State> m_State;
};
}  // namespace

KeepAliveServerFixture::KeepAliveServerFixture(std::uint16_t port, const std::string& host,
                                               FixtureServer::Listening listening)
    : m_State(std::make_shared<State>()),
      m_Server(
          [state = m_State](klasiolib::RemoteSession& session)
          {
              return std::unique_ptr<klasiolib::IProcessCommandHandler>(
                  new KeepAliveServerHandler(session, state));
          },
          [state = m_State.get()](klasiolib::IProcessCommandHandler& handler)
          {
              const auto* ours = dynamic_cast<KeepAliveServerHandler*>(&handler);
              return ours != nullptr && ours->GetState() == state;
          },
          port, host, listening)
{
}

KeepAliveServerFixture::~KeepAliveServerFixture() = default;

void KeepAliveServerFixture::SetAnswerIdentify(bool answer)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->answerIdentify = answer;
}

void KeepAliveServerFixture::SetBuddyRecordSink(BuddyRecordSink sink)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->buddySink = std::move(sink);
}

void KeepAliveServerFixture::DeliverBuddyRecord(const klhelper::BCommand& record,
                                                std::uint32_t clientID)
{
    BuddyRecordSink sink;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        sink = m_State->buddySink;
    }
    if (sink)
    {
        sink(record, clientID);
    }
}

void KeepAliveServerFixture::SetBuddyRecordTap(BuddyRecordSink tap)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->buddyTap = std::move(tap);
}

void KeepAliveServerFixture::SetPongForm(PongForm form)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->pongForm = form;
}

void KeepAliveServerFixture::SetChunkSink(ChunkSink sink)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->chunkSink = std::move(sink);
}

bool KeepAliveServerFixture::SendToClient(std::uint32_t clientID,
                                          std::vector<klhelper::CCommand> commands)
{
    const auto session = m_Server.SessionOfClient(clientID);
    if (!session)
    {
        return false;
    }
    session->SendCmds(std::move(commands), nullptr, nullptr, klasiolib::CarrierType_Router);
    return true;
}

void KeepAliveServerFixture::SendTimeout(std::uint32_t clientID)
{
    SendToClient(clientID, {klhelper::CCommand(klhelper::CMD_TIMEOUT)});
}

void KeepAliveServerFixture::SendRouteCmdToClient(std::uint32_t clientID, std::uint32_t targetID,
                                                  const klhelper::CCommand& wrapped)
{
    SendToClient(clientID, {klasiolib::MakeRouteCmdToClientCommand(targetID, wrapped)});
}

void KeepAliveServerFixture::DropConnections()
{
    m_Server.EndAll();
}

std::vector<KeepAliveServerFixture::Received> KeepAliveServerFixture::GetReceived() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->received;
}

std::size_t KeepAliveServerFixture::CountReceived(std::uint16_t type) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    std::size_t count = 0;
    for (const Received& received : m_State->received)
    {
        count += received.command.GetCommandType() == type ? 1 : 0;
    }
    return count;
}

std::size_t KeepAliveServerFixture::CountPings() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->pings;
}

bool KeepAliveServerFixture::HasClient(std::uint32_t clientID) const
{
    return m_Server.SessionOfClient(clientID) != nullptr;
}

namespace
{
constexpr std::size_t kAddressingBlockSize = 24;
}  // namespace

bool KeepAliveServerFixture::SendBuddyPacket(std::uint32_t clientID, std::uint16_t type,
                                             const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> payload(kAddressingBlockSize, 0);
    payload.insert(payload.end(), body.begin(), body.end());
    return SendToClient(clientID, {klhelper::CCommand(type, payload.data(),
                                                      static_cast<std::uint32_t>(payload.size()))});
}

bool KeepAliveServerFixture::SendBuddyRecord(std::uint32_t clientID,
                                             const klhelper::BCommand& record,
                                             std::size_t pieceSize)
{
    BuddyRecordSink tap;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        tap = m_State->buddyTap;
    }
    if (tap)
    {
        tap(record, clientID);
        return true;
    }
    const klhelper::ByteArrayTuple wire = record.Serialize();
    const std::uint8_t* bytes = wire.Data();
    const std::size_t length = wire.Length();
    const std::size_t step = pieceSize == 0 ? length : pieceSize;
    std::vector<klhelper::CCommand> packets;
    for (std::size_t offset = 0; offset < length; offset += step)
    {
        std::vector<std::uint8_t> payload(kAddressingBlockSize, 0);
        payload.insert(payload.end(), bytes + offset, bytes + std::min(length, offset + step));
        packets.emplace_back(klhelper::CMD_BUDDY, payload.data(),
                             static_cast<std::uint32_t>(payload.size()));
    }
    return SendToClient(clientID, std::move(packets));
}

bool KeepAliveServerFixture::SendRequestConnect(std::uint32_t clientID, std::uint32_t sourceID,
                                                std::uint32_t remoteID, const std::string& router,
                                                std::uint32_t sessionNumber, std::size_t length)
{
    std::vector<std::uint8_t> payload(std::max<std::size_t>(length, 48), 0);
    klhelper::WriteLE32(payload.data(), sourceID);
    klhelper::WriteLE32(payload.data() + 4, remoteID);
    std::memcpy(payload.data() + 8, router.data(), std::min<std::size_t>(router.size(), 36));
    klhelper::WriteLE32(payload.data() + 44, sessionNumber);
    payload.resize(length);
    return SendToClient(clientID, {klhelper::CCommand(klhelper::CMD_REQUESTCONNECT, payload.data(),
                                                      static_cast<std::uint32_t>(length))});
}

bool KeepAliveServerFixture::SendNewMasterLogin(std::uint32_t clientID,
                                                std::uint32_t waitMilliseconds,
                                                std::optional<std::uint32_t> flags)
{
    std::vector<std::uint8_t> payload(flags ? 8 : 4, 0);
    klhelper::WriteLE32(payload.data(), waitMilliseconds);
    if (flags)
    {
        klhelper::WriteLE32(payload.data() + 4, *flags);
    }
    return SendToClient(clientID, {klhelper::CCommand(klhelper::CMD_NEW_MASTERLOGIN, payload.data(),
                                                      static_cast<std::uint32_t>(payload.size()))});
}

bool KeepAliveServerFixture::SendRouteBuddyRequest(std::uint32_t clientID,
                                                   const klhelper::BCommand& record)
{
    const klhelper::ByteArrayTuple wire = record.Serialize();
    return SendBuddyPacket(clientID, klhelper::CMD_REQUESTROUTE_BUDDY,
                           std::vector<std::uint8_t>(wire.Data(), wire.Data() + wire.Length()));
}

bool KeepAliveServerFixture::SendRouteBuddyRequestEncrypted(
    std::uint32_t clientID, const klhelper::BCommand& record,
    const klhelper::ByteArrayTuple& sessionKey)
{
    const klhelper::ByteArrayTuple wire = record.Serialize();
    std::vector<klhelper::CCommand> packets;
    const klhelper::CommandHeaderBlock block{};
    if (!klhelper::WriteChunksEncrypted(packets, wire.Data(), wire.Length(), sessionKey, block,
                                        klhelper::CMD_REQUESTROUTE_ENCRYPTED))
    {
        return false;
    }
    return SendToClient(clientID, std::move(packets));
}

bool KeepAliveServerFixture::SendRouterCarried(std::uint32_t clientID, std::uint32_t targetID,
                                               const klhelper::CCommand& carried)
{
    // The carried command's record: u16 type, u32 length, the payload as it
    // travels on a stream (bit-rotated for most types).
    std::vector<std::uint8_t> record(6 + carried.GetLength());
    klhelper::WriteLE16(record.data(), carried.GetCommandType());
    klhelper::WriteLE32(record.data() + 2, carried.GetLength());
    if (carried.GetLength() != 0)
    {
        std::memcpy(record.data() + 6, carried.GetData(), carried.GetLength());
        if (klhelper::IsBitScrambledCommand(static_cast<std::int16_t>(carried.GetCommandType())))
        {
            klhelper::BitScramble(record.data() + 6, carried.GetLength());
        }
    }
    return SendToClient(clientID, klhelper::RouterCmd::SplitIntoChunks(
                                      record.data(), static_cast<std::uint32_t>(record.size()),
                                      targetID, kServerClientID, klhelper::RouterCmdContentCCommand,
                                      std::chrono::seconds(12), nullptr));
}

}  // namespace kltest

#include "network/sessions/datapath/LegacyDataCmdReceiver.h"

#include <algorithm>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/sessions/datapath/DataPathSession.h"
#include "network/sessions/datapath/LegacyDataAccumulator.h"
#include "network/sessions/datapath/LegacyDataCmdSender.h"
#include "network/sessions/datapath/PacketTracer.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kLdrShortHeader = 8;
constexpr std::uint32_t kLdrLongHeader = 12;
constexpr std::uint32_t kLdrAckLength = 8;
constexpr std::uint32_t kLdrResendLength = 16;
constexpr std::uint8_t kLdrDefaultFlags = 136;
constexpr std::int64_t kLdrAckEvery = 6;
constexpr std::uint32_t kLdrDirectUdpCarrier = 2;
constexpr std::chrono::milliseconds kLdrResendInterval{300};
// The most placeholders the partner's numbers may make this side hold
// beyond the last in-order packet. The partner keeps one packet in flight,
// so a real gap stays far below this; a larger one (a hostile or broken
// number) would only cost memory.
constexpr std::int64_t kLdrMaxPlaceholders = 4096;

std::int32_t ReadId(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(klhelper::ReadLE32(bytes));
}
}  // namespace

LegacyDataCmdReceiver::LegacyDataCmdReceiver(KLSessionInformation& session)
    : KLSessionInformationMember(session),
      m_accumulator(std::make_shared<LegacyDataAccumulator>(session))
{
}

LegacyDataCmdReceiver::~LegacyDataCmdReceiver() = default;

PacketTracer& LegacyDataCmdReceiver::Tracer() const
{
    return *GetSession().setup->packetTracer;
}

LegacyDataCmdSender* LegacyDataCmdReceiver::Sender() const
{
    return GetSession().setup->legacyDataSender.get();
}

bool LegacyDataCmdReceiver::OnDirectUdpCarrier() const
{
    const auto& control = GetSession().setup->carrierControl;
    return control && control->GetCurrentCarrierType() == kLdrDirectUdpCarrier;
}

void LegacyDataCmdReceiver::OnSessionEnded()
{
    std::shared_ptr<void> timer;
    std::lock_guard<std::mutex> lock(m_timerMutex);
    m_stopped = true;
    timer = std::move(m_resendTimer);
}

void LegacyDataCmdReceiver::StartResendTimer()
{
    std::lock_guard<std::mutex> lock(m_timerMutex);
    if (m_stopped || m_resendTimer)
    {
        return;
    }
    const std::weak_ptr<KLSessionInformation> weak = GetSession().weak_from_this();
    m_resendTimer = GetSessionEnvironment().timers(kLdrResendInterval,
                                                   [this, weak]
                                                   {
                                                       if (const auto alive = weak.lock())
                                                       {
                                                           ResendTick();
                                                       }
                                                   });
}

void LegacyDataCmdReceiver::ResendTick()
{
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        m_resendTimer.reset();
    }
    if (m_reorderQueue.Count() == 0)
    {
        // Idle until a packet waits again.
        return;
    }
    if (OnDirectUdpCarrier())
    {
        std::vector<std::int32_t> missing;
        m_reorderQueue.ForEach(
            [&missing](const QueuedPacket& packet)
            {
                if (packet.placeholder)
                {
                    missing.push_back(static_cast<std::int32_t>(packet.packetId));
                }
            });
        for (const std::int32_t id : missing)
        {
            Sender()->RequestResend(id, id);
        }
    }
    StartResendTimer();
}

bool LegacyDataCmdReceiver::HandleCCommand(const klhelper::CCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (!session.setup || !session.setup->packetTracer || !Sender())
    {
        return false;
    }
    std::int32_t acknowledged = 0;
    switch (command.GetCommandType())
    {
        case klhelper::CMD_DATA3:
        case klhelper::CMD_DATA3_ENCRYPTED:
        case klhelper::CMD_DATA4:
            acknowledged = CmdData(command);
            break;
        case klhelper::CMD_DATA3_RESENDPACKETS:
            acknowledged = CmdResendPackets(command);
            break;
        case klhelper::CMD_DATA3_ACKPACKET:
            acknowledged = CmdAck(command);
            break;
        default:
            klhelper::Log(
                klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::HandleCCommand(): "
                                    L"Received unexpected CCommand %2%") %
                    TransportLogNumber(session) %
                    klhelper::CommandToString(static_cast<std::int16_t>(command.GetCommandType())),
                klhelper::LogLevelError);
            return false;
    }
    if (acknowledged > 0)
    {
        Sender()->AcknowledgeUpTo(acknowledged);
    }
    return true;
}

std::int32_t LegacyDataCmdReceiver::CmdData(const klhelper::CCommand& command)
{
    KLSessionInformation& session = GetSession();
    const std::uint16_t type = command.GetCommandType();
    const std::uint32_t length = command.GetLength();
    const std::uint8_t* const data = command.GetData();
    const bool longHeader = type == klhelper::CMD_DATA4;
    const std::uint32_t headerSize = longHeader ? kLdrLongHeader : kLdrShortHeader;
    if (headerSize >= length)
    {
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::CmdData(): "
                                          L"headerlen=%2%, totallen=%3%") %
                          TransportLogNumber(session) % headerSize % length,
                      klhelper::LogLevelCritical);
        return 0;
    }
    const bool encrypted = longHeader ? data[8] != 0 : type == klhelper::CMD_DATA3_ENCRYPTED;
    const std::uint8_t flags = longHeader ? data[9] : kLdrDefaultFlags;
    if (!AcceptsEncryptionOf(type, encrypted))
    {
        return 0;
    }
    PacketTracer& tracer = Tracer();
    const std::int64_t id = ReadId(data);
    const std::int32_t acknowledged = ReadId(data + 4);
    const std::int64_t last = tracer.LastPacketReceived();
    const std::uint8_t* const bytes = data + headerSize;
    const std::uint32_t count = length - headerSize;
    if (id == last + 1)
    {
        tracer.SetLastPacketReceived(static_cast<std::int32_t>(id));
        m_accumulator->Accumulate(bytes, count, encrypted, flags);
        DeliverQueuedPackets();
        if (OnDirectUdpCarrier() && id > tracer.LastPacketAcknowledged() + kLdrAckEvery)
        {
            Sender()->SendAck();
        }
    }
    else if (id <= last)
    {
        // A duplicate: the partner has not seen our acknowledgement.
        Sender()->SendAck();
    }
    else if (id < last + kMaxGap || (m_acceptNextGap && id <= last + kLdrMaxPlaceholders))
    {
        RequestMissingUpTo(static_cast<std::int32_t>(id));
        m_reorderQueue.Add(static_cast<std::uint32_t>(id), bytes, count, flags, encrypted ? 1 : 0,
                           false);
        StartResendTimer();
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::CmdData(): packet dropped "
                                          L"because PacketID=%2%, LastPacketReceived()=%3%") %
                          TransportLogNumber(session) % id % last,
                      klhelper::LogLevelError);
    }
    m_acceptNextGap = false;
    return acknowledged;
}

// Before the session cipher is in place, a plain packet only while none was
// received yet; once it is, encrypted packets only.
bool LegacyDataCmdReceiver::AcceptsEncryptionOf(std::uint16_t type, bool encrypted)
{
    KLSessionInformation& session = GetSession();
    if (!IsSessionEncryptionReady(session))
    {
        if (encrypted || Tracer().LastPacketReceived() != 0)
        {
            klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::CmdData(): "
                                              L"encryption status = %2%") %
                              TransportLogNumber(session) % session.encryptionStatus,
                          klhelper::LogLevelError);
            return false;
        }
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::CmdData(): first "
                                          L"unencrypted CMD %2% accepted") %
                          TransportLogNumber(session) % type,
                      klhelper::LogLevelInfo);
    }
    else if (!encrypted)
    {
        // Once the session cipher is in place the partner encrypts every
        // packet; a plain one did not come from it.
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::CmdData(): unencrypted "
                                          L"CMD %2% dropped, the session is encrypted") %
                          TransportLogNumber(session) % type,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

void LegacyDataCmdReceiver::RequestMissingUpTo(std::int32_t id)
{
    std::int64_t newest = 0;
    {
        const auto lock = m_reorderQueue.Lock();
        const auto back = m_reorderQueue.Last();
        newest = std::max<std::int64_t>(back ? back->packetId : 0, Tracer().LastPacketReceived());
        for (std::int64_t missing = newest + 1; missing < id; ++missing)
        {
            m_reorderQueue.Add(static_cast<std::uint32_t>(missing), nullptr, 0, 0, 0, true);
        }
    }
    if (newest < static_cast<std::int64_t>(id) - 1)
    {
        Sender()->RequestResend(static_cast<std::int32_t>(newest + 1), id - 1);
    }
}

void LegacyDataCmdReceiver::DeliverQueuedPackets()
{
    PacketTracer& tracer = Tracer();
    for (;;)
    {
        std::shared_ptr<QueuedPacket> next;
        {
            const auto lock = m_reorderQueue.Lock();
            const auto front = m_reorderQueue.First();
            if (!front)
            {
                return;
            }
            const std::int64_t last = tracer.LastPacketReceived();
            if (static_cast<std::int64_t>(front->packetId) <= last)
            {
                m_reorderQueue.RemoveFirst();
                continue;
            }
            if (front->placeholder || static_cast<std::int64_t>(front->packetId) != last + 1)
            {
                return;
            }
            next = front;
            tracer.SetLastPacketReceived(static_cast<std::int32_t>(front->packetId));
            m_reorderQueue.RemoveFirst();
        }
        // Outside the queue's lock: the commands go on to the local
        // processes. Only this thread delivers, so the order holds.
        m_accumulator->Accumulate(next->bytes.data(), next->length, next->callerFlag != 0,
                                  static_cast<std::uint8_t>(next->callerValue));
    }
}

std::int32_t LegacyDataCmdReceiver::CmdAck(const klhelper::CCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (command.GetLength() < kLdrAckLength)
    {
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::CmdAck(): invalid "
                                          L"length %2%") %
                          TransportLogNumber(session) % command.GetLength(),
                      klhelper::LogLevelError);
        return 0;
    }
    const std::int64_t peerSent = ReadId(command.GetData());
    const std::int32_t peerAcknowledged = ReadId(command.GetData() + 4);
    const std::int64_t last = Tracer().LastPacketReceived();
    if (last >= peerSent)
    {
        return peerAcknowledged;
    }
    const std::int64_t upTo = std::min(peerSent, last + kLdrMaxPlaceholders);
    std::int64_t newest = 0;
    {
        const auto lock = m_reorderQueue.Lock();
        const auto back = m_reorderQueue.Last();
        newest = std::max<std::int64_t>(back ? back->packetId : 0, last);
        for (std::int64_t missing = newest + 1; missing <= upTo; ++missing)
        {
            m_reorderQueue.Add(static_cast<std::uint32_t>(missing), nullptr, 0, 0, 0, true);
        }
    }
    if (newest < upTo)
    {
        StartResendTimer();
    }
    if (newest < upTo && OnDirectUdpCarrier())
    {
        Sender()->RequestResend(static_cast<std::int32_t>(newest + 1),
                                static_cast<std::int32_t>(upTo));
    }
    return peerAcknowledged;
}

std::int32_t LegacyDataCmdReceiver::CmdResendPackets(const klhelper::CCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (command.GetLength() < kLdrResendLength)
    {
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdReceiver[%1%]::CmdResendPackets(): "
                                          L"invalid length %2%") %
                          TransportLogNumber(session) % command.GetLength(),
                      klhelper::LogLevelError);
        return 0;
    }
    const std::uint8_t* const data = command.GetData();
    const std::int32_t acknowledged = ReadId(data + 4);
    const std::int32_t first = ReadId(data + 8);
    const std::int32_t last = ReadId(data + 12);
    if (first <= last)
    {
        const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
        Tracer().AddResendCount(static_cast<std::int32_t>(std::min<std::int64_t>(count, 1 << 30)));
    }
    Sender()->ResendPackets(first, last);
    return acknowledged;
}

void LegacyDataCmdReceiver::AccumulateDirect(const std::uint8_t* bytes, std::uint32_t length,
                                             bool encrypted, std::uint8_t flags)
{
    m_accumulator->Accumulate(bytes, length, encrypted, flags);
}

void LegacyDataCmdReceiver::AcceptNextGap()
{
    m_acceptNextGap = true;
}

}  // namespace klnetwork

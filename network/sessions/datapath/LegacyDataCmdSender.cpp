#include "network/sessions/datapath/LegacyDataCmdSender.h"

#include <algorithm>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/bytes/CStreamData.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/DataPathSession.h"
#include "network/sessions/datapath/PacketTracer.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/sessions/SessionTypes.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kLdsShortHeader = 8;
constexpr std::uint32_t kLdsLongHeader = 12;
constexpr std::uint32_t kLdsDirectedHeader = 16;
constexpr std::uint32_t kLdsLargePacket = 8192;
constexpr std::uint64_t kLdsWindowMilliseconds = 3000;
constexpr std::uint64_t kLdsAckSoonMilliseconds = 250;
constexpr std::uint64_t kLdsAckIdleMilliseconds = 8000;
// The compression type of the deflating streams.
constexpr std::uint32_t kLdsCompressionType = 2;
// The most data bytes the resend queue keeps. Only acknowledgements trim it,
// and on a stream carrier they come only inside the partner's own data, so
// a partner that sends nothing for a long time would let it grow without
// end; the oldest packets go first (a resend request for them is skipped,
// as for any packet the queue no longer holds). Stream carriers resend on
// their own, and the direct UDP carrier acknowledges every few packets, so
// a packet this far back is not asked for again in practice.
constexpr std::uint64_t kLdsMaxResendQueueBytes = 8u * 1024 * 1024;
// The hole-punched UDP carrier to the partner, the only one whose packets
// the partner acknowledges apart from its own data.
constexpr std::uint32_t kLdsDirectUdpCarrier = 2;

klhelper::CCommand TwoOrFourWords(std::uint16_t type, std::initializer_list<std::int32_t> words)
{
    std::vector<std::uint8_t> payload(words.size() * 4);
    std::size_t offset = 0;
    for (const std::int32_t word : words)
    {
        klhelper::WriteLE32(payload.data() + offset, static_cast<std::uint32_t>(word));
        offset += 4;
    }
    return klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

// A directed packet's header: its own size, the flags and the partner's
// session it is for; it is neither numbered nor encrypted.
void WriteDirectedHeader(std::uint8_t* header, std::uint8_t flags, std::uint64_t remoteSessionID)
{
    klhelper::WriteLE16(header, static_cast<std::uint16_t>(kLdsDirectedHeader));
    header[5] = flags;
    klhelper::WriteLE64(header + 8, remoteSessionID);
}

}  // namespace

LegacyDataCmdSender::LegacyDataCmdSender(KLSessionInformation& session)
    : DataCmdSender(session), m_resendQueue([this] { return Now() * 1000; })
{
}

LegacyDataCmdSender::~LegacyDataCmdSender() = default;

void LegacyDataCmdSender::OnSessionEnded()
{
    std::shared_ptr<void> ackTimer;
    std::shared_ptr<void> waitTimer;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        m_stopped = true;
        ackTimer = std::move(m_ackTimer);
        waitTimer = std::move(m_waitTimer);
    }
    // Released outside the lock: a timer's release may wait for its call.
}

std::uint64_t LegacyDataCmdSender::Now() const
{
    return GetSessionEnvironment().tickMilliseconds();
}

PacketTracer& LegacyDataCmdSender::Tracer() const
{
    return *GetSession().setup->packetTracer;
}

std::shared_ptr<klhelper::CStreamData> LegacyDataCmdSender::StreamOf(std::uint8_t flags)
{
    auto& stream = m_streams[flags];
    if (!stream)
    {
        const bool compressed = (flags & kFlagCompressed) != 0;
        stream = std::make_shared<klhelper::CStreamData>(
            compressed ? klhelper::CStreamData::ModeCompress : klhelper::CStreamData::ModePlain,
            kLdsCompressionType);
    }
    return stream;
}

bool LegacyDataCmdSender::WriteToStream(std::uint8_t flags, const klhelper::BCommand* command,
                                        const std::uint8_t* bytes, std::uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    const auto stream = StreamOf(flags);
    if (command)
    {
        // Serialize flushes the compressor, so the bytes can leave at once.
        return command->Serialize(*stream);
    }
    return stream->AddData(bytes, length, true);
}

void LegacyDataCmdSender::SendBCommand(const klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    const auto flagsParam = command.GetParamUInt(klhelper::ipclink::ParamSendFlags);
    const std::uint8_t flags = flagsParam.first != 0 && flagsParam.second != 0
                                   ? static_cast<std::uint8_t>(flagsParam.second)
                                   : kFlagsDefault;
    klhelper::BCommand outgoing = command;
    outgoing.RemoveInternalParams();
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        if (WaitingScreenUpdates::IsScreenUpdate(outgoing) && UpdateWaits(flags))
        {
            m_replacedUpdates += m_waitingUpdates.Add(flags, std::move(outgoing));
        }
        else
        {
            EnterStream(flags, outgoing);
        }
    }
    if ((flags | kFlagCompressed) != kFlagsDefault && session.setup)
    {
        // Streams other than the two ordinary ones are prioritised: packets
        // get smaller so that none waits long behind another.
        session.setup->prioritised.store(true);
    }
    SendAllData();
}

bool LegacyDataCmdSender::UpdateWaits(std::uint8_t flags)
{
    // Raw bytes go straight into their stream, so its commands do too.
    if (flags == kFlagsRaw)
    {
        return false;
    }
    return m_sending || m_waiting || !m_waitingUpdates.IsEmpty(flags) ||
           !StreamOf(flags)->IsEmpty();
}

void LegacyDataCmdSender::EnterStream(std::uint8_t flags, const klhelper::BCommand& command)
{
    FlushWaitingUpdates(flags);
    m_waitingUpdates.NoteEntering(command);
    WriteToStream(flags, &command, nullptr, 0);
}

void LegacyDataCmdSender::FlushWaitingUpdates(std::uint8_t flags)
{
    for (const klhelper::BCommand& update : m_waitingUpdates.Take(flags))
    {
        WriteToStream(flags, &update, nullptr, 0);
    }
}

void LegacyDataCmdSender::ReleaseWaitingUpdates()
{
    std::vector<std::uint8_t> ready;
    m_waitingUpdates.ForEachWaitingStream(
        [&](std::uint8_t flags)
        {
            if (StreamOf(flags)->IsEmpty())
            {
                ready.push_back(flags);
            }
        });
    for (const std::uint8_t flags : ready)
    {
        FlushWaitingUpdates(flags);
    }
}

void LegacyDataCmdSender::SendRawData(const std::uint8_t* bytes, std::uint32_t length)
{
    if (length != 0)
    {
        WriteToStream(kFlagsRaw, nullptr, bytes, length);
    }
    SendAllData();
}

void LegacyDataCmdSender::SetBandwidthLimit(std::uint32_t bytesPerSecond)
{
    m_bandwidthLimit.store(bytesPerSecond);
}

void LegacyDataCmdSender::SendAllData()
{
    KLSessionInformation& session = GetSession();
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    if (m_sending || m_waiting || !session.setup)
    {
        return;
    }
    SessionSetup& setup = *session.setup;
    const std::shared_ptr<KLSessionInformation> alive = session.weak_from_this().lock();
    if (!alive)
    {
        // The record is going away: nothing more leaves.
        return;
    }
    ReleaseWaitingUpdates();
    if (!setup.commandSender)
    {
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdSender[%1%]::SendAllData(): "
                                          L"no command sender, the data waits") %
                          TransportLogNumber(session),
                      klhelper::LogLevelError);
        return;
    }
    const bool directed = setup.directedRemoteSessionID != 0;
    const bool longHeader = setup.partnerVersion > kLastVersionWithShortHeader;
    std::uint32_t headerSize = 0;
    std::uint32_t maxPacketSize = 0;
    if (!ChoosePacketSizes(session, directed, longHeader, headerSize, maxPacketSize))
    {
        return;
    }
    // Strict priority: the highest flags value with bytes goes first.
    auto found = std::find_if(m_streams.rbegin(), m_streams.rend(),
                              [](const auto& entry) { return !entry.second->IsEmpty(); });
    if (found == m_streams.rend())
    {
        return;
    }
    const std::uint8_t flags = found->first;
    klhelper::CStreamData& stream = *found->second;
    const std::uint32_t count = std::min(stream.GetSize(), maxPacketSize - headerSize);

    std::vector<std::uint8_t> payload(headerSize + count, 0);
    std::uint8_t* const header = payload.data();
    std::uint8_t* const data = header + headerSize;
    stream.Read(data, count);

    int priority = kPriorityData;
    std::uint16_t type = klhelper::CMD_DATA_DIRECTED;
    if (directed)
    {
        WriteDirectedHeader(header, flags, setup.directedRemoteSessionID);
        priority = kPriorityDirected;
    }
    else
    {
        SealNumberedPacket(session, header, data, count, flags, longHeader);
        type = longHeader ? klhelper::CMD_DATA4 : klhelper::CMD_DATA3_ENCRYPTED;
    }
    klhelper::CCommand command(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
    command.SetFlags(flags);

    const std::uint64_t now = Now();
    ForgetOldWindowEntries(now);
    // Only a write under way holds the next packet back; HandleWrite clears it.
    m_sending = true;
    const bool large = command.GetLength() > kLdsLargePacket;
    if (large)
    {
        m_window.emplace_back(now, command.GetLength());
        m_windowSum += command.GetLength();
    }
    setup.commandSender->SendCommand(
        command,
        [this, alive, large](const boost::system::error_code& error)
        { HandleWrite(alive, error, large); },
        nullptr, priority);
}

bool LegacyDataCmdSender::ChoosePacketSizes(KLSessionInformation& session, bool directed,
                                            bool longHeader, std::uint32_t& headerSize,
                                            std::uint32_t& maxPacketSize)
{
    headerSize = kLdsDirectedHeader;
    if (!directed)
    {
        if (!IsSessionEncryptionReady(session))
        {
            klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdSender[%1%]::SendAllData(): "
                                              L"encryption not ready!") %
                              TransportLogNumber(session),
                          klhelper::LogLevelInfo);
            return false;
        }
        headerSize = longHeader ? kLdsLongHeader : kLdsShortHeader;
    }
    maxPacketSize = GetMaxPacketSize();
    if (maxPacketSize <= headerSize)
    {
        klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdSender[%1%]:::SendAllData(): "
                                          L"maxPacketSize <= headerSize") %
                          TransportLogNumber(session),
                      klhelper::LogLevelWarning);
        return false;
    }
    return true;
}

void LegacyDataCmdSender::SealNumberedPacket(KLSessionInformation& session, std::uint8_t* header,
                                             std::uint8_t* data, std::uint32_t count,
                                             std::uint8_t flags, bool longHeader)
{
    PacketTracer& tracer = Tracer();
    const std::int32_t id = tracer.LastPacketSent() + 1;
    const std::int32_t acknowledged = tracer.LastPacketReceived();
    session.sessionEncryption->Encrypt(data, count, 0);
    klhelper::WriteLE32(header, static_cast<std::uint32_t>(id));
    klhelper::WriteLE32(header + 4, static_cast<std::uint32_t>(acknowledged));
    std::uint8_t storedFlags = kFlagsDefault;
    if (longHeader)
    {
        header[8] = 1;
        header[9] = flags;
        storedFlags = flags;
    }
    m_resendQueue.Add(static_cast<std::uint32_t>(id), data, count, storedFlags, 1, false);
    while (m_resendQueue.GetTotalSize() > kLdsMaxResendQueueBytes)
    {
        m_resendQueue.RemoveFirst();
    }
    tracer.SetLastPacketSent(id);
    // The header carried the acknowledgement.
    tracer.SetLastPacketAcknowledged(acknowledged);
}

void LegacyDataCmdSender::ForgetOldWindowEntries(std::uint64_t now)
{
    while (!m_window.empty() && now - m_window.front().first >= kLdsWindowMilliseconds + 1)
    {
        m_windowSum -= m_window.front().second;
        m_window.pop_front();
    }
}

void LegacyDataCmdSender::HandleWrite(const std::shared_ptr<KLSessionInformation>&,
                                      const boost::system::error_code& error, bool largePacket)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        if (!m_sending)
        {
            klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdSender[%1%]::HandleWrite(): "
                                              L"!m_Sending") %
                              TransportLogNumber(GetSession()),
                          klhelper::LogLevelError);
            return;
        }
        m_sending = false;
    }
    if (error)
    {
        // Sending pauses until the next command is queued.
        return;
    }
    StartAckTimer();
    const std::uint32_t limit = m_bandwidthLimit.load();
    if (largePacket && limit != 0)
    {
        std::uint64_t wait = 0;
        std::uint64_t age = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
            if (!m_window.empty())
            {
                wait = m_windowSum * 1000 / limit;
                age = Now() - m_window.front().first;
            }
            if (age < wait)
            {
                m_waiting = true;
            }
        }
        if (age < wait)
        {
            std::lock_guard<std::mutex> lock(m_timerMutex);
            if (!m_stopped)
            {
                ArmTimer(m_waitTimer, wait - age, false);
            }
            return;
        }
    }
    SendAllData();
}

void LegacyDataCmdSender::HandleWait(const boost::system::error_code& error)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        if (!m_waiting)
        {
            klhelper::Log(klhelper::LogFormat(L"LegacyDataCmdSender[%1%]::HandleWait(): "
                                              L"!m_Waiting") %
                              TransportLogNumber(GetSession()),
                          klhelper::LogLevelError);
            return;
        }
        m_waiting = false;
    }
    if (!error)
    {
        SendAllData();
    }
}

// Under the timer lock.
void LegacyDataCmdSender::ArmTimer(std::shared_ptr<void>& slot, std::uint64_t milliseconds,
                                   bool acknowledgement)
{
    const std::weak_ptr<KLSessionInformation> weak = GetSession().weak_from_this();
    slot = GetSessionEnvironment().timers(std::chrono::milliseconds(milliseconds),
                                          [this, weak, acknowledgement]
                                          {
                                              const auto alive = weak.lock();
                                              if (!alive)
                                              {
                                                  return;
                                              }
                                              if (acknowledgement)
                                              {
                                                  SendAck();
                                                  return;
                                              }
                                              HandleWait(boost::system::error_code());
                                          });
}

void LegacyDataCmdSender::StartAckTimer()
{
    // Also for a partner that takes meeting commands: its login runs on this
    // channel, and over UDP a lost last packet is announced by nothing else.
    KLSessionInformation& session = GetSession();
    if (!session.setup || !session.setup->carrierControl)
    {
        return;
    }
    // During a switch of carriers a packet waits in the transport session and
    // leaves on the new carrier, which may be the direct UDP one.
    const std::uint32_t carrier = session.setup->carrierControl->GetCurrentCarrierType();
    if (carrier != kLdsDirectUdpCarrier && carrier != klasiolib::CarrierSelector_Transitioning)
    {
        return;
    }
    const PacketTracer& tracer = Tracer();
    const bool soon =
        m_resendQueue.Count() != 0 || tracer.LastPacketAcknowledged() < tracer.LastPacketReceived();
    std::shared_ptr<void> previous;
    std::lock_guard<std::mutex> lock(m_timerMutex);
    if (m_stopped)
    {
        return;
    }
    previous = std::move(m_ackTimer);
    ArmTimer(m_ackTimer, soon ? kLdsAckSoonMilliseconds : kLdsAckIdleMilliseconds, true);
}

void LegacyDataCmdSender::Send(const klhelper::CCommand& command, int priority)
{
    const auto& setup = GetSession().setup;
    if (!setup || !setup->commandSender)
    {
        klhelper::Log(
            klhelper::LogFormat(L"LegacyDataCmdSender[%1%]::Send(): no command sender, "
                                L"%2% not sent") %
                TransportLogNumber(GetSession()) %
                klhelper::CommandToString(static_cast<std::int16_t>(command.GetCommandType())),
            klhelper::LogLevelError);
        return;
    }
    setup->commandSender->SendCommand(command, priority);
}

void LegacyDataCmdSender::SendAck()
{
    PacketTracer& tracer = Tracer();
    const std::int32_t received = tracer.LastPacketReceived();
    Send(TwoOrFourWords(klhelper::CMD_DATA3_ACKPACKET, {tracer.LastPacketSent(), received}),
         kPriorityData);
    tracer.SetLastPacketAcknowledged(received);
    StartAckTimer();
}

void LegacyDataCmdSender::RequestResend(std::int32_t first, std::int32_t last)
{
    PacketTracer& tracer = Tracer();
    const std::int32_t received = tracer.LastPacketReceived();
    tracer.SetLastPacketAcknowledged(received);
    Send(TwoOrFourWords(klhelper::CMD_DATA3_RESENDPACKETS,
                        {tracer.LastPacketSent(), received, first, last}),
         kPriorityData);
    tracer.AddResendCount(last - first + 1);
    StartAckTimer();
}

void LegacyDataCmdSender::AcknowledgeUpTo(std::int32_t packetId)
{
    const auto lock = m_resendQueue.Lock();
    for (auto front = m_resendQueue.First();
         front && static_cast<std::int32_t>(front->packetId) <= packetId;
         front = m_resendQueue.First())
    {
        m_resendQueue.RemoveFirst();
    }
}

void LegacyDataCmdSender::ResendPackets(std::int32_t first, std::int32_t last)
{
    KLSessionInformation& session = GetSession();
    if (!session.setup)
    {
        return;
    }
    const bool longHeader = session.setup->partnerVersion > kLastVersionWithShortHeader;
    const std::uint32_t headerSize = longHeader ? kLdsLongHeader : kLdsShortHeader;
    // A bounded walk: a hostile range cannot keep the worker busy for long,
    // since only IDs the queue holds produce a packet.
    const auto held = m_resendQueue.First();
    const auto newest = m_resendQueue.Last();
    if (!held || first > last)
    {
        return;
    }
    const std::int64_t from = std::max<std::int64_t>(first, held->packetId);
    const std::int64_t to = std::min<std::int64_t>(last, newest->packetId);
    for (std::int64_t id = from; id <= to; ++id)
    {
        const auto packet = m_resendQueue.Find(static_cast<std::uint32_t>(id));
        if (!packet || packet->placeholder)
        {
            continue;
        }
        const std::uint8_t encrypted = IsSessionEncryptionReady(session) ? 1 : 0;
        std::vector<std::uint8_t> payload(headerSize + packet->length, 0);
        std::uint8_t* const header = payload.data();
        klhelper::WriteLE32(header, packet->packetId);
        klhelper::WriteLE32(header + 4, static_cast<std::uint32_t>(Tracer().LastPacketReceived()));
        std::copy(packet->bytes.begin(), packet->bytes.end(), header + headerSize);
        std::uint16_t type = static_cast<std::uint16_t>(klhelper::CMD_DATA3 + encrypted);
        if (longHeader)
        {
            header[8] = encrypted;
            header[9] = static_cast<std::uint8_t>(packet->callerValue);
            type = klhelper::CMD_DATA4;
        }
        klhelper::CCommand command(type, payload.data(),
                                   static_cast<std::uint32_t>(payload.size()));
        if (longHeader)
        {
            command.SetFlags(packet->callerValue);
        }
        Send(command, kPriorityData);
        StartAckTimer();
    }
}

}  // namespace klnetwork

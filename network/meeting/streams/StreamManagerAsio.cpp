#include "network/meeting/streams/StreamManagerAsio.h"

#include <chrono>
#include <mutex>

#include <boost/system/error_code.hpp>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/DataCmdSender.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kDefaultCarrier = 1;
}  // namespace

StreamManagerAsio::StreamManagerAsio(KLSessionInformation& session) : CStreamManager(session) {}

StreamManagerAsio::~StreamManagerAsio()
{
    m_timer.reset();  // releasing the handle cancels the timer
}

void StreamManagerAsio::MakeStrand()
{
    // Made on first use, by whichever thread wakes the sender first.
    std::call_once(m_strandOnce,
                   [this]
                   {
                       const SessionSetup* setup = GetSession().setup.get();
                       const auto transport = setup ? setup->remoteSession.lock() : nullptr;
                       m_strand = transport
                                      ? klhelper::IOStrand::SharingWith(transport->GetStrand())
                                      : std::make_unique<klhelper::IOStrand>();
                   });
}

bool StreamManagerAsio::RunningOnStrand() const
{
    return m_strand && m_strand->RunningInThisThread();
}

void StreamManagerAsio::Post(std::function<void()> function)
{
    std::weak_ptr<KLSessionInformation> session = GetSession().weak_from_this();
    MakeStrand();
    m_strand->Post(
        [session, function = std::move(function)]
        {
            if (const auto keep = session.lock())
            {
                function();
            }
        });
}

void StreamManagerAsio::Queue(std::function<void()> function)
{
    m_posted.fetch_add(1);
    Post(
        [this, function = std::move(function)]
        {
            m_posted.fetch_sub(1);
            function();
        });
}

std::uint32_t StreamManagerAsio::GetMaxPacketSize() const
{
    const SessionSetup* setup = GetSession().setup.get();
    return setup && setup->streamedDataSender ? setup->streamedDataSender->GetMaxPacketSize() : 0;
}

bool StreamManagerAsio::RateLimitsApply() const
{
    const SessionSetup* setup = GetSession().setup.get();
    return setup && setup->carrierControl &&
           setup->carrierControl->GetCurrentCarrierType() == kDefaultCarrier;
}

void StreamManagerAsio::WakeSender()
{
    Queue([this] { SendData(); });
}

void StreamManagerAsio::ReceivedDataStream(const klhelper::CCommand& packet)
{
    // Behind work already posted, so that packets keep their order.
    if (!RunningOnStrand() || m_posted.load() != 0)
    {
        PostIncomingPacket(packet, false);
        return;
    }
    if (const auto keep = GetSession().weak_from_this().lock())
    {
        IncomingStreamCommand(packet, false);
    }
}

void StreamManagerAsio::PostIncomingPacket(const klhelper::CCommand& packet, bool fromCache)
{
    Queue([this, packet, fromCache] { IncomingStreamCommand(packet, fromCache); });
}

void StreamManagerAsio::SendTransportPacket(const klhelper::CCommand& packet, Completion sent)
{
    SessionSetup* setup = GetSession().setup.get();
    if (setup && setup->pseudoRoutableCmdHandler)
    {
        setup->pseudoRoutableCmdHandler->SendCCommand(packet, std::move(sent), nullptr);
    }
}

void StreamManagerAsio::SendData()
{
    if (m_timerArmed)
    {
        return;  // the timer wakes the loop
    }
    const std::uint32_t maxPacketSize = GetMaxPacketSize();
    if (maxPacketSize <= DataStreamHeader::tDataStreamHeaderSizeV1)
    {
        klhelper::Log(L"CStreamManager::SendData(): maxPacketSize <= sizeof(tDataStream)",
                      klhelper::LogLevelWarning);
        return;
    }
    while (GetPendingStreamCount() != 0)
    {
        GetOutgoingPacketResult result;
        GetOutgoingPacket(maxPacketSize - DataStreamHeader::tDataStreamHeaderSizeV1, result);
        if (result.produced)
        {
            Completion completion;
            if (!result.acknowledgements.empty())
            {
                std::weak_ptr<KLSessionInformation> session = GetSession().weak_from_this();
                completion = [this, session, tasks = std::move(result.acknowledgements)](
                                 const boost::system::error_code& error)
                {
                    if (const auto keep = session.lock())
                    {
                        HandleSendAcknowledges(tasks, error);
                    }
                };
            }
            SendTransportPacket(result.packet, std::move(completion));
        }
        if (result.wait != 0)
        {
            ArmTimer(result.wait);
            return;
        }
        if (!result.produced)
        {
            // Every pending stream yields to congestion, or there is no
            // payload room: asking again would spin.
            return;
        }
    }
}

void StreamManagerAsio::ArmTimer(std::uint32_t wait)
{
    if (m_timerArmed && wait >= m_armedWait)
    {
        return;
    }
    m_timerArmed = true;
    m_armedWait = wait;
    std::weak_ptr<KLSessionInformation> session = GetSession().weak_from_this();
    m_timer = GetSessionEnvironment().timers(std::chrono::milliseconds(wait),
                                             [this, session, wait]
                                             {
                                                 if (const auto keep = session.lock())
                                                 {
                                                     Queue([this, wait] { OnTimer(wait); });
                                                 }
                                             });
}

void StreamManagerAsio::OnTimer(std::uint32_t wait)
{
    if (!m_timerArmed || m_armedWait != wait)
    {
        return;  // an older arming
    }
    m_timerArmed = false;
    m_timer.reset();
    SendData();
}

}  // namespace klnetwork

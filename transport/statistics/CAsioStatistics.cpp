#include "transport/statistics/CAsioStatistics.h"

#include <algorithm>
#include <array>

#include "core/master/MasterReportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "platform/process/SharedSlot.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportSettings.h"
#include "transport/sessions/keepalive/CKeepAliveChannel.h"

namespace klasiolib
{
namespace
{
constexpr std::array<const wchar_t*, CAsioStatistics::kEventCount> kEventNames = {
    L"TransferRateI [B]",
    L"TransferRateO [B]",
    L"TransferRateIccmd [B]",
    L"TransferRateOccmd [B]",
    L"Wait for connect failed",
    L"BCmds forwarded",
    L"IncomingConnects",
    L"Connection gracefully closed",
    L"Connection not gracefully closed",
    L"Reconnects",
    L"Received RouteCmdToClient",
    L"Relay RouteCmdToClient failed",
    L"Sent RouterCommand",
    L"Sent RouterCommand failed",
    L"Received RouterCommand",
    L"Relay RouterCommand",
    L"Relay RouterCommand failed",
    L"Process RouterCommand",
    L"Recv RCmd CompleteRoutingMap",
    L"Recv RCmd ChangeRoutingMap",
    L"Recv RCmd Ack",
    L"Recv RCmd NoRoute",
    L"Send RCmd Ack",
    L"Send RCmd CompleteRoutingMap",
    L"Send RCmd ChangeRoutingMap",
    L"DuplicateKeepAlive",
    L"RM AddClient",
    L"RM RemoveClient",
    L"RM AddClientRoute",
    L"RM RemoveClientRoute",
    L"RM UpdateClientRoute",
    L"RM ClientBecameDuplicate",
    L"RM ClientBecameUnique",
    L"RM ReadClient",
    L"RM Zombie RemoteSession Timer",
    L"Received Cmd by Offline-Client",
    L"Recv SecureNetworkCommand",
    L"Send SecureNetworkPacket",
    L"Send SecureNetworkCommand",
    L"Recv UDP packet",
    L"Sent UDP packet",
};

constexpr std::array<const wchar_t*, CAsioStatistics::kGaugeCount> kGaugeNames = {
    L"Active KeepAlives",
    L"RoutingMap Clients",
    L"RoutingMap Global Client Routes",
    L"RoutingMap Direct Client Routes",
    L"RoutingMap Duplicate Clients",
    L"RoutingMap Zombie Routes",
    L"RoutingMap Zombie Clients",
    L"RoutingMap Concurrent Readers",
    L"Connection Count",
    L"Connection ListSize",
    L"Connection Port 80",
    L"Connection Port 443",
    L"Connection Port 843",
    L"Connection Port 5936",
    L"Connection Port 5937",
    L"Connection Port 5938",
    L"Connection Port UDP",
    L"RemoteSession Count",
    L"RemoteSession ListSize",
    L"RemoteSession SessionType Unknown",
    L"RemoteSession SessionType KeepAlive",
    L"RemoteSession SessionType RoutingSession",
    L"RemoteSession SessionType MasterConnect",
    L"RemoteSession SessionType Ping",
    L"RemoteSession SessionType KeepAliveRequest",
    L"RemoteSession Dir Unknown",
    L"RemoteSession Dir Incoming",
    L"RemoteSession Dir Outgoing",
    L"RemoteSession Type Unknown",
    L"RemoteSession Type Tcp",
    L"RemoteSession Type Http",
    L"RemoteSession Type Udp",
    L"RoutingSession Count",
    L"RoutingSession ListSize",
    L"RoutingSession Active Sessions",
    L"RoutingSession Passive Sessions",
    L"RoutingSession Active Members",
    L"RoutingSession Passive Members",
    L"RoutingSession Type Unknown",
    L"RoutingSession Type Classic",
    L"RoutingSession Type Meeting",
    L"RoutingSession MCS HandledByMe",
    L"RoutingSession MCS HandleByOther",
    L"RoutingSession MCS Commit",
    L"RoutingSession MCS Achieve",
    L"RoutingSession MCS Process",
};

struct GaugeLink
{
    CAsioStatistics::Gauge gauge;
    std::uint32_t increment;
    std::uint32_t decrement;
};

constexpr std::array<GaugeLink, 4> kGaugeLinks = {{
    {CAsioStatistics::RoutingMapClients, CAsioStatistics::RMAddClient,
     CAsioStatistics::RMRemoveClient},
    {CAsioStatistics::RoutingMapGlobalClientRoutes, CAsioStatistics::RMAddClientRoute,
     CAsioStatistics::RMRemoveClientRoute},
    {CAsioStatistics::RoutingMapDuplicateClients, CAsioStatistics::RMClientBecameDuplicate,
     CAsioStatistics::RMClientBecameUnique},
    {CAsioStatistics::RoutingMapConcurrentReaders, CAsioStatistics::RMReadClient,
     CStatisticsBase::kNoLink},
}};

// One report parameter: a BCommand parameter number and the gauge it carries.
struct ReportGauge
{
    std::uint8_t parameter;
    CAsioStatistics::Gauge gauge;
};

namespace summary = klhelper::masterreport::summary;

constexpr std::array<ReportGauge, 7> kReportGauges = {{
    {summary::kActiveSessions, CAsioStatistics::RoutingSessionActiveSessions},
    {summary::kActiveKeepAlives, CAsioStatistics::ActiveKeepAlives},
    {summary::kPassiveSessions, CAsioStatistics::RoutingSessionPassiveSessions},
    {summary::kActiveMembers, CAsioStatistics::RoutingSessionActiveMembers},
    {summary::kPassiveMembers, CAsioStatistics::RoutingSessionPassiveMembers},
    {summary::kClassicSessions, CAsioStatistics::RoutingSessionTypeClassic},
    {summary::kMeetingSessions, CAsioStatistics::RoutingSessionTypeMeeting},
}};

constexpr std::uint8_t kReportCommandType = summary::kType;
constexpr std::uint8_t kReportCommandClass = klhelper::masterreport::kClass;

klplatform::SharedSlot<CAsioStatistics>& StatisticsSlot()
{
    static klplatform::SharedSlot<CAsioStatistics> slot;
    return slot;
}
}  // namespace

CAsioStatistics::CAsioStatistics()
    : CStatisticsBase(kEventCount, kGaugeCount, 0),
      m_lastReportSeconds(static_cast<std::int64_t>(TransportClock::NowSeconds()) -
                          static_cast<std::int64_t>(kReportIntervalSeconds))
{
    for (const GaugeLink& link : kGaugeLinks)
    {
        SetLinks(link.gauge, link.increment, link.decrement);
    }
}

CAsioStatistics::~CAsioStatistics() = default;

std::wstring CAsioStatistics::EventName(std::uint32_t event)
{
    return event < kEventNames.size() ? kEventNames[event] : L"";
}

std::wstring CAsioStatistics::GaugeName(std::uint32_t gauge)
{
    return gauge < kGaugeNames.size() ? kGaugeNames[gauge] : L"";
}

void CAsioStatistics::KeepAliveEnded()
{
    Decrement(ActiveKeepAlives);
    ReportIfDue();
}

void CAsioStatistics::ReportIfDue()
{
    const std::int64_t countDown = --m_reportCountDown;
    const auto now = static_cast<std::int64_t>(TransportClock::NowSeconds());
    const std::int64_t sinceLast = now - m_lastReportSeconds.load();
    const bool due =
        GetValue(ActiveKeepAlives) == 0 ||
        sinceLast >= static_cast<std::int64_t>(kReportIntervalSeconds) ||
        (countDown <= 0 && sinceLast > static_cast<std::int64_t>(kReportMinimumSeconds));
    if (!due)
    {
        return;
    }
    m_lastReportSeconds.store(now);
    SendReport();
    m_reportCountDown.store(kReportCountDown);
}

void CAsioStatistics::SendReport()
{
    klhelper::BCommand report(kReportCommandType, kReportCommandClass, nullptr);
    klhelper::AddParamUInt32(report, summary::kOwnId, GetTransportClientID());
    for (const ReportGauge& entry : kReportGauges)
    {
        klhelper::AddParamUInt32(report, entry.parameter,
                                 static_cast<std::uint32_t>(GetValue(entry.gauge)));
    }
    // Nothing maintains the rate windows yet, so this stays 0.
    const std::uint64_t rate =
        std::max(GetGroupValue(0, TransferRateI), GetGroupValue(1, TransferRateI)) / 125;
    klhelper::AddParamUInt64(report, summary::kTransferRate, rate);
    SendBCommandToKeepAliveChannel(report, false);
}

std::shared_ptr<CAsioStatistics> CAsioStatistics::Get()
{
    return StatisticsSlot().Get();
}

void CAsioStatistics::Install(std::shared_ptr<CAsioStatistics> statistics)
{
    StatisticsSlot().Set(std::move(statistics));
}

void CountEvent(CAsioStatistics::Event event, std::uint64_t amount)
{
    if (const auto statistics = CAsioStatistics::Get())
    {
        statistics->Add(event, amount);
    }
}

void IncrementGauge(CAsioStatistics::Gauge gauge)
{
    if (const auto statistics = CAsioStatistics::Get())
    {
        statistics->Increment(gauge);
    }
}

void DecrementGauge(CAsioStatistics::Gauge gauge)
{
    if (const auto statistics = CAsioStatistics::Get())
    {
        statistics->Decrement(gauge);
    }
}

std::uint64_t ReadGauge(CAsioStatistics::Gauge gauge)
{
    const auto statistics = CAsioStatistics::Get();
    return statistics ? statistics->GetValue(gauge) : 0;
}

CStatisticsScope::CStatisticsScope(CAsioStatistics::Gauge gauge, std::uint64_t amount)
    : m_scope(CAsioStatistics::Get(), gauge, amount)
{
}

}  // namespace klasiolib

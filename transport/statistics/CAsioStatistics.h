#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "transport/statistics/CStatisticsBase.h"

namespace klasiolib
{

// The process-wide transport statistics: 41 event counters and 46 gauges,
// each update atomic. One instance is installed when the network side
// starts (Install); code that counts while none is installed counts nothing.
//
// Any thread.
class CAsioStatistics : public CStatisticsBase
{
public:
    enum Event : std::uint32_t
    {
        TransferRateI = 0,
        TransferRateO = 1,
        TransferRateIccmd = 2,
        TransferRateOccmd = 3,
        WaitForConnectFailed = 4,
        BCmdsForwarded = 5,
        IncomingConnects = 6,
        ConnectionGracefullyClosed = 7,
        ConnectionNotGracefullyClosed = 8,
        Reconnects = 9,
        ReceivedRouteCmdToClient = 10,
        RelayRouteCmdToClientFailed = 11,
        SentRouterCommand = 12,
        SentRouterCommandFailed = 13,
        ReceivedRouterCommand = 14,
        RelayRouterCommand = 15,
        RelayRouterCommandFailed = 16,
        ProcessRouterCommand = 17,
        RecvRCmdCompleteRoutingMap = 18,
        RecvRCmdChangeRoutingMap = 19,
        RecvRCmdAck = 20,
        RecvRCmdNoRoute = 21,
        SendRCmdAck = 22,
        SendRCmdCompleteRoutingMap = 23,
        SendRCmdChangeRoutingMap = 24,
        DuplicateKeepAlive = 25,
        RMAddClient = 26,
        RMRemoveClient = 27,
        RMAddClientRoute = 28,
        RMRemoveClientRoute = 29,
        RMUpdateClientRoute = 30,
        RMClientBecameDuplicate = 31,
        RMClientBecameUnique = 32,
        RMReadClient = 33,
        RMZombieRemoteSessionTimer = 34,
        ReceivedCmdByOfflineClient = 35,
        RecvSecureNetworkCommand = 36,
        SendSecureNetworkPacket = 37,
        SendSecureNetworkCommand = 38,
        RecvUdpPacket = 39,
        SentUdpPacket = 40,
        kEventCount = 41
    };

    enum Gauge : std::uint32_t
    {
        ActiveKeepAlives = 0,
        RoutingMapClients = 1,
        RoutingMapGlobalClientRoutes = 2,
        RoutingMapDirectClientRoutes = 3,
        RoutingMapDuplicateClients = 4,
        RoutingMapZombieRoutes = 5,
        RoutingMapZombieClients = 6,
        RoutingMapConcurrentReaders = 7,
        ConnectionCount = 8,
        ConnectionListSize = 9,
        ConnectionPort80 = 10,
        ConnectionPort443 = 11,
        ConnectionPort843 = 12,
        ConnectionPort5936 = 13,
        ConnectionPort5937 = 14,
        ConnectionPort5938 = 15,
        ConnectionPortUdp = 16,
        RemoteSessionCount = 17,
        RemoteSessionListSize = 18,
        RemoteSessionSessionTypeUnknown = 19,
        RemoteSessionSessionTypeKeepAlive = 20,
        RemoteSessionSessionTypeRoutingSession = 21,
        RemoteSessionSessionTypeMasterConnect = 22,
        RemoteSessionSessionTypePing = 23,
        RemoteSessionSessionTypeKeepAliveRequest = 24,
        RemoteSessionDirUnknown = 25,
        RemoteSessionDirIncoming = 26,
        RemoteSessionDirOutgoing = 27,
        RemoteSessionTypeUnknown = 28,
        RemoteSessionTypeTcp = 29,
        RemoteSessionTypeHttp = 30,
        RemoteSessionTypeUdp = 31,
        RoutingSessionCount = 32,
        RoutingSessionListSize = 33,
        RoutingSessionActiveSessions = 34,
        RoutingSessionPassiveSessions = 35,
        RoutingSessionActiveMembers = 36,
        RoutingSessionPassiveMembers = 37,
        RoutingSessionTypeUnknown = 38,
        RoutingSessionTypeClassic = 39,
        RoutingSessionTypeMeeting = 40,
        RoutingSessionMCSHandledByMe = 41,
        RoutingSessionMCSHandleByOther = 42,
        RoutingSessionMCSCommit = 43,
        RoutingSessionMCSAchieve = 44,
        RoutingSessionMCSProcess = 45,
        kGaugeCount = 46
    };

    CAsioStatistics();
    ~CAsioStatistics() override;

    static std::wstring EventName(std::uint32_t event);
    static std::wstring GaugeName(std::uint32_t gauge);

    std::uint64_t GetValue(Gauge gauge) const { return CStatisticsBase::GetValue(gauge); }
    std::uint64_t Increment(Gauge gauge) { return IncrementValue(gauge); }
    std::uint64_t Decrement(Gauge gauge) { return DecrementValue(gauge); }
    void Add(Event event, std::uint64_t amount) { AddToGroup(event, amount); }
    std::uint64_t GetTotal(Event event) const { return GetGroupTotal(event); }

    // A keep-alive session ended: "Active KeepAlives" down by one, then a
    // report when one is due.
    void KeepAliveEnded();
    // Sends a report when "Active KeepAlives" is 0, at least 120 s passed
    // since the last one, or every 1000th call once more than 9 s passed.
    void ReportIfDue();
    // The report (BCommand type 27, class 3) through the keep-alive channel.
    void SendReport();

    // The installed instance, or none.
    static std::shared_ptr<CAsioStatistics> Get();
    static void Install(std::shared_ptr<CAsioStatistics> statistics);

private:
    static constexpr std::int64_t kReportCountDown = 1000;
    static constexpr std::uint64_t kReportIntervalSeconds = 120;
    static constexpr std::uint64_t kReportMinimumSeconds = 9;

    std::atomic<std::int64_t> m_lastReportSeconds;
    std::atomic<std::int64_t> m_reportCountDown{kReportCountDown};
};

// Shortcuts for code that counts in the installed statistics, if any.
void CountEvent(CAsioStatistics::Event event, std::uint64_t amount);
void IncrementGauge(CAsioStatistics::Gauge gauge);
void DecrementGauge(CAsioStatistics::Gauge gauge);
std::uint64_t ReadGauge(CAsioStatistics::Gauge gauge);

// Adds an amount to a gauge for its lifetime (in the statistics installed at
// construction).
class CStatisticsScope
{
public:
    CStatisticsScope(CAsioStatistics::Gauge gauge, std::uint64_t amount);

private:
    CStatisticsBaseScope m_scope;
};

}  // namespace klasiolib

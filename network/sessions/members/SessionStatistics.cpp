#include "network/sessions/members/SessionStatistics.h"

#include <chrono>
#include <ctime>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/identity/MID.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/dates/DateTime.h"
#include "core/threads/RecurringTimer.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "network/keepalive/CSendCommandToMaster.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/BandwidthTest.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/statistics/ConnectionStatisticsReporter.h"
#include "network/statistics/IncomingConnectionsLog.h"
#include "settings/store/ISettings.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

constexpr std::uint8_t kSessionClass = klhelper::sessiontraffic::kClass;

// Rows of the session's statistics table.
enum Row : int
{
    kRowConnectionNumber = 0,
    kRowConnectionType = 33,
    kRowDuration = 35,
    kRowReconnects = 75,
    kRowEndReason = 76,
    kRowGracefullyClosed = 77,
    kRowUseUdp = 105,
    kRowUdpOverLan = 106,
    kRowBandwidth = 107,
    kRowLatency = 108,
    kRowRdpSession = 110,
    kRowUdpHeartbeatLost = 112,
    kRowPassiveConnectionType = 113,
    kRowMachineIdentifier = 115,
    kRowMaxUdpPunches = 116,
    kRowUdpReestablishments = 124,
    kRowUdpToRouterStatus = 125,
    kRowRouterActive = 126,
    kRowUdpActive = 127,
    kRowUdpToRouterActive = 128,
};

boost::posix_time::ptime ToUtc(std::chrono::system_clock::time_point time)
{
    return boost::posix_time::from_time_t(std::chrono::system_clock::to_time_t(time));
}

std::uint32_t DisplayedPartner(const KLSessionInformation& session)
{
    return session.partnerID2 != 0 ? session.partnerID2 : session.partnerID;
}

// Carrier slot 2 was in use: it has a carrier, left a state or was active.
bool UsedUdpToPartner(const klasiolib::RemoteSession& transport)
{
    return transport.GetCarrier(klasiolib::CarrierType_UdpToPartner) != nullptr ||
           transport.GetDeactivationState(klasiolib::CarrierType_UdpToPartner) != nullptr ||
           transport.GetActiveSeconds(klasiolib::CarrierType_UdpToPartner) > 0;
}

}  // namespace

SessionStatistics::SessionStatistics(KLSessionInformation& session)
    : KLSessionInformationMember(session), m_startTime(klhelper::GetTickCountSec())
{
}

SessionStatistics::~SessionStatistics()
{
    std::shared_ptr<klhelper::RecurringTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        timer.swap(m_reportTimer);
    }
    if (timer)
    {
        timer->Stop();
    }
}

std::uint32_t SessionStatistics::SecondsSinceStart() const
{
    return static_cast<std::uint32_t>(klhelper::GetTickCountSec() - m_startTime);
}

void SessionStatistics::OnSessionCreated()
{
    // Throws std::bad_weak_ptr for a record that is already gone.
    const std::shared_ptr<KLSessionInformation> record = GetSession().shared_from_this();
    // The report holds the record only while it runs: a record let go of
    // without its end is not kept alive by its own timer.
    const std::weak_ptr<KLSessionInformation> weakRecord = record;
    auto timer = klhelper::RecurringTimer::Create(
        [this, weakRecord]
        {
            if (const auto running = weakRecord.lock())
            {
                ReportTraffic(running);
            }
        },
        boost::posix_time::seconds(1), true, true);
    std::shared_ptr<klhelper::RecurringTimer> previous;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        previous = std::exchange(m_reportTimer, timer);
    }
    if (previous)
    {
        previous->Stop();
    }
    if (const auto reporter = GetConnectionStatisticsReporter())
    {
        reporter->IncrementActiveSessions();
    }
}

void SessionStatistics::OnSessionEnded()
{
    std::shared_ptr<klhelper::RecurringTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        timer.swap(m_reportTimer);
    }
    if (timer)
    {
        timer->Stop();
    }
    WriteIncomingConnectionLog();
    ReportUdpUsage();
    if (const auto reporter = GetConnectionStatisticsReporter())
    {
        reporter->DecrementActiveSessions();
    }
    SendSessionEndStatistics();
}

void SessionStatistics::SetStatisticsValue(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple flag =
        command.GetParam(klhelper::sessionstatistics::kEndStatistics);
    if (flag.Length() == 1)
    {
        GetSession().setup->endStatistics.store(flag.Data()[0] != 0);
        return;
    }
    m_values.SetFromCommand(command);
}

void SessionStatistics::ReportTraffic(const std::shared_ptr<KLSessionInformation>& record)
{
    const SessionSetup& setup = *record->setup;
    const auto transport = setup.remoteSession.lock();
    if (!transport || !setup.ipcHandler)
    {
        return;
    }
    klhelper::BCommand report(kTrafficReportType, kSessionClass, nullptr);
    // The interface link adds the session ID (parameter 252).
    namespace traffic = klhelper::sessiontraffic;
    klhelper::AddParamUInt8(report, traffic::kLan, setup.lan);
    const std::wstring carriers =
        setup.carrierControl ? setup.carrierControl->DescribeCarriers() : std::wstring();
    {
        std::lock_guard<std::mutex> lock(m_carriersMutex);
        if (carriers != m_reportedCarriers)
        {
            m_reportedCarriers = carriers;
            Log(klhelper::LogFormat(L"SessionStatistics: connection %1% over %2%") %
                    setup.GetConnectionNumber() % carriers,
                klhelper::LogLevelInfo);
        }
    }
    report.AddParam(traffic::kCarriers, carriers);
    report.AddParamUInt(traffic::kMaxDuration, setup.GetMaxDuration());
    report.AddParam(traffic::kSessionGuid, setup.sessionGuid);
    report.AddParam(traffic::kPartnerSessionGuid, setup.partnerSessionGuid);
    klhelper::AddParamUInt64(report, traffic::kBytesReceived, transport->GetBytesReceived());
    klhelper::AddParamUInt64(report, traffic::kBytesSent, transport->GetBytesSent());
    if (setup.lan || transport->GetCurrentCarrierType() == klasiolib::CarrierType_UdpToPartner)
    {
        klhelper::AddParamUInt8(
            report, traffic::kPrivateAddress,
            klhelper::IsPrivateIP(transport->GetRemoteIP(klasiolib::CarrierType_Router)));
    }
    setup.ipcHandler->SendCommandToGUI(report, kTrafficReportMask, true);
}

void SessionStatistics::WriteIncomingConnectionLog()
{
    const KLSessionInformation& session = GetSession();
    const SessionSetup& setup = *session.setup;
    // The partner's connection information reaches both ends; only the end
    // that was connected to keeps the record of an incoming connection.
    if (setup.meeting || !setup.partnerInformation || setup.initiator)
    {
        return;
    }
    const auto settings = GetSessionEnvironment().settings();
    if (!settings)
    {
        Log(L"SessionStatistics::WriteIncomingConnectionLog(): no settings, the record is lost",
            klhelper::LogLevelWarning);
        return;
    }
    IncomingConnection connection;
    connection.partnerID = std::to_wstring(DisplayedPartner(session));
    connection.localUser = GetLocalUserName();
    connection.partnerName = setup.partnerName;
    connection.start = ToUtc(setup.creationTime);
    connection.end = boost::posix_time::second_clock::universal_time();
    connection.connectionMode = session.connectionMode;
    connection.partnerSessionGuid = setup.partnerSessionGuid;
    connection.secondPartnerText = setup.secondPartnerText;
    LogIncomingConnection(*settings, GetLogDirectory(), connection);
}

void SessionStatistics::ReportUdpUsage()
{
    const SessionSetup& setup = *GetSession().setup;
    const std::uint32_t connectionNumber = setup.GetConnectionNumber();
    if (connectionNumber == 0)
    {
        return;
    }
    const auto transport = setup.remoteSession.lock();
    const auto reporter = GetConnectionStatisticsReporter();
    if (!transport || !reporter || !UsedUdpToPartner(*transport))
    {
        return;
    }
    reporter->SendUdpReport(connectionNumber, std::wstring(), std::wstring(), SecondsSinceStart(),
                            L"UDP", L"UDP");
}

void SessionStatistics::SendSessionEndStatistics()
{
    KLSessionInformation& session = GetSession();
    const SessionSetup& setup = *session.setup;
    if (!setup.endStatistics.load())
    {
        return;
    }
    bool udpOverLan = false;
    if (const auto transport = setup.remoteSession.lock())
    {
        using namespace klasiolib;
        if (const auto kind = transport->GetCarrierProtocol(CarrierSelector_CurrentCarrier))
        {
            m_values.SetValue(kRowConnectionType, *kind);
        }
        if (const auto kind = transport->GetCarrierProtocol(CarrierSelector_OtherCarrier))
        {
            m_values.SetValue(kRowPassiveConnectionType, *kind);
        }
        const auto router = transport->GetDeactivationState(CarrierType_Router);
        m_values.SetValue(kRowReconnects, transport->GetRouterReconnectCount());
        m_values.SetValue(kRowGracefullyClosed, router && router->GetShutdownGracefully() ? 1 : 0);
        m_values.SetValue(kRowUdpHeartbeatLost, transport->HasUdpToPartnerLostHeartbeat() ? 1 : 0);
        m_values.SetValue(kRowEndReason, transport->GetEndReason(CarrierType_Router));
        m_values.SetValue(kRowUdpReestablishments, transport->GetUdpToPartnerReRequestCount());
        m_values.SetValue(kRowUdpToRouterStatus, transport->GetUdpToRouterState());
        m_values.SetValue(kRowRouterActive, transport->GetActiveSeconds(CarrierType_Router));
        m_values.SetValue(kRowUdpActive, transport->GetActiveSeconds(CarrierType_UdpToPartner));
        m_values.SetValue(kRowUdpToRouterActive,
                          transport->GetActiveSeconds(CarrierType_UdpToRouter));
        udpOverLan = klhelper::IsPrivateIP(
            klhelper::IPToString(transport->GetRemoteIP(CarrierType_UdpToPartner)));
    }
    const auto settings = GetSessionEnvironment().settings();
    m_values.SetValue(kRowDuration, SecondsSinceStart());
    m_values.SetValue(kRowConnectionNumber, setup.GetConnectionNumber());
    m_values.SetValue(kRowUseUdp, settings && settings->GetBool(L"useUDP") ? 1 : 0);
    m_values.SetValue(kRowUdpOverLan, udpOverLan ? 1 : 0);
    if (settings)
    {
        m_values.SetValue(kRowMaxUdpPunches, settings->GetInt(L"UDPMaxPunches"));
    }
    const int consoleUser = GetSessionEnvironment().consoleUser();
    m_values.SetValue(kRowRdpSession, consoleUser != session.osSession ? 1 : 0);

    const std::int32_t capacity = setup.bandwidthTest ? setup.bandwidthTest->GetCapacity() : 0;
    const std::uint32_t roundTrip =
        setup.bandwidthTest ? setup.bandwidthTest->GetRoundTripTime() : 0;
    m_values.SetValue(kRowBandwidth, capacity > 0 ? capacity : -1);
    m_values.SetValue(kRowLatency,
                      roundTrip >= 1000 ? static_cast<std::int64_t>(roundTrip / 1000) : -1);
    Log(LogFormat(L"CGatewaySession[%1%]::EndSession(): Session to %2% ended. Estimated "
                  L"capacity=%3%kBit/s, Latency=%4%ms") %
            setup.transportNumber % DisplayedPartner(session) % capacity % (roundTrip / 1000),
        klhelper::LogLevelInfo);
    if (const auto mid = klhelper::MID::GetInstance())
    {
        m_values.SetText(kRowMachineIdentifier, mid->GetMIDString());
    }
    klhelper::BCommand command;
    if (BuildSessionStatisticsCommand(m_values, setup.localEndpoint, command))
    {
        if (settings)
        {
            CSendCommandToMaster::SendBCommandToMaster(*settings, command, setup.localEndpoint);
        }
        else
        {
            CSendCommandToMaster::SendBCommandToMaster(command, setup.localEndpoint);
        }
    }
}

std::wstring SessionStatisticsOSX::GetLocalUserName() const
{
    return klhelper::GetUserName(GetSession().osSession);
}

std::wstring SessionStatisticsOSX::GetLogDirectory() const
{
    return klhelper::CLogging::Instance().GetLogDirectory();
}

}  // namespace klnetwork

#include "network/sessions/members/CClientBandwidthEstimator.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/measurement/CCapacityTest.h"
#include "core/measurement/CRoundTripTimeTest.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/BandwidthTest.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{

using klhelper::BandwidthTestResult;
using klhelper::ClientBandwidthResult;

namespace bandwidthreport = klhelper::bandwidthreport;
constexpr std::uint32_t kKindCapacity = klhelper::BandwidthTestCapacity;
constexpr std::uint32_t kKindRoundTripTime = klhelper::BandwidthTestRoundTripTime;
constexpr std::uint32_t kDirectSlot = 2;

BandwidthTestResult AsTestResult(const ClientBandwidthResult& result)
{
    BandwidthTestResult converted;
    converted.testType = static_cast<std::int32_t>(result.kind);
    converted.value = result.value;
    converted.reliability = static_cast<std::int32_t>(result.reliability);
    return converted;
}

}  // namespace

std::uint32_t DisplayedPartnerID(const KLSessionInformation& session)
{
    return session.partnerID2 != 0 ? session.partnerID2 : session.partnerID;
}

CClientBandwidthEstimator::CClientBandwidthEstimator(
    const std::shared_ptr<klasiolib::Carrier>& carrier,
    const std::shared_ptr<KLSessionInformation>& session)
    : m_carrier(carrier), m_session(session)
{
}

std::unique_ptr<klhelper::CBandwidthEstimator> CClientBandwidthEstimator::Create(
    const std::shared_ptr<klasiolib::Carrier>& carrier, std::uint32_t packetSize,
    std::uint32_t overhead, const std::shared_ptr<KLSessionInformation>& session)
{
    auto estimator = std::make_unique<CClientBandwidthEstimator>(carrier, session);
    estimator->AddTest(std::make_unique<klhelper::CCapacityTest>(*estimator, packetSize, overhead));
    estimator->AddTest(std::make_unique<klhelper::CRoundTripTimeTest>(*estimator));
    return estimator;
}

bool CClientBandwidthEstimator::ProcessTestPacket(const klhelper::CCommand& packet)
{
    const bool answer = CBandwidthEstimator::ProcessTestPacket(packet);
    if (!IsStarted())
    {
        StartTests();
    }
    return answer;
}

void CClientBandwidthEstimator::SendTestPacket(const klhelper::CCommand& packet)
{
    const auto carrier = m_carrier.lock();
    if (carrier && !m_session.expired())
    {
        carrier->SendCmd(packet, nullptr, nullptr);
    }
}

void CClientBandwidthEstimator::SendTestPackets(const std::vector<klhelper::CCommand>& packets)
{
    for (const klhelper::CCommand& packet : packets)
    {
        SendTestPacket(packet);
    }
}

std::uint32_t CClientBandwidthEstimator::GetCarrierSlot() const
{
    const auto carrier = m_carrier.lock();
    return carrier ? static_cast<std::uint32_t>(carrier->GetCarrierType()) : 0;
}

std::uint32_t CClientBandwidthEstimator::GetCurrentCarrierSlot() const
{
    const auto carrier = m_carrier.lock();
    const auto session = carrier ? carrier->GetRemoteSession() : nullptr;
    return session ? session->GetCurrentCarrierType() : 0;
}

std::wstring CClientBandwidthEstimator::PeerName(const KLSessionInformation& session) const
{
    return GetCarrierSlot() == kDirectSlot ? std::to_wstring(DisplayedPartnerID(session))
                                           : L"Router";
}

void CClientBandwidthEstimator::LogResult(const std::wstring& peer, const BandwidthTestResult& old,
                                          const BandwidthTestResult& now) const
{
    int level = 0;
    if (old.reliability != now.reliability && old.reliability > 0)
    {
        level = klhelper::LogLevelInfo;
    }
    else if (old.value != now.value)
    {
        level = klhelper::LogLevelVerbose;
    }
    if (level == 0)
    {
        return;
    }
    const wchar_t* format = nullptr;
    if (now.testType == static_cast<std::int32_t>(kKindRoundTripTime))
    {
        format = L"Estimated RTT to %1%: %2% us, Reliability: %3%, Carrier: %4%";
    }
    else if (now.testType == static_cast<std::int32_t>(kKindCapacity))
    {
        format = L"Estimated Bandwidth Capacity to %1%: %2% kbit/s, Reliability: %3%, Carrier: %4%";
    }
    if (format != nullptr)
    {
        klhelper::Log(
            klhelper::LogFormat(format) % peer % now.value % now.reliability % GetCarrierSlot(),
            level);
    }
}

void CClientBandwidthEstimator::ReportResult(const BandwidthTestResult& result)
{
    const auto session = m_session.lock();
    BandwidthTestResult old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_ownResults.find(result.testType);
        if (found != m_ownResults.end())
        {
            old = found->second;
        }
    }
    if (session && !m_carrier.expired())
    {
        LogResult(PeerName(*session), old, result);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ownResults[result.testType] = result;
    }
    const std::uint32_t current = GetCurrentCarrierSlot();
    if (current != 0 && GetCarrierSlot() == current)
    {
        ReportResults(static_cast<std::uint32_t>(result.testType));
    }
}

void CClientBandwidthEstimator::StoreRouterResults(std::uint32_t kind, const Results& results)
{
    Results stored;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stored = m_routerResults[kind];
    }
    for (const ClientBandwidthResult& result : results)
    {
        const auto match = std::find_if(stored.begin(), stored.end(),
                                        [&](const ClientBandwidthResult& candidate)
                                        { return candidate.id == result.id; });
        LogResult(std::to_wstring(result.id),
                  match != stored.end() ? AsTestResult(*match) : BandwidthTestResult(),
                  AsTestResult(result));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routerResults[kind] = results;
}

CClientBandwidthEstimator::Results CClientBandwidthEstimator::Combine(
    std::uint32_t kind, const BandwidthTestResult& own, const Results& routerResults,
    std::uint32_t ownID)
{
    Results combined;
    for (const ClientBandwidthResult& partner : routerResults)
    {
        if (partner.id == ownID)
        {
            continue;
        }
        ClientBandwidthResult result = partner;
        result.reliability = static_cast<std::uint32_t>(
            std::min(own.reliability, static_cast<std::int32_t>(partner.reliability)));
        result.value =
            kind == kKindCapacity ? std::min(own.value, partner.value) : own.value + partner.value;
        combined.push_back(result);
    }
    return combined;
}

void CClientBandwidthEstimator::ReportResults(std::uint32_t kind)
{
    const auto session = m_session.lock();
    if (m_carrier.expired() || !session)
    {
        return;
    }
    Results results;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto own = m_ownResults.find(static_cast<std::int32_t>(kind));
        if (GetCarrierSlot() == kDirectSlot)
        {
            if (own != m_ownResults.end())
            {
                results.push_back({DisplayedPartnerID(*session), kind, own->second.value,
                                   static_cast<std::uint32_t>(own->second.reliability)});
            }
        }
        else if (kind == kKindCapacity || kind == kKindRoundTripTime)
        {
            const auto router = m_routerResults.find(kind);
            if (own != m_ownResults.end() && router != m_routerResults.end())
            {
                const std::uint32_t ownID = session->setup ? session->setup->localEndpoint : 0;
                results = Combine(kind, own->second, router->second, ownID);
            }
        }
    }
    if (results.empty() || session->sessionID == 0 || !session->setup)
    {
        return;
    }
    const SessionSetup& setup = *session->setup;
    if (setup.bandwidthTest)
    {
        if (kind == kKindCapacity)
        {
            const auto smallest =
                std::min_element(results.begin(), results.end(),
                                 [](const ClientBandwidthResult& a, const ClientBandwidthResult& b)
                                 { return a.value < b.value; });
            setup.bandwidthTest->SetCapacity(static_cast<std::int32_t>(smallest->value));
        }
        else if (kind == kKindRoundTripTime)
        {
            const auto largest =
                std::max_element(results.begin(), results.end(),
                                 [](const ClientBandwidthResult& a, const ClientBandwidthResult& b)
                                 { return a.value < b.value; });
            setup.bandwidthTest->SetRoundTripTime(largest->value);
        }
    }
    klhelper::BCommand report(bandwidthreport::kType, bandwidthreport::kClass, nullptr);
    report.AddParamUInt(klhelper::ipclink::ParamSessionId, session->sessionID);
    report.AddParamUInt(bandwidthreport::kKind, kind);
    klhelper::WriteClientBandwidthResults(report, bandwidthreport::kResults, results);
    if (setup.ipcHandler)
    {
        setup.ipcHandler->SendCommandToGUI(report, IPCHandler::kMaskInterfaceAndDesktop, true);
    }
}

}  // namespace klnetwork

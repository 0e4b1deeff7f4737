#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/measurement/BandwidthTestResult.h"
#include "core/measurement/CBandwidthEstimator.h"
#include "core/measurement/ClientBandwidthResult.h"

namespace klasiolib
{
class Carrier;
}

namespace klnetwork
{

class KLSessionInformation;

// The bandwidth estimator of one carrier of a client session: it sends the
// test packets on its carrier, logs and keeps its own figures per kind,
// combines them with the partner's figures that the router reports into
// end-to-end figures and reports those to the interface (type 22, class 2)
// while its carrier is the session's current one. It keeps the last
// capacity and round-trip time in the session's bandwidth test for the
// statistics.
//
// Threads: the carrier's strand and the I/O worker; one mutex guards the
// figures, and nothing is called while it is held. Holds carrier and session
// weakly and does nothing once either has gone.
class CClientBandwidthEstimator : public klhelper::CBandwidthEstimator
{
public:
    using Results = std::vector<klhelper::ClientBandwidthResult>;

    CClientBandwidthEstimator(const std::shared_ptr<klasiolib::Carrier>& carrier,
                              const std::shared_ptr<KLSessionInformation>& session);

    // With the capacity and round-trip tests registered.
    static std::unique_ptr<klhelper::CBandwidthEstimator> Create(
        const std::shared_ptr<klasiolib::Carrier>& carrier, std::uint32_t packetSize,
        std::uint32_t overhead, const std::shared_ptr<KLSessionInformation>& session);

    // The base's handling; the tests start with the partner's first packet.
    bool ProcessTestPacket(const klhelper::CCommand& packet) override;
    void SendTestPacket(const klhelper::CCommand& packet) override;
    void SendTestPackets(const std::vector<klhelper::CCommand>& packets) override;
    // A new own figure: logged, kept and, on the current carrier, reported.
    void ReportResult(const klhelper::BandwidthTestResult& result) override;

    // The router's list of a kind: each change logged, then kept.
    void StoreRouterResults(std::uint32_t kind, const Results& results);
    // The end-to-end list of the kind to the interface; the smallest
    // capacity and the largest round-trip time go to the statistics.
    void ReportResults(std::uint32_t kind);

    // This side to the router combined with the router to each partner: the
    // smaller reliability, and the smaller capacity or the summed round-trip
    // time. The record about this side itself (`ownID`) is skipped.
    static Results Combine(std::uint32_t kind, const klhelper::BandwidthTestResult& own,
                           const Results& routerResults, std::uint32_t ownID);

protected:
    // What the carrier answers: its slot (1 default, 2 direct UDP, 3 UDP to
    // the router) and its transport session's current slot; 0 when gone.
    virtual std::uint32_t GetCarrierSlot() const;
    virtual std::uint32_t GetCurrentCarrierSlot() const;

private:
    void LogResult(const std::wstring& peer, const klhelper::BandwidthTestResult& old,
                   const klhelper::BandwidthTestResult& now) const;
    std::wstring PeerName(const KLSessionInformation& session) const;

    const std::weak_ptr<klasiolib::Carrier> m_carrier;
    const std::weak_ptr<KLSessionInformation> m_session;
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Results> m_routerResults;
    std::map<std::int32_t, klhelper::BandwidthTestResult> m_ownResults;
};

// The partner's figure as the session shows it: the displayed partner ID,
// else the reported one.
std::uint32_t DisplayedPartnerID(const KLSessionInformation& session);

}  // namespace klnetwork

#pragma once

#include <memory>
#include <vector>

#include "core/measurement/CBandwidthEstimator.h"
#include "tests/support/ManualMeasurementClock.h"

namespace kltest
{

// A bandwidth estimator on a manual clock that keeps what it sends and
// reports instead of using a carrier. `sent` holds every packet in order;
// `batches` the number of packets of each SendTestPackets call.
class RecordingBandwidthEstimator : public klhelper::CBandwidthEstimator
{
public:
    explicit RecordingBandwidthEstimator(
        std::shared_ptr<ManualMeasurementClock> clock = std::make_shared<ManualMeasurementClock>())
        : CBandwidthEstimator(clock), m_manualClock(std::move(clock))
    {
    }

    void SendTestPacket(const klhelper::CCommand& packet) override { sent.push_back(packet); }
    void SendTestPackets(const std::vector<klhelper::CCommand>& packets) override
    {
        batches.push_back(packets.size());
        sent.insert(sent.end(), packets.begin(), packets.end());
    }
    void ReportResult(const klhelper::BandwidthTestResult& result) override
    {
        reports.push_back(result);
    }

    ManualMeasurementClock& Clock() { return *m_manualClock; }

    // Hands over what was sent so far and forgets it.
    std::vector<klhelper::CCommand> TakeSent()
    {
        std::vector<klhelper::CCommand> taken;
        taken.swap(sent);
        return taken;
    }

    std::vector<klhelper::CCommand> sent;
    std::vector<std::size_t> batches;
    std::vector<klhelper::BandwidthTestResult> reports;

private:
    std::shared_ptr<ManualMeasurementClock> m_manualClock;
};

}  // namespace kltest

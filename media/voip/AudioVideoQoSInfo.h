#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class IMeasurementClock;
}

namespace klmultimedia
{

// The quality-of-service state of one partner's video connection: the view
// and maximum sizes, and whether acknowledgements still come. More than 10 s
// without a newer acknowledgement while frames are sent (once any came at
// all) makes the connection "not connected" until the next one. Not
// synchronised: the owner locks around every call.
class AudioVideoQoSInfo
{
public:
    using Size = std::pair<std::int32_t, std::int32_t>;  // width, height

    AudioVideoQoSInfo(klhelper::ParticipantIdentifier participant,
                      std::shared_ptr<klhelper::IMeasurementClock> clock);

    void OnAcknowledged(std::uint32_t sequence);
    void OnFrameSent(std::int32_t sequence);
    void SetIgnored(bool ignored);
    void Reset();

    Size GetViewSize() const { return m_viewSize; }
    void SetViewSize(Size size) { m_viewSize = size; }
    Size GetMaximumSize() const { return m_maximumSize; }
    void SetMaximumSize(Size size) { m_maximumSize = size; }
    std::uint32_t GetHighestAcknowledged() const { return m_highestAcknowledged; }
    bool IsEstimateValid() const { return m_estimateValid; }
    void SetEstimateValid(bool valid) { m_estimateValid = valid; }
    bool AcksFlowing() const { return m_acksFlowing; }
    bool IsConnected() const { return m_connected; }
    bool IsIgnored() const { return m_ignored; }

private:
    static constexpr std::uint32_t kAckTimeoutMs = 10000;

    std::shared_ptr<klhelper::IMeasurementClock> m_clock;
    Size m_viewSize{640, 480};
    Size m_maximumSize{640, 480};
    bool m_ignored = false;
    std::uint32_t m_lastAckTime = 0;  // low 32 bits of the monotonic milliseconds
    std::uint32_t m_highestAcknowledged = 0;
    std::int32_t m_lastSentSequence = 0;
    std::uint32_t m_msSinceLastAck = 0;
    bool m_estimateValid = false;
    bool m_acksFlowing = false;
    klhelper::ParticipantIdentifier m_participant;
    bool m_connected = true;
};

}  // namespace klmultimedia

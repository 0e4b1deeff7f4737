/*
 * Tracks whether a partner still acknowledges the frames sent to it. A newer acknowledgement
 * restarts the timer and restores the connection; the timeout is checked only when a frame is
 * sent, so silence alone changes nothing.
 */
#include "media/voip/AudioVideoQoSInfo.h"

#include "core/logging/Logging.h"
#include "core/measurement/MeasurementClock.h"

namespace klmultimedia
{

AudioVideoQoSInfo::AudioVideoQoSInfo(klhelper::ParticipantIdentifier participant,
                                     std::shared_ptr<klhelper::IMeasurementClock> clock)
    : m_clock(clock ? std::move(clock) : klhelper::CreateSystemMeasurementClock()),
      m_participant(participant)
{
    m_lastAckTime = m_clock->NowMilliseconds();
}

void AudioVideoQoSInfo::OnAcknowledged(std::uint32_t sequence)
{
    // Duplicates and late arrivals do not restart the timer: after 7, another 7 or a 5 is ignored.
    if (sequence <= m_highestAcknowledged)
    {
        return;
    }
    m_acksFlowing = true;
    if (!m_connected)
    {
        klhelper::Log(klhelper::LogFormat(L"QoS: connection to %1% is back") % m_participant,
                      klhelper::LogLevelInfo);
    }
    m_connected = true;
    m_highestAcknowledged = sequence;
    m_lastAckTime = m_clock->NowMilliseconds();
}

void AudioVideoQoSInfo::OnFrameSent(std::int32_t sequence)
{
    m_lastSentSequence = sequence;
    m_msSinceLastAck = m_clock->NowMilliseconds() - m_lastAckTime;  // wraps with the clock
    // Exactly 10000 ms still counts as connected, 10001 does not.
    if (m_acksFlowing && m_msSinceLastAck > kAckTimeoutMs)
    {
        if (m_connected)
        {
            klhelper::Log(klhelper::LogFormat(
                              L"QoS: Invalid connection to %1% due to timeout, last ack %2% ms") %
                              m_participant % m_msSinceLastAck,
                          klhelper::LogLevelInfo);
        }
        m_connected = false;
    }
}

void AudioVideoQoSInfo::SetIgnored(bool ignored)
{
    m_ignored = ignored;
    if (ignored)
    {
        // Suspends the timeout until a newer acknowledgement arrives; clearing the ignored state
        // does not resume it.
        m_acksFlowing = false;
    }
}

void AudioVideoQoSInfo::Reset()
{
    // The highest sequence is kept, so after a reset only a higher one counts.
    m_estimateValid = false;
    m_acksFlowing = false;
    m_connected = true;
}

}  // namespace klmultimedia

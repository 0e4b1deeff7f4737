#include "media/video/CAudioVideoQoS.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/logging/Logging.h"
#include "core/measurement/MeasurementClock.h"
#include "media/voip/AudioVideoQoSInfo.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "session/CEventProperties.h"
#include "session/IEventHandler.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klmultimedia
{

namespace
{
using klhelper::ParticipantIdentifier;
using Session = std::shared_ptr<klgui::CServerClientBaseGUI>;

// Frames remembered for round-trip times: about 4 s at 25 frames a second.
constexpr std::uint32_t kQoSHistory = 100;
constexpr std::uint32_t kQoSVideoBit = 2;
// Frames smaller than this say little about the bandwidth: their delay is
// mostly latency.
constexpr std::uint32_t kQoSMinimumSizeThreshold = 2048;
constexpr std::uint32_t kQoSUnlimitedFps = 26;
constexpr std::uint32_t kQoSUnreachableFps = 2;

struct QoSSentFrame
{
    std::uint32_t sequence = 0;
    std::int64_t sendTimeUs = 0;
    std::uint32_t size = 0;
};

struct QoSAckRecord
{
    std::uint32_t sequence = 0;
    std::int64_t roundTripUs = 0;
    std::uint32_t size = 0;
    bool valid = false;
};

bool SessionSendsVideo(const Session& session)
{
    return session && (session->GetActiveAVChannels() & kQoSVideoBit) != 0;
}

// Partner input is 32-bit unsigned; a size above the signed range is as
// good as unlimited.
std::optional<std::int32_t> ReportedSize(const std::optional<std::uint32_t>& value)
{
    if (!value)
    {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(*value, std::numeric_limits<std::int32_t>::max()));
}

// A running minimum over the values above 0; empty while none was seen.
void LowerMinimum(std::optional<std::int32_t>& minimum, std::int32_t value)
{
    if (value > 0 && (!minimum || value < *minimum))
    {
        minimum = value;
    }
}

std::mutex g_audioVideoQoSMutex;
std::weak_ptr<CAudioVideoQoS::Implementation> g_audioVideoQoS;

}  // namespace

class CAudioVideoQoS::Implementation : public klshared::IEventHandler
{
public:
    explicit Implementation(std::shared_ptr<klhelper::IMeasurementClock> clock)
        : m_clock(clock ? std::move(clock) : klhelper::CreateSystemMeasurementClock())
    {
    }

    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override
    {
        if (type == klshared::EVENT_MEETING_REMOVED_PARTICIPANT && properties)
        {
            RemoveParticipant(
                ParticipantIdentifier(properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID)));
        }
    }

    // One partner's state; its lock guards every field.
    struct Partner
    {
        Partner(const ParticipantIdentifier& participant,
                const std::shared_ptr<klhelper::IMeasurementClock>& clock)
            : info(participant, clock)
        {
        }

        std::mutex lock;
        AudioVideoQoSInfo info;
        Connection connection;
        std::array<QoSAckRecord, kQoSHistory> ackRecords{};
        std::uint32_t bandwidthEstimate = 0;
        std::uint32_t frameSizeEstimate = 0;
        // A partner counts as watching until its status says otherwise.
        bool videoActive = true;
        bool subscribedToVideo = false;
    };
    using PartnerPtr = std::shared_ptr<Partner>;

    // The partner's record, or none.
    PartnerPtr Find(const ParticipantIdentifier& participant) const
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        const auto found = m_participants.find(participant);
        return found == m_participants.end() ? nullptr : found->second;
    }

    PartnerPtr FindOrCreate(const ParticipantIdentifier& participant)
    {
        if (auto partner = Find(participant))
        {
            return partner;
        }
        std::unique_lock<std::shared_mutex> lock(m_lock);
        auto& slot = m_participants[participant];
        if (!slot)
        {
            slot = std::make_shared<Partner>(participant, m_clock);
        }
        return slot;
    }

    std::vector<std::pair<ParticipantIdentifier, PartnerPtr>> Snapshot() const
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        return {m_participants.begin(), m_participants.end()};
    }

    void OnFrameSent(std::uint32_t sequence, std::int64_t sendTimeUs, std::uint32_t size)
    {
        {
            std::lock_guard<std::mutex> lock(m_sentLock);
            m_sentFrames[sequence % kQoSHistory] = {sequence, sendTimeUs, size};
            m_lastSentSequence = sequence;
        }
        for (const auto& entry : Snapshot())
        {
            std::lock_guard<std::mutex> lock(entry.second->lock);
            entry.second->info.OnFrameSent(static_cast<std::int32_t>(sequence));
        }
    }

    bool OnFrameAcknowledged(const ParticipantIdentifier& participant, std::uint32_t sequence,
                             std::uint32_t rateDivisor, std::uint32_t& bandwidth,
                             std::uint32_t& frameSize)
    {
        if (participant == klhelper::InvalidParticipantIdentifier)
        {
            return false;
        }
        std::array<QoSSentFrame, kQoSHistory> sent;
        std::uint32_t lastSent = 0;
        {
            std::lock_guard<std::mutex> lock(m_sentLock);
            sent = m_sentFrames;
            lastSent = m_lastSentSequence;
        }
        // Taken as it comes, a frame never sent would count as acknowledged
        // and make the lag of every later frame wrap around.
        if (sequence > lastSent)
        {
            klhelper::Log(klhelper::LogFormat(L"QoS: acknowledgement of frame %1% from %2% is "
                                              L"ignored, the last frame sent is %3%") %
                              sequence % participant.ToInt64() % lastSent,
                          klhelper::LogLevelWarning);
            return false;
        }
        const PartnerPtr partner = FindOrCreate(participant);
        {
            std::lock_guard<std::mutex> lock(partner->lock);
            partner->info.OnAcknowledged(sequence);
            const std::uint32_t slot = sequence % kQoSHistory;
            if (sent[slot].sequence == sequence)
            {
                partner->ackRecords[slot] = {sequence,
                                             m_clock->NowMicroseconds() - sent[slot].sendTimeUs,
                                             sent[slot].size, true};
            }
            // The divisor comes from the camera; one outside 1..100 would
            // divide by zero below.
            const std::uint32_t period =
                kQoSHistory / std::clamp<std::uint32_t>(rateDivisor, 1, 100);
            if (sequence % period != period - 1 || !Estimate(*partner, sent))
            {
                return false;
            }
        }
        Aggregate(bandwidth, frameSize);
        return true;
    }

    // Under the partner's lock: bandwidth and frame size from the frames
    // that took longer than the two fastest ones.
    static bool Estimate(Partner& partner, const std::array<QoSSentFrame, kQoSHistory>& sent)
    {
        const QoSAckRecord* fastest[2] = {nullptr, nullptr};
        for (std::uint32_t slot = 0; slot < kQoSHistory; ++slot)
        {
            QoSAckRecord& record = partner.ackRecords[slot];
            if (!record.valid)
            {
                continue;
            }
            if (record.sequence != sent[slot].sequence)
            {
                record.valid = false;
                continue;
            }
            // fastest[0] is the fastest, fastest[1] the next.
            if (!fastest[0] || record.roundTripUs < fastest[0]->roundTripUs)
            {
                fastest[1] = fastest[0];
                fastest[0] = &record;
            }
            else if (!fastest[1] || record.roundTripUs < fastest[1]->roundTripUs)
            {
                fastest[1] = &record;
            }
        }
        if (!fastest[0])
        {
            return false;
        }
        const QoSAckRecord& second = fastest[1] ? *fastest[1] : *fastest[0];
        const std::int64_t baseTime = (fastest[0]->roundTripUs + second.roundTripUs) / 2;
        const std::uint64_t baseSize =
            (static_cast<std::uint64_t>(fastest[0]->size) + second.size) / 2;
        const std::uint64_t threshold = std::max<std::uint64_t>(baseSize, kQoSMinimumSizeThreshold);

        std::uint64_t count = 0;
        std::uint64_t sizeSum = 0;
        std::int64_t delaySum = 0;
        for (const QoSAckRecord& record : partner.ackRecords)
        {
            if (record.valid && record.size > threshold && record.roundTripUs > baseTime)
            {
                ++count;
                sizeSum += record.size;
                delaySum += record.roundTripUs - baseTime;
            }
        }
        if (count == 0 || sizeSum == 0)
        {
            return false;
        }
        const std::uint64_t bytesPerSecond =
            sizeSum * 1000000 / static_cast<std::uint64_t>(delaySum);
        partner.bandwidthEstimate = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(bytesPerSecond, std::numeric_limits<std::uint32_t>::max()));
        partner.frameSizeEstimate = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            sizeSum / count + baseSize, std::numeric_limits<std::uint32_t>::max()));
        partner.info.SetEstimateValid(true);
        return true;
    }

    // The smallest bandwidth and the largest frame size over the partners
    // with video and an estimate; the outputs keep their values without one.
    void Aggregate(std::uint32_t& bandwidth, std::uint32_t& frameSize) const
    {
        std::optional<std::uint32_t> smallestBandwidth;
        std::uint32_t largestFrame = 0;
        for (const auto& [participant, partner] : Snapshot())
        {
            Session session;
            std::uint32_t partnerBandwidth = 0;
            std::uint32_t partnerFrame = 0;
            {
                std::lock_guard<std::mutex> lock(partner->lock);
                if (!partner->videoActive || !partner->info.IsEstimateValid())
                {
                    continue;
                }
                session = partner->connection.lock();
                partnerBandwidth = partner->bandwidthEstimate;
                partnerFrame = partner->frameSizeEstimate;
            }
            if (!SessionSendsVideo(session) || participant == session->GetMyParticipantIdentifier())
            {
                continue;
            }
            smallestBandwidth =
                std::min(smallestBandwidth.value_or(partnerBandwidth), partnerBandwidth);
            largestFrame = std::max(largestFrame, partnerFrame);
        }
        if (smallestBandwidth)
        {
            bandwidth = *smallestBandwidth;
        }
        if (largestFrame != 0)
        {
            frameSize = largestFrame;
        }
    }

    void SetSubscribedToVideo(const Connection& connection,
                              const ParticipantIdentifier& participant, bool subscribed)
    {
        if (participant == klhelper::InvalidParticipantIdentifier)
        {
            return;
        }
        const PartnerPtr partner = FindOrCreate(participant);
        std::lock_guard<std::mutex> lock(partner->lock);
        partner->subscribedToVideo = subscribed;
        if (partner->connection.expired())
        {
            partner->connection = connection;
        }
    }

    bool UpdateParticipant(const Connection& connection, const ParticipantIdentifier& participant,
                           std::optional<bool> videoActive, std::optional<std::int32_t> viewWidth,
                           std::optional<std::int32_t> viewHeight,
                           std::optional<std::int32_t> maxWidth,
                           std::optional<std::int32_t> maxHeight)
    {
        if (participant == klhelper::InvalidParticipantIdentifier)
        {
            return false;
        }
        std::optional<std::int32_t> minimum[4];  // max width, max height, view width, view height
        {
            const PartnerPtr partner = FindOrCreate(participant);
            std::lock_guard<std::mutex> lock(partner->lock);
            partner->connection = connection;
            if (videoActive)
            {
                if (*videoActive && !partner->videoActive)
                {
                    partner->info.Reset();
                }
                partner->videoActive = *videoActive;
            }
            if (viewWidth && viewHeight)
            {
                partner->info.SetViewSize({*viewWidth, *viewHeight});
            }
            if (maxWidth && maxHeight)
            {
                partner->info.SetMaximumSize({*maxWidth, *maxHeight});
            }
            LowerMinimum(minimum[0], partner->info.GetMaximumSize().first);
            LowerMinimum(minimum[1], partner->info.GetMaximumSize().second);
            LowerMinimum(minimum[2], partner->info.GetViewSize().first);
            LowerMinimum(minimum[3], partner->info.GetViewSize().second);
        }

        // Per session: whether any of its partners has video on.
        std::vector<std::pair<Session, bool>> sessions;
        for (const auto& [id, partner] : Snapshot())
        {
            Session session;
            bool active = false;
            AudioVideoQoSInfo::Size view;
            AudioVideoQoSInfo::Size maximum;
            {
                std::lock_guard<std::mutex> lock(partner->lock);
                session = partner->connection.lock();
                active = partner->videoActive;
                view = partner->info.GetViewSize();
                maximum = partner->info.GetMaximumSize();
            }
            if (!session || id == session->GetMyParticipantIdentifier())
            {
                continue;
            }
            auto known = std::find_if(sessions.begin(), sessions.end(),
                                      [&](const auto& entry) { return entry.first == session; });
            if (known == sessions.end())
            {
                known = sessions.insert(sessions.end(), {session, false});
            }
            if (active)
            {
                known->second = true;
                LowerMinimum(minimum[0], maximum.first);
                LowerMinimum(minimum[1], maximum.second);
                LowerMinimum(minimum[2], view.first);
                LowerMinimum(minimum[3], view.second);
            }
        }
        bool changed = false;
        for (const auto& [session, hasVideo] : sessions)
        {
            changed = SetSessionVideoBit(*session, hasVideo) || changed;
        }

        std::lock_guard<std::mutex> lock(m_sizeLock);
        std::int32_t* stored[4] = {&m_maxWidth, &m_maxHeight, &m_viewWidth, &m_viewHeight};
        for (int index = 0; index < 4; ++index)
        {
            if (minimum[index] && *minimum[index] != *stored[index])
            {
                *stored[index] = *minimum[index];
                changed = true;
            }
        }
        return changed;
    }

    // Only the video bit: the audio bit is the session's own business.
    static bool SetSessionVideoBit(klgui::CServerClientBaseGUI& session, bool on)
    {
        const std::uint32_t allowed = session.GetAllowedAVChannels();
        const std::uint32_t wanted = on ? (allowed | kQoSVideoBit) : (allowed & ~kQoSVideoBit);
        if (wanted == allowed)
        {
            return false;
        }
        session.SetAllowedAVChannels(wanted);
        return true;
    }

    void RemoveParticipant(const ParticipantIdentifier& participant)
    {
        PartnerPtr removed;
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            const auto found = m_participants.find(participant);
            if (found == m_participants.end())
            {
                return;
            }
            removed = found->second;
            m_participants.erase(found);
        }
        Session session;
        {
            std::lock_guard<std::mutex> lock(removed->lock);
            removed->videoActive = false;
            session = removed->connection.lock();
        }
        if (!session)
        {
            return;
        }
        for (const auto& [id, partner] : Snapshot())
        {
            std::lock_guard<std::mutex> lock(partner->lock);
            if (partner->videoActive && partner->connection.lock() == session &&
                id != session->GetMyParticipantIdentifier())
            {
                return;
            }
        }
        SetSessionVideoBit(*session, false);
    }

    void SetVideoActive(const Connection& connection, bool active)
    {
        const Session session = connection.lock();
        for (const auto& entry : Snapshot())
        {
            Partner& partner = *entry.second;
            std::lock_guard<std::mutex> lock(partner.lock);
            if (partner.subscribedToVideo && partner.connection.lock() == session)
            {
                partner.videoActive = active;
            }
        }
    }

    std::uint32_t GetFrameRateLimit() const
    {
        std::optional<std::uint32_t> minimumAcknowledged;
        bool anyUnreachable = false;
        for (const auto& [id, partner] : Snapshot())
        {
            Session session;
            std::uint32_t acknowledged = 0;
            {
                std::lock_guard<std::mutex> lock(partner->lock);
                const AudioVideoQoSInfo& info = partner->info;
                if (!info.IsConnected())
                {
                    anyUnreachable = true;
                    continue;
                }
                if (!partner->videoActive || info.IsIgnored() || !partner->subscribedToVideo ||
                    !info.AcksFlowing())
                {
                    continue;
                }
                session = partner->connection.lock();
                acknowledged = info.GetHighestAcknowledged();
            }
            if (SessionSendsVideo(session) && id != session->GetMyParticipantIdentifier())
            {
                minimumAcknowledged =
                    std::min(minimumAcknowledged.value_or(acknowledged), acknowledged);
            }
        }
        if (anyUnreachable)
        {
            return kQoSUnreachableFps;
        }
        std::uint32_t lastSent = 0;
        {
            std::lock_guard<std::mutex> lock(m_sentLock);
            lastSent = m_lastSentSequence;
        }
        if (lastSent == 0)
        {
            return kQoSUnlimitedFps;
        }
        const std::uint32_t lag = lastSent - minimumAcknowledged.value_or(0);
        if (lag <= 4)
        {
            return kQoSUnlimitedFps;
        }
        if (lag <= 6)
        {
            return 12;
        }
        return lag <= 10 ? 6 : kQoSUnreachableFps;
    }

    template <typename Predicate>
    bool AnyPartner(Predicate predicate) const
    {
        for (const auto& entry : Snapshot())
        {
            std::lock_guard<std::mutex> lock(entry.second->lock);
            if (predicate(*entry.second))
            {
                return true;
            }
        }
        return false;
    }

    bool AreAllParticipantsDisconnected() const
    {
        {
            std::shared_lock<std::shared_mutex> lock(m_lock);
            if (m_participants.empty())
            {
                return false;
            }
        }
        return !AnyPartner([](const Partner& partner) { return partner.info.IsConnected(); });
    }

    void ResetAll()
    {
        for (const auto& entry : Snapshot())
        {
            std::lock_guard<std::mutex> lock(entry.second->lock);
            entry.second->info.Reset();
        }
    }

    void SetIgnored(const ParticipantIdentifier& participant, bool ignored)
    {
        const PartnerPtr partner = Find(participant);
        if (!partner)
        {
            return;
        }
        std::lock_guard<std::mutex> lock(partner->lock);
        partner->info.SetIgnored(ignored);
    }

    void GetSizes(std::int32_t* view, std::int32_t* maximum) const
    {
        std::lock_guard<std::mutex> lock(m_sizeLock);
        view[0] = m_viewWidth;
        view[1] = m_viewHeight;
        maximum[0] = m_maxWidth;
        maximum[1] = m_maxHeight;
    }

private:
    const std::shared_ptr<klhelper::IMeasurementClock> m_clock;
    mutable std::mutex m_sentLock;  // the sent frames and the last sequence
    std::array<QoSSentFrame, kQoSHistory> m_sentFrames{};
    std::uint32_t m_lastSentSequence = 0;
    mutable std::shared_mutex m_lock;  // the map only
    std::map<ParticipantIdentifier, PartnerPtr> m_participants;
    mutable std::mutex m_sizeLock;
    std::int32_t m_viewWidth = 640;
    std::int32_t m_viewHeight = 480;
    std::int32_t m_maxWidth = 640;
    std::int32_t m_maxHeight = 480;
};

CAudioVideoQoS::CAudioVideoQoS(std::shared_ptr<klhelper::IMeasurementClock> clock)
{
    std::lock_guard<std::mutex> lock(g_audioVideoQoSMutex);
    m_impl = g_audioVideoQoS.lock();
    if (!m_impl)
    {
        m_impl = std::make_shared<Implementation>(std::move(clock));
        g_audioVideoQoS = m_impl;
        if (const auto hub = klshared::CEventHub::GetInstance())
        {
            hub->RegisterEvent(klshared::EVENT_MEETING_REMOVED_PARTICIPANT, m_impl);
        }
    }
}

// The implementation's event registration ends with its last handle.
CAudioVideoQoS::~CAudioVideoQoS() = default;

void CAudioVideoQoS::OnFrameSent(std::uint32_t sequence, std::int64_t sendTimeUs,
                                 std::uint32_t size)
{
    m_impl->OnFrameSent(sequence, sendTimeUs, size);
}

bool CAudioVideoQoS::OnFrameAcknowledged(const klhelper::ParticipantIdentifier& participant,
                                         std::uint32_t sequence, std::uint32_t rateDivisor,
                                         std::uint32_t& bandwidth, std::uint32_t& frameSize)
{
    return m_impl->OnFrameAcknowledged(participant, sequence, rateDivisor, bandwidth, frameSize);
}

void CAudioVideoQoS::SetSubscribedToVideo(const Connection& connection,
                                          const klhelper::ParticipantIdentifier& participant,
                                          bool subscribed)
{
    m_impl->SetSubscribedToVideo(connection, participant, subscribed);
}

bool CAudioVideoQoS::UpdateParticipant(
    const Connection& connection, const klhelper::ParticipantIdentifier& participant,
    std::optional<bool> /*audioActive*/, std::optional<bool> videoActive,
    std::optional<std::int32_t> viewWidth, std::optional<std::int32_t> viewHeight,
    std::optional<std::int32_t> maxWidth, std::optional<std::int32_t> maxHeight)
{
    return m_impl->UpdateParticipant(connection, participant, videoActive, viewWidth, viewHeight,
                                     maxWidth, maxHeight);
}

void CAudioVideoQoS::GetViewSize(std::int32_t& width, std::int32_t& height) const
{
    std::int32_t view[2];
    std::int32_t maximum[2];
    m_impl->GetSizes(view, maximum);
    width = view[0];
    height = view[1];
}

void CAudioVideoQoS::GetMaxSize(std::int32_t& width, std::int32_t& height) const
{
    std::int32_t view[2];
    std::int32_t maximum[2];
    m_impl->GetSizes(view, maximum);
    width = maximum[0];
    height = maximum[1];
}

void CAudioVideoQoS::SetVideoActive(const Connection& connection, bool active)
{
    m_impl->SetVideoActive(connection, active);
}

void CAudioVideoQoS::SetIgnored(const klhelper::ParticipantIdentifier& participant, bool ignored)
{
    m_impl->SetIgnored(participant, ignored);
}

bool CAudioVideoQoS::IsAnyParticipantIgnored() const
{
    return m_impl->AnyPartner([](const Implementation::Partner& partner)
                              { return partner.info.IsIgnored(); });
}

bool CAudioVideoQoS::AreAllParticipantsDisconnected() const
{
    return m_impl->AreAllParticipantsDisconnected();
}

std::uint32_t CAudioVideoQoS::GetFrameRateLimit() const
{
    return m_impl->GetFrameRateLimit();
}

void CAudioVideoQoS::RemoveParticipant(const klhelper::ParticipantIdentifier& participant)
{
    m_impl->RemoveParticipant(participant);
}

bool CAudioVideoQoS::SetAudioActive(const QualityReport& report)
{
    Connection connection;
    if (const auto directory = GetVoiceSessionDirectory())
    {
        connection = std::dynamic_pointer_cast<klgui::CServerClientBaseGUI>(
            directory->FindSession(report.sessionID));
    }
    // Parameters 5 and 6 carry the view size, 3 and 4 the maximum size.
    return UpdateParticipant(connection, report.participant, report.audioActive, report.value2,
                             ReportedSize(report.value5), ReportedSize(report.value6),
                             ReportedSize(report.value3), ReportedSize(report.value4));
}

void CAudioVideoQoS::ResetAll()
{
    m_impl->ResetAll();
}

}  // namespace klmultimedia

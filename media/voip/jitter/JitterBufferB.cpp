/*
 * Buffers received voice frames and decides at every get whether to play, wait or delete. Put
 * tells the status switcher about the frame, which may open the buffer, then updates the target
 * from the jitter estimator and stores the frame by stamp. Get advances m_getCount, lets Decide
 * compare the measured latency with that target, and has DeliverHead take the head out. m_getCount
 * is the clock of the whole class: entries remember its value at insertion, and latency is counted
 * in gets. Deletions made by either side gather in m_deletionsSinceLastGet until the end of the
 * next Get.
 */
#include "media/voip/jitter/JitterBufferB.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/statistics/PrintfText.h"
#include "media/voip/jitter/JitterBufferObserver.h"
#include "media/voip/jitter/StampOrder.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

// The consumption meters are sized for this many gets.
constexpr std::uint32_t kConsumptionGets = 500;
// Shorter shrinks and gaps are the buffer's ordinary steering, not worth a line.
constexpr double kShrinkAndMissingLogMs = 20.0;
// The most the buffer holds; also the farthest a stamp may jump, back or ahead,
// and still belong to the same stream (beyond, the sender began anew).
constexpr double kMaxBufferedMs = 20000.0;
// An excess beyond this is a backlog, deleted at once rather than frame by frame.
constexpr double kLargeExcessMs = 2000.0;
// Frames longer than this are few enough that any excess is deleted at once.
constexpr double kLongestFrameForGradualDeletionMs = 30.0;
// The played frames' latency histogram covers this much of the recent past.
constexpr double kLatencyWindowMs = 10000.0;
// The smallest target: one frame period of slack above the frame playing.
constexpr double kMinimumTargetMs = 20.0;
// The latency the buffer steers by is the mean of these two percentiles of
// the played frames': high enough that late frames of an ordinary burst
// still find their slot, below the outliers that a single spike leaves.
constexpr double kInPhaseUpperPercentile = 0.85;
constexpr double kInPhaseLowerPercentile = 0.75;

std::int64_t RoundHalfAway(double value)
{
    const double rounded = std::round(value);
    // Values outside the 64-bit range, and nan, fail this test, since casting them would be
    // undefined. Half the limit is returned so that a caller can still negate the result or add to
    // it; nan takes the positive one.
    if (!(rounded > -9.2e18 && rounded < 9.2e18))
    {
        return rounded < 0 ? std::numeric_limits<std::int64_t>::min() / 2
                           : std::numeric_limits<std::int64_t>::max() / 2;
    }
    return static_cast<std::int64_t>(rounded);
}

std::uint32_t FramesIn(double milliseconds, double frameLength)
{
    // Written as a negation so that nan gives 0 as well as a zero or negative length. The division
    // below truncates: 20 ms hold one 20 ms frame but no 30 ms frame.
    if (!(frameLength > 0))
    {
        return 0;
    }
    return static_cast<std::uint32_t>(milliseconds / frameLength);
}

}  // namespace

JitterBufferSettings JitterBufferSettings::FromUserSettings()
{
    JitterBufferSettings settings;
    const auto user = klshared::GetUserSettings();
    if (!user)
    {
        return settings;
    }
    namespace k = klshared::UserSettingsKeys;
    settings.fewDrops = user->GetBool(k::MultiMedia_AudioJBModeFewDrops);
    settings.behaviourLogging = user->GetBool(k::MultiMedia_AudioJBBehaviourLogging);
    settings.jitterLoggingMode = user->GetInt(k::MultiMedia_AudioJitterLoggingMode);
    return settings;
}

JitterBufferB::JitterBufferB(double frameLengthMs)
    : JitterBufferB(frameLengthMs, JitterBufferSettings::FromUserSettings())
{
}

// With 20 ms frames this gives at most 1000 frames, a large excess above 100, a latency window of
// 500 samples and a minimum target of 2. With 40 ms frames the large excess is 0, so Decide treats
// every excess as large. m_statusSwitcher is built from m_maxFrames, which therefore has to stay
// declared before it in the class.
JitterBufferB::JitterBufferB(double frameLengthMs, const JitterBufferSettings& settings)
    : m_frameLength(frameLengthMs),
      m_maxFrames(FramesIn(kMaxBufferedMs, frameLengthMs)),
      m_largeExcessFrames(frameLengthMs > kLongestFrameForGradualDeletionMs
                              ? 0
                              : static_cast<std::int32_t>(FramesIn(kLargeExcessMs, frameLengthMs))),
      m_statusSwitcher(m_maxFrames),
      m_estimator(frameLengthMs),
      m_latencyWindow(static_cast<std::int32_t>(FramesIn(kLatencyWindowMs, frameLengthMs))),
      m_verboseStatistics(klhelper::GetLogLevel() <= klhelper::LogLevelVerbose),
      m_extendedStatistics(settings.jitterLoggingMode != 0 && settings.jitterLoggingMode != 4)
{
    SetStreamInfo(false, false);
    SetMinimumTargetSize(FramesIn(kMinimumTargetMs, frameLengthMs) + 1);
    m_statusSwitcher.Connect([this](bool active) { OnSenderStatus(active); });
    m_latencyHistogram.GetHistogram().SetBinWidth(1);
    m_latencyHistogram.GetHistogram().Init();
    m_latencyHistogram.SetWindowSize(m_latencyWindow);
    m_consumptionStatistics.Start(kConsumptionGets);
    if (settings.behaviourLogging)
    {
        m_observer = std::make_unique<JitterBufferObserver>();
        m_observer->SetDirectory(klhelper::CLogging::Instance().GetLogDirectory());
    }
    m_estimator.SetMode(settings.fewDrops ? 1 : 0);
}

JitterBufferB::~JitterBufferB() = default;

void JitterBufferB::Reset()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_statusSwitcher.Reset();  // a running buffer drains
    m_estimator.Reset();
    Clear();
}

// Forgets the stored stream but not the steering: the state, the targets, m_getCount and the
// pending deletion count remain. Without a last stamp the next frame is accepted whatever its
// stamp, and with m_consumerStarted false the trimming in Put applies again until the next Decide.
void JitterBufferB::Clear()
{
    m_entries.clear();
    m_consumerStarted = false;
    m_lastInsertedStamp.reset();
    m_latencyHistogram.Clear();
    m_consumptionStatistics.Reset();
}

std::uint32_t JitterBufferB::SetMinimumTargetSize(std::uint32_t frames)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_minimumTargetSize = frames;
    // A higher minimum raises the target at once. A lower one leaves it alone until UpdateTarget
    // next changes the suggestion.
    m_targetSize = std::max(m_targetSize, frames);
    return frames;
}

// Called by the switcher while the mutex is held, also from within Put. Closing leads to Draining
// from any state, so stored frames are still played out. Opening from Shut or Draining throws away
// what is left of the earlier stream before ramping up; a buffer that is already RampingUp or
// Running keeps its frames.
void JitterBufferB::OnSenderStatus(bool active)
{
    m_estimator.OnSenderStatusChanged(active);
    m_arrivalStatistics.SetActive(active);
    m_sequenceStatistics.SetActive(active);
    if (!active)
    {
        m_state = Draining;
    }
    else if (m_state == Shut || m_state == Draining)
    {
        Clear();
        m_state = RampingUp;
    }
}

double JitterBufferB::InPhaseLatency() const
{
    const Histogram<int>& latencies = m_latencyHistogram.GetHistogram();
    return (static_cast<double>(latencies.GetPercentile(kInPhaseUpperPercentile, false)) +
            latencies.GetPercentile(kInPhaseLowerPercentile, false)) /
           2.0;
}

// The frames by which the latency must grow (positive) or shrink (negative). The band from -1.5 up
// to but not including 0.5 counts as on target, so the buffer does not swing between inserting and
// deleting. With a target of 5, a latency of 3.5 gives 2, a latency of 6.5 gives 0 and a latency
// of 7 gives -2.
std::int64_t JitterBufferB::TargetDeviation() const
{
    const double d = static_cast<double>(m_targetSize) - InPhaseLatency();
    return (d >= 0.5 || d < -1.5) ? RoundHalfAway(d) : 0;
}

// Follows a rising estimate at once and a falling one only after it has dropped clearly, so small
// changes do not move the target. From a suggestion of 5, a jitter of 3.6 gives c = 4.1, which is
// within 1.0 and changes nothing; a jitter of 3.4 gives 3.9 and lowers the suggestion to 4.
void JitterBufferB::UpdateTarget()
{
    const double c = std::max<double>(m_minimumTargetSize, m_estimator.GetJitter()) + 0.5;
    const double suggested = m_suggestedTargetSize;
    if (c > suggested || std::fabs(c - suggested) > 1.0)
    {
        // The estimate is at most 1.2 × its 4-s limit: it fits.
        m_suggestedTargetSize = static_cast<std::uint32_t>(RoundHalfAway(c));
        m_targetSize = std::max(m_suggestedTargetSize, m_minimumTargetSize);
    }
}

// Counted deletions show up in the statistics of the next get and restart the pause between small
// deletions in Decide. The trimming before the first get is not counted, as playout has not begun.
void JitterBufferB::RemoveOldest(std::size_t count, bool counted)
{
    count = std::min(count, m_entries.size());
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(count));
    if (counted)
    {
        m_deletionsSinceLastGet += static_cast<std::uint32_t>(count);
    }
}

void JitterBufferB::Put(const JitterBufferPacket& packet)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_observer)
    {
        m_observer->PutStart(m_getCount, packet.stamp, m_targetSize, InPhaseLatency(), GetSize());
    }
    m_statusSwitcher.OnPacket(packet.stamp);  // may open: clears and ramps up first
    // In Shut and Draining the frame has only informed the switcher and is not stored.
    if (m_state == RampingUp || m_state == Running)
    {
        const std::int64_t now = klhelper::GetTimeMicroseconds();
        // The limit is applied before the new frame goes in, so that frame and its placeholders
        // come on top of it until the next Put.
        if (m_entries.size() > m_maxFrames)
        {
            RemoveOldest(m_entries.size() - m_maxFrames, true);
        }
        // Leaves room for the frame about to be stored: with a target of 5 and 5 entries one is
        // removed, and Store brings the count back to 5. A target of 0 removes them all.
        if (!m_consumerStarted && m_entries.size() >= m_targetSize)
        {
            // Before the first get a start keeps only the newest frames.
            RemoveOldest(m_entries.size() - (m_targetSize == 0 ? 0 : m_targetSize - 1), false);
        }
        if (IsFarJump(packet.stamp))
        {
            // The stamps come from the partner: a jump ahead this far would
            // be one placeholder per missing stamp, one back this far a
            // sender that began anew (its stamps would all count as late).
            // Start again at the new stamp, the delay measurements too.
            m_deletionsSinceLastGet += static_cast<std::uint32_t>(m_entries.size());
            Clear();
            m_estimator.OnSenderStatusChanged(true);
        }
        m_arrivalStatistics.AddArrival(packet.stamp);
        m_sequenceStatistics.AddStamp(packet.stamp);
        // The estimator gets m_getCount as the arrival time. That clock moves only with gets, so
        // frames that come before the consumer has started would all seem to arrive together.
        if (m_consumerStarted)
        {
            m_estimator.AddPacket(packet.stamp, m_getCount);
        }
        UpdateTarget();
        Store(packet, now);
    }
    if (m_observer)
    {
        m_observer->PutEnd(m_getCount, packet.stamp, m_targetSize, InPhaseLatency(), GetSize());
    }
}

// The limit itself still belongs to the stream: with 1000 frames at most, a stamp 1000 ahead is
// stored behind 999 placeholders, while 1001 starts anew. The first frame after Clear has nothing
// to be compared with and is never far.
bool JitterBufferB::IsFarJump(std::int32_t stamp) const
{
    if (!m_lastInsertedStamp)
    {
        return false;
    }
    const std::int64_t ahead = StampDistance(stamp, *m_lastInsertedStamp);
    const std::int64_t farthest = m_maxFrames;
    return ahead > farthest || ahead < -farthest;
}

// Keeps the entries' stamps consecutive, which lets a late frame find its slot by plain
// subtraction. After a last stamp of 7, stamp 10 appends placeholders 8 and 9 and then itself; if
// 9 comes later with 8 at the head, its distance of 1 is the index of its slot.
void JitterBufferB::Store(const JitterBufferPacket& packet, std::int64_t now)
{
    Entry entry{packet, Frame, m_getCount, now};
    if (!m_lastInsertedStamp)
    {
        m_entries.push_back(std::move(entry));
        m_lastInsertedStamp = packet.stamp;
        return;
    }
    const std::int64_t ahead = StampDistance(packet.stamp, *m_lastInsertedStamp);
    if (ahead > 0)
    {
        for (std::int64_t missing = 1; missing < ahead; ++missing)
        {
            Entry placeholder;
            // The sum is unsigned because stamps may wrap: the one after 2147483647 is
            // -2147483648, and signed addition would overflow there.
            placeholder.packet.stamp =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(*m_lastInsertedStamp) +
                                          static_cast<std::uint32_t>(missing));
            placeholder.packet.marker = 1;
            placeholder.kind = Placeholder;
            placeholder.insertGetCount = m_getCount;
            placeholder.arrivalTime = now;
            m_entries.push_back(std::move(placeholder));
        }
        m_entries.push_back(std::move(entry));
        m_lastInsertedStamp = packet.stamp;
        return;
    }
    // Late or repeated: it may still fill its placeholder.
    if (m_entries.empty())
    {
        return;
    }
    const std::int64_t distance = StampDistance(packet.stamp, m_entries.front().packet.stamp);
    // A negative distance means that the slot has already been played or deleted, so the frame is
    // too late and is dropped.
    if (distance < 0 || distance >= static_cast<std::int64_t>(m_entries.size()))
    {
        return;
    }
    Entry& slot = m_entries[static_cast<std::size_t>(distance)];
    // A slot that holds a frame makes this one a repeat, and the first copy stays. A filled slot
    // takes the current get count, not the placeholder's: a frame that comes 3 gets after its gap
    // was noticed and plays one get later counts a latency of 1, which tells Decide how little
    // time was to spare.
    if (slot.kind == Placeholder)
    {
        slot.packet = packet;
        slot.kind = LateFrame;
        slot.insertGetCount = m_getCount;
        slot.arrivalTime = now;
    }
}

void JitterBufferB::SenderStopped(std::int32_t lastStamp)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_statusSwitcher.Close(lastStamp);
}

// Plans a get in RampingUp or Running. ResultSourcePacket only means that the head is to be taken,
// as DeliverHead finds out whether it is a placeholder. A get that deletes frames still plays the
// next one, if there is one.
JitterBufferResult JitterBufferB::Decide()
{
    m_consumerStarted = true;
    JitterBufferResult result = ResultSourcePacket;
    std::int64_t shift = 0;
    if (!m_lastInsertedStamp)
    {
        result = ResultEmptyReasonStatusRampingUp;
    }
    else
    {
        // The sample is taken before the decision, so a head that is held back is measured again
        // on the next get. Placeholders have no arrival of their own and are left out. As Get has
        // already advanced the count, a frame played on the first get after its arrival measures
        // 1.
        if (!m_entries.empty() && m_entries.front().kind != Placeholder)
        {
            m_latencyHistogram.Push(m_getCount - m_entries.front().insertGetCount);
        }
        const std::int64_t deviation = TargetDeviation();
        if (deviation > 0)
        {
            m_dropWholeExcess = false;
            result = m_state == RampingUp ? ResultEmptyReasonStatusRampingUp
                                          : ResultEmptyReasonInsertion;
            // Playing nothing makes all later frames wait one get more. With a target of 5 and a
            // latency of 3.5, the offsets alone give 4.5 and then 5.5, so two gets insert and the
            // third plays.
            shift = 1;
        }
        else
        {
            std::size_t deleted = 0;
            if (deviation == 0)
            {
                m_dropWholeExcess = false;
            }
            else
            {
                const std::int64_t excess = -deviation;
                // Once set, the flag stays until the deviation is back to zero or above. A backlog
                // is thus removed completely, even when the excess that remains on a later get is
                // below the large limit.
                if (excess > m_largeExcessFrames)
                {
                    m_dropWholeExcess = true;
                }
                if (!m_entries.empty())
                {
                    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                        excess, static_cast<std::int64_t>(m_entries.size())));
                    // Small excesses are worked off gently: after a get with a counted deletion,
                    // the next two gets delete nothing, and only then is the coin thrown.
                    // Deletions made in Put restart this pause too.
                    if (m_dropWholeExcess)
                    {
                        deleted = n;
                    }
                    else if (m_getsSinceDeletion >= 2)
                    {
                        // One frame, on one get in two on average.
                        const double draw = static_cast<double>(m_coin() - m_coin.min()) /
                                            static_cast<double>(m_coin.max() - m_coin.min());
                        deleted = static_cast<std::size_t>(draw + 0.5);
                    }
                    RemoveOldest(deleted, true);
                }
            }
            // Three deleted frames let the remaining ones play three gets sooner, a shift of -3.
            // If nothing is left to play, this get passes without a frame and adds one, which
            // makes -2, or +1 when nothing was deleted.
            shift = -static_cast<std::int64_t>(deleted);
            if (m_entries.empty())
            {
                result = ResultEmptyReasonEmptyBuffer;
                shift += 1;
            }
            else
            {
                result = ResultSourcePacket;
            }
        }
    }
    // The past samples move along with the change just made. Otherwise the percentiles would show
    // it only after many new samples, and the following gets would correct the same deviation
    // again.
    if (shift != 0)
    {
        // Every frame still stored now waits that much longer or shorter.
        m_latencyHistogram.OffsetAll(static_cast<int>(shift));
    }
    m_getsSinceDeletion = m_deletionsSinceLastGet != 0 ? 0 : m_getsSinceDeletion + 1;
    return result;
}

// Needs at least one entry. The head is removed even when it is a placeholder, so a lost frame
// takes up its own get. With 8 missing and 9 present, the caller receives stamp 8 with the payload
// of 9, and the next get finds 9 at the head.
JitterBufferResult JitterBufferB::DeliverHead(JitterBufferPacket& packet)
{
    const Entry head = std::move(m_entries.front());
    m_entries.pop_front();
    packet = head.packet;
    if (head.kind != Placeholder)
    {
        return ResultSourcePacket;
    }
    if (!m_entries.empty() && m_entries.front().kind != Placeholder)
    {
        // The next frame stands in for the missing one (its redundancy can
        // rebuild it); it stays for the next get.
        const JitterBufferPacket& next = m_entries.front().packet;
        packet.data = next.data;
        packet.marker = next.marker;
        packet.info = next.info;
        return ResultNextSourcePacketReasonMissingSourcePacket;
    }
    return ResultEmptyReasonMissingSourcePacket;
}

JitterBufferResult JitterBufferB::Get(JitterBufferPacket& packet, std::int64_t timeUs)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::int64_t now = timeUs == 0 ? klhelper::GetTimeMicroseconds() : timeUs;
    // The period and tick counts also run while the buffer is shut, before the state is looked at.
    m_consumptionStatistics.Update(now);
    m_arrivalStatistics.Tick();

    packet = JitterBufferPacket();
    JitterBufferResult result = ResultEmptyReasonStatusShut;
    if (m_state != Shut)
    {
        // Must come before Decide and DeliverHead, since ages are taken from the advanced count.
        // It rests in Shut, which is entered only with no entries left, so no stored age depends
        // on it.
        ++m_getCount;
        // Draining plays the stored frames one per get, with no insertion or deletion. The get
        // that finds nothing left shuts the buffer and already returns the shut result.
        if (m_state == Draining)
        {
            if (m_entries.empty())
            {
                m_state = Shut;
            }
            else
            {
                result = DeliverHead(packet);
            }
        }
        else
        {
            result = Decide();
            // Ramping up ends at the first get for which the latency is no longer below the
            // target, even if the buffer turns out to be empty. From then on the same shortage is
            // reported as an insertion.
            if (m_state == RampingUp && result != ResultEmptyReasonStatusRampingUp)
            {
                m_state = Running;
            }
            if (result == ResultSourcePacket)
            {
                result = DeliverHead(packet);
            }
        }
    }
    // Gives all empty results the same form. A missing frame needs it most, as DeliverHead has
    // already copied the placeholder's stamp into the packet.
    if (result != ResultSourcePacket && result != ResultNextSourcePacketReasonMissingSourcePacket)
    {
        packet.stamp = 0;
        packet.marker = 1;
        packet.data.reset();
    }
    if (m_state != Shut)
    {
        RunBookkeeping(result);
    }
    if (m_observer)
    {
        m_observer->GetEnd(m_getCount, result, packet.stamp, m_deletionsSinceLastGet, m_targetSize,
                           InPhaseLatency(), static_cast<std::uint32_t>(m_entries.size()));
    }
    m_boxStatistics.Record(result, m_deletionsSinceLastGet, static_cast<std::int32_t>(m_targetSize),
                           static_cast<std::int32_t>(m_entries.size()));
    // Cleared last, because Decide, the bookkeeping, the observer and the statistics all read it.
    // What Put deletes from here on belongs to the next get.
    m_deletionsSinceLastGet = 0;
    return result;
}

// Adds up consecutive gets without a regular frame and logs the run when it ends. With 20 ms
// frames a run of one is exactly 20 ms and stays silent, while two make 40 ms and are logged. The
// run is cleared at any log level, so raising the level later shows no old counts.
void JitterBufferB::RunBookkeeping(JitterBufferResult result)
{
    if (result >= ResultEmptyReasonEmptyBuffer && result <= ResultEmptyReasonInsertion)
    {
        ++m_missingRun;
        return;
    }
    if (result == ResultNextSourcePacketReasonMissingSourcePacket)
    {
        return;
    }
    if (klhelper::GetLogLevel() <= klhelper::LogLevelVerbose)
    {
        const double latency = InPhaseLatency();
        if (m_deletionsSinceLastGet * m_frameLength > kShrinkAndMissingLogMs)
        {
            klhelper::Log(PrintfText(L"%lsJB ** buffer shrink: Removed %d old frames (each %fms) "
                                     L"(target_size = %d frames, estim_size = %lf frames)",
                                     m_logPrefix.c_str(), static_cast<int>(m_deletionsSinceLastGet),
                                     m_frameLength, static_cast<int>(m_targetSize), latency),
                          klhelper::LogLevelVerbose);
        }
        if (m_missingRun * m_frameLength > kShrinkAndMissingLogMs)
        {
            klhelper::Log(PrintfText(L"%lsJB ** missing frames: Simulated %d frames (each %fms) "
                                     L"(target_size = %d frames, estim_size = %lf frames)",
                                     m_logPrefix.c_str(), static_cast<int>(m_missingRun),
                                     m_frameLength, static_cast<int>(m_targetSize), latency),
                          klhelper::LogLevelVerbose);
        }
    }
    m_missingRun = 0;
}

// Looks at the head regardless of the state and of any steering, so the next Get may still hold
// this entry back or delete it. An empty buffer leaves the packet untouched, and a late frame
// counts as a frame.
JitterBufferPeek JitterBufferB::Peek(JitterBufferPacket& packet)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_entries.empty())
    {
        return JitterBufferPeek::Empty;
    }
    packet = m_entries.front().packet;
    return m_entries.front().kind == Placeholder ? JitterBufferPeek::Placeholder
                                                 : JitterBufferPeek::Frame;
}

std::uint32_t JitterBufferB::GetSize()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<std::uint32_t>(m_entries.size());
}

void JitterBufferB::SetLogPrefix(const std::wstring& prefix, const std::wstring& name)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_logPrefix = prefix;
    m_statisticsName = name;
    m_statusSwitcher.SetLogPrefix(prefix);
}

void JitterBufferB::SetObserverName(const std::wstring& name)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The observer exists only with behaviour logging on; otherwise the name is ignored.
    if (m_observer)
    {
        m_observer->Open(name);
    }
}

void JitterBufferB::SetStreamInfo(bool lossless, bool ordered)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_estimator.SetStreamInfo(lossless, ordered);
}

JitterBufferB::State JitterBufferB::GetState()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_state;
}

// Returns a copy, so the caller can walk it without the lock while Put and Get go on.
std::deque<JitterBufferB::EntryView> JitterBufferB::GetEntries()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::deque<EntryView> view;
    for (const auto& entry : m_entries)
    {
        view.push_back({entry.packet.stamp, entry.kind});
    }
    return view;
}

double JitterBufferB::GetInPhaseLatency()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return InPhaseLatency();
}

void JitterBufferB::WriteStatistics()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Runs whatever the log level: the reports start new periods.
    const auto log = [](const std::wstring& line) { klhelper::Log(line, klhelper::LogLevelInfo); };
    log(m_logPrefix + L"JitterBuffer statistics block ( JBS ): -------------------");
    const std::wstring p = L"JBS (" + m_statisticsName + L"): ";
    // Returning here skips the resets below, so the other statistics keep their counts for a later
    // block.
    if (m_boxStatistics.IsAlwaysShut())
    {
        log(p + L"JitterBuffer shut permanently!");
        return;
    }
    log(PrintfText(L"%lsFrame length: %f ms", p.c_str(), m_frameLength));
    m_boxStatistics.WriteReport(p, m_verboseStatistics);
    m_boxStatistics.Reset();
    m_sequenceStatistics.Report(p);
    m_arrivalStatistics.Report(p);
    // The parts below are written for any jitterLoggingMode except 0 and 4.
    if (!m_extendedStatistics)
    {
        return;
    }
    m_estimator.Report(p, L"");
    log(PrintfText(L"%lsSuggested target size: %d", p.c_str(),
                   static_cast<int>(m_suggestedTargetSize)));
    log(p + L"Jitter buffer latencies: -----------------");
    log(p + L"  Latencies: " + m_latencyHistogram.GetHistogram().ToString());
    log(PrintfText(L"%ls  In-phase latency: %lf", p.c_str(), InPhaseLatency()));
    log(PrintfText(L"%lsConsumption period statistics (#samples=%d): -----------------", p.c_str(),
                   static_cast<int>(kConsumptionGets)));
    log(p + L"  Get period in ms:                          " +
        m_consumptionStatistics.Single().GetHistogram().ToString());
    log(p + L"  Get period in ms (averaged over 10 gets):  " +
        m_consumptionStatistics.Averaged().GetHistogram().ToString());
}

}  // namespace klmultimedia

#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "media/audio/capture/SenderStatusSwitcher.h"
#include "media/statistics/ArrivalSequenceStatistics.h"
#include "media/statistics/JitterBufferBoxStatistics.h"
#include "media/statistics/JitterEstimatorB.h"
#include "media/statistics/WindowedHistogram.h"
#include "media/voip/jitter/ArrivalFrequencyStatistics.h"
#include "media/voip/jitter/ConsumptionPeriodStatistics.h"
#include "media/voip/jitter/IJitterBuffer.h"

namespace klmultimedia
{

class JitterBufferObserver;

// The settings a jitter buffer reads when it is made.
struct JitterBufferSettings
{
    bool fewDrops = false;               // "MultiMedia\AudioJBModeFewDrops"
    bool behaviourLogging = false;       // "MultiMedia\AudioJBBehaviourLogging": matrix files
    std::int32_t jitterLoggingMode = 0;  // "MultiMedia\AudioJitterLoggingMode"

    // From the process's user settings; the defaults without them.
    static JitterBufferSettings FromUserSettings();
};

// The de-jitter buffer of one received voice stream. On every Get it plays
// the head frame, plays nothing so that the buffer grows, or throws old
// frames away so that it shrinks, steering the measured latency of the
// played frames (a sliding histogram) towards the jitter estimator's target.
// Gaps in the stamps are filled with placeholders, so that a lost frame is
// reported as missing at its time and a late one can still take its place.
// Stamps are compared in serial-number order, so they may wrap; one that
// jumps further back or ahead than the buffer holds starts it anew.
//
// Put runs on the network side and Get on the playout side: every operation
// holds one recursive mutex for its whole length. The sender-status switcher
// calls back into the buffer under that mutex.
class JitterBufferB : public IJitterBuffer
{
public:
    enum State : std::uint32_t
    {
        Shut = 0,
        RampingUp = 1,
        Draining = 2,
        Running = 3,
    };

    explicit JitterBufferB(double frameLengthMs);
    JitterBufferB(double frameLengthMs, const JitterBufferSettings& settings);
    ~JitterBufferB() override;

    void Reset() override;
    std::uint32_t SetMinimumTargetSize(std::uint32_t frames) override;
    void Put(const JitterBufferPacket& packet) override;
    void SenderStopped(std::int32_t lastStamp) override;
    JitterBufferResult Get(JitterBufferPacket& packet, std::int64_t timeUs) override;
    JitterBufferPeek Peek(JitterBufferPacket& packet) override;
    std::uint32_t GetSize() override;
    std::uint32_t GetTargetSize() const override { return m_targetSize; }
    void SetLogPrefix(const std::wstring& prefix, const std::wstring& name) override;
    void SetObserverName(const std::wstring& name) override;
    void SetStreamInfo(bool lossless, bool ordered) override;
    void WriteStatistics() override;

    State GetState();
    // What an entry holds.
    enum EntryKind : std::uint32_t
    {
        Frame = 0,
        Placeholder = 1,
        LateFrame = 2,  // a placeholder filled by a late packet
    };
    struct EntryView
    {
        std::int32_t stamp;
        EntryKind kind;
    };
    // The entries' stamps and kinds, oldest first (tests, diagnostics).
    std::deque<EntryView> GetEntries();
    std::uint32_t GetMaxFrames() const { return m_maxFrames; }
    std::int32_t GetLargeExcessFrames() const { return m_largeExcessFrames; }
    std::int32_t GetLatencyWindow() const { return m_latencyWindow; }
    double GetInPhaseLatency();

private:
    struct Entry
    {
        JitterBufferPacket packet;
        EntryKind kind = Frame;
        std::int32_t insertGetCount = 0;
        std::int64_t arrivalTime = 0;
    };

    void OnSenderStatus(bool active);
    void Clear();
    bool IsFarJump(std::int32_t stamp) const;
    void Store(const JitterBufferPacket& packet, std::int64_t now);
    void UpdateTarget();
    std::int64_t TargetDeviation() const;
    double InPhaseLatency() const;
    // The first part of a get: the planned result, deletions and the shift
    // of every stored age.
    JitterBufferResult Decide();
    JitterBufferResult DeliverHead(JitterBufferPacket& packet);
    void RunBookkeeping(JitterBufferResult result);
    void RemoveOldest(std::size_t count, bool counted);

    double m_frameLength;
    std::uint32_t m_maxFrames;
    std::uint32_t m_minimumTargetSize = 0;
    std::uint32_t m_targetSize = 0;
    std::uint32_t m_suggestedTargetSize = 0;
    std::int32_t m_largeExcessFrames;
    std::uint32_t m_getsSinceDeletion = 0;
    std::int32_t m_getCount = 0;
    std::optional<std::int32_t> m_lastInsertedStamp;
    State m_state = Shut;
    bool m_consumerStarted = false;
    std::deque<Entry> m_entries;  // consecutive stamps, the newest last
    mutable std::recursive_mutex m_mutex;
    SenderStatusSwitcher m_statusSwitcher;
    JitterEstimatorB m_estimator;
    ArrivalFrequencyStatistics m_arrivalStatistics;
    ArrivalSequenceStatistics m_sequenceStatistics;
    ConsumptionPeriodStatistics m_consumptionStatistics;
    JitterBufferBoxStatistics m_boxStatistics;
    std::uint32_t m_deletionsSinceLastGet = 0;
    std::int32_t m_latencyWindow;
    WindowedHistogram<int> m_latencyHistogram;
    std::wstring m_logPrefix;
    std::wstring m_statisticsName;
    std::uint32_t m_missingRun = 0;
    bool m_verboseStatistics;
    bool m_extendedStatistics;
    std::unique_ptr<JitterBufferObserver> m_observer;
    bool m_dropWholeExcess = false;
    // The coin of a small excess (one deletion at most, with probability
    // one half); seeded alike in every buffer, so runs repeat.
    std::minstd_rand m_coin{66};
};

}  // namespace klmultimedia

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/voip/jitter/JitterBufferB.h"
#include "media/voip/jitter/JitterEventLog.h"
#include "media/voip/jitter/PacketPeriodStatistics.h"

namespace MultimediaPipeline
{
class Clock;
}

namespace klmultimedia
{

// The pipeline filter between arriving encoded packets and a playback that
// asks for one frame per clock tick: Process puts packets into the jitter
// buffer, each tick takes one out and pushes it on (or an empty frame that
// tells the decoder to conceal a missing one). The start and end of its
// output streaming travel downstream as sender-status units.
//
// Process runs on the input pipe's thread, OnClockTick on the clock's; the
// jitter buffer has its own lock, and the streaming flag and tick counter
// are touched by ticks only.
class AudioJitterBufferFilter : public MultimediaPipeline::IFilter,
                                public std::enable_shared_from_this<AudioJitterBufferFilter>
{
public:
    using StreamInfoQuery = std::function<std::pair<bool, bool>()>;  // lossless, ordered

    static std::shared_ptr<AudioJitterBufferFilter> Create(double frameDurationMs);
    static std::shared_ptr<AudioJitterBufferFilter> Create(double frameDurationMs,
                                                           const JitterBufferSettings& settings);
    ~AudioJitterBufferFilter() override;
    AudioJitterBufferFilter(const AudioJitterBufferFilter&) = delete;
    AudioJitterBufferFilter& operator=(const AudioJitterBufferFilter&) = delete;

    void Process(const MultimediaPipeline::DataPtr& unit) override;
    void SetOutput(const MultimediaPipeline::PipeInputPortPtr& output) override;
    void SetLogPrefix(const std::wstring& prefix, const std::wstring& name) override;
    void Reset() override;

    // Ticks drive the filter until it goes away; throws std::bad_weak_ptr
    // when the filter is not owned by a shared pointer.
    void ConnectClock(MultimediaPipeline::Clock& clock);
    void SetStreamInfoQuery(StreamInfoQuery query) { m_streamInfoQuery = std::move(query); }
    void SetName(const std::wstring& name);
    // `nowUs` 0: the jitter buffer reads the clock.
    void OnClockTick(std::uint32_t tickNumber, bool reset, std::int64_t nowUs);

    JitterBufferB& GetJitterBuffer() { return *m_jitterBuffer; }
    std::uint32_t GetReportPeriod() const { return m_reportPeriod; }

private:
    AudioJitterBufferFilter(double frameDurationMs, const JitterBufferSettings& settings);

    void SwitchOutputStreaming(bool on);
    void OutputFrame(JitterBufferResult status, std::uint32_t tickNumber,
                     const JitterBufferPacket& record, std::int64_t nowUs);

    std::shared_ptr<JitterBufferB> m_jitterBuffer;
    MultimediaPipeline::FilterOutput m_output{L"AudioJitterBufferFilter"};
    bool m_outputStreaming = false;
    bool m_detailedLogging;
    std::uint32_t m_reportPeriod;
    std::uint32_t m_tickCounter = 0;
    PacketPeriodStatistics m_tickReport;
    JitterEventLog m_eventLog;
    int m_eventLogMode;
    StreamInfoQuery m_streamInfoQuery;
    boost::signals2::scoped_connection m_clockConnection;
    std::wstring m_logPrefix;
    std::wstring m_composedPrefix = L"AudioJitterBufferFilter: ";
};

}  // namespace klmultimedia

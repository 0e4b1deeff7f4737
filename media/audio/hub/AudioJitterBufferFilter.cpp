/*
 * Encoded frames enter through Process with their sequence number and time stamp copied into a
 * jitter buffer record, and leave through OnClockTick, where OutputFrame writes both back onto the
 * unit it pushes. What the buffer returns for a tick decides whether SwitchOutputStreaming
 * announces a start or an end, and whether a real frame, a copy or an empty one goes out. Reset
 * units are pushed on directly from Process, while everything else downstream sees is pushed by a
 * tick.
 */
#include "media/audio/hub/AudioJitterBufferFilter.h"

#include <cstring>

#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/ControlData.h"
#include "media/statistics/StatisticsPeriod.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/jitter/PipelineJitterBufferPacketData.h"

namespace klmultimedia
{

namespace
{

// Where a record carries its frame's time stamp: the last eight info bytes.
constexpr std::size_t kTimeStampOffset = 8;

std::uint32_t TicksIn(std::uint32_t milliseconds, double frameDurationMs)
{
    // The division truncates: 1000 ms in 30 ms frames gives 33 ticks. A frame duration of 0 or
    // less gives 0, and with a report period of 0 OnClockTick writes statistics on every tick that
    // is not a reset.
    return frameDurationMs > 0 ? static_cast<std::uint32_t>(milliseconds / frameDurationMs) : 0;
}

void StoreTimeStamp(JitterBufferPacket& packet, std::int64_t timeStamp)
{
    // Copied as raw bytes because the info block need not be aligned for a 64-bit integer;
    // LoadTimeStamp must read from the same offset.
    std::memcpy(packet.info.data() + kTimeStampOffset, &timeStamp, sizeof timeStamp);
}

std::int64_t LoadTimeStamp(const JitterBufferPacket& packet)
{
    std::int64_t timeStamp = 0;
    std::memcpy(&timeStamp, packet.info.data() + kTimeStampOffset, sizeof timeStamp);
    return timeStamp;
}

}  // namespace

std::shared_ptr<AudioJitterBufferFilter> AudioJitterBufferFilter::Create(double frameDurationMs)
{
    return Create(frameDurationMs, JitterBufferSettings::FromUserSettings());
}

std::shared_ptr<AudioJitterBufferFilter> AudioJitterBufferFilter::Create(
    double frameDurationMs, const JitterBufferSettings& settings)
{
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required because ConnectClock calls shared_from_this.
    return std::shared_ptr<AudioJitterBufferFilter>(
        new AudioJitterBufferFilter(frameDurationMs, settings));
}

// The tick report reads m_reportPeriod, so that member must stay declared before m_tickReport.
// With a 5000 ms period and 20 ms frames they get 250 and 25. Detailed logging is decided once
// here; a later change of the log level does not reach it.
AudioJitterBufferFilter::AudioJitterBufferFilter(double frameDurationMs,
                                                 const JitterBufferSettings& settings)
    : m_jitterBuffer(std::make_shared<JitterBufferB>(frameDurationMs, settings)),
      m_detailedLogging(klhelper::GetLogLevel() <= klhelper::LogLevelVerbose),
      m_reportPeriod(TicksIn(VoiceStatisticsPeriodMs(), frameDurationMs)),
      m_tickReport(L"Periods AudioJitterBufferFilter tick", L"",
                   static_cast<std::int32_t>(m_reportPeriod),
                   static_cast<std::int32_t>(m_reportPeriod / 10), UINT32_MAX),
      m_eventLogMode(settings.jitterLoggingMode)
{
}

AudioJitterBufferFilter::~AudioJitterBufferFilter()
{
    m_jitterBuffer->WriteStatistics();
    // The last owner is gone by now, so the slot's weak pointer no longer locks and no new tick
    // can enter; this only takes the slot off the clock.
    m_clockConnection.disconnect();
    m_eventLog.Close();
}

void AudioJitterBufferFilter::SetOutput(const MultimediaPipeline::PipeInputPortPtr& output)
{
    m_output.Set(output);
}

void AudioJitterBufferFilter::SetLogPrefix(const std::wstring& prefix, const std::wstring& name)
{
    m_logPrefix = prefix;
    m_composedPrefix = prefix + L"AudioJitterBufferFilter: ";
    m_jitterBuffer->SetLogPrefix(prefix, name);
    m_tickReport.SetLogPrefix(prefix);
}

void AudioJitterBufferFilter::SetName(const std::wstring& name)
{
    // The log mode was kept from the settings at construction, because the log can be opened only
    // once the name is known.
    m_eventLog.Open(m_eventLogMode, name, L"AudioJitterBufferFilter " + name);
    m_jitterBuffer->SetObserverName(name);
}

void AudioJitterBufferFilter::Reset()
{
    klhelper::Log(m_composedPrefix + L"Reset by packet", klhelper::LogLevelInfo);
    // Only the jitter buffer is reset. The streaming flag and tick counter keep their values,
    // since they belong to the clock's thread and this may run on the input's.
    m_jitterBuffer->Reset();
}

void AudioJitterBufferFilter::ConnectClock(MultimediaPipeline::Clock& clock)
{
    // A weak pointer, so that the clock's slot does not keep the filter alive.
    const std::weak_ptr<AudioJitterBufferFilter> self = shared_from_this();
    MultimediaPipeline::Clock::Slot slot(
        [self](std::uint32_t tickNumber, bool reset)
        {
            if (const auto filter = self.lock())
            {
                filter->OnClockTick(tickNumber, reset, 0);
            }
        });
    // Tracking holds the filter for the length of a tick and drops the slot once the filter is
    // gone. Connecting again replaces the earlier connection, so the filter follows one clock at a
    // time.
    m_clockConnection = clock.Connect(slot.track_foreign(self));
}

void AudioJitterBufferFilter::Process(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit)
    {
        return;
    }
    // Recorded before the buffer holds it: from then on the clock's thread
    // may renumber the frame it delivers.
    m_eventLog.OnData(unit);
    switch (unit->GetKind())
    {
        case MultimediaPipeline::DataKindSenderStatus:
            // Only status 0, the sender's stop, matters here; any other status is ignored. A mute
            // unit below is handled as such a stop whatever it contains.
            if (static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*unit)
                    .GetStatus() == 0)
            {
                m_jitterBuffer->SenderStopped(unit->GetSequenceNumber());
            }
            break;  // not forwarded: the filter announces its own streaming
        case MultimediaPipeline::DataKindMuteChannel:
            m_jitterBuffer->SenderStopped(unit->GetSequenceNumber());
            break;
        case MultimediaPipeline::DataKindReset:
            Reset();
            m_output.Push(unit);
            break;
        case MultimediaPipeline::DataKindEncodedAudioFrame:
        {
            JitterBufferPacket record;
            record.stamp = unit->GetSequenceNumber();
            // The record wraps the unit itself, not a copy, so the caller must not change the
            // frame after handing it over.
            record.data = std::make_shared<PipelineJitterBufferPacketData>(unit);
            StoreTimeStamp(record, unit->GetTimeStamp());
            m_jitterBuffer->Put(record);
            break;
        }
        default:
            break;
    }
    // Asked after every unit, of whatever kind, so the buffer follows a stream whose properties
    // change; the unit just stored went in under the previous answer.
    if (m_streamInfoQuery)
    {
        const auto [lossless, ordered] = m_streamInfoQuery();
        m_jitterBuffer->SetStreamInfo(lossless, ordered);
    }
}

void AudioJitterBufferFilter::OnClockTick(std::uint32_t tickNumber, bool reset, std::int64_t nowUs)
{
    // A reset tick delivers no frame and does not advance the tick counter.
    if (reset)
    {
        m_jitterBuffer->Reset();
    }
    else
    {
        JitterBufferPacket record;
        const JitterBufferResult status = m_jitterBuffer->Get(record, nowUs);
        // Streaming begins with the first source packet and ends only when the buffer reports
        // itself shut; other results leave the flag alone. Empty ticks before the first packet
        // therefore push nothing, while a gap in mid-stream still yields a frame for the decoder
        // to conceal.
        if (status == ResultSourcePacket)
        {
            SwitchOutputStreaming(true);
        }
        else if (status == ResultEmptyReasonStatusShut)
        {
            SwitchOutputStreaming(false);
        }
        if (m_outputStreaming)
        {
            OutputFrame(status, tickNumber, record, nowUs);
        }
        if (++m_tickCounter >= m_reportPeriod)
        {
            m_jitterBuffer->WriteStatistics();
            m_tickCounter = 0;
        }
    }
    m_eventLog.OnTick(reset);
    m_tickReport.OnPacket(4, 0);
}

void AudioJitterBufferFilter::OutputFrame(JitterBufferResult status, std::uint32_t tickNumber,
                                          const JitterBufferPacket& record, std::int64_t nowUs)
{
    MultimediaPipeline::DataPtr unit;
    // Null when the record holds no data or data of another type; the tick then falls through to
    // the empty frame.
    const auto* payload = dynamic_cast<const PipelineJitterBufferPacketData*>(record.data.get());
    const bool carried =
        status == ResultSourcePacket || status == ResultNextSourcePacketReasonMissingSourcePacket;
    if (carried && payload && payload->GetUnit())
    {
        // A frame standing in for the missing one before it stays in the
        // buffer for its own tick: what goes downstream is a copy, so that
        // the later delivery does not change a unit a stage still holds.
        unit = status == ResultSourcePacket
                   ? payload->GetUnit()
                   : MultimediaPipeline::DataPtr(payload->GetUnit()->Clone());
        unit->SetContentState(1);
        if (auto* frame = dynamic_cast<AudioFrame*>(unit.get()))
        {
            frame->SetLossFlag(status == ResultNextSourcePacketReasonMissingSourcePacket ? 1 : 0);
        }
        // Number and time come from the record as the buffer returned it, and overwrite whatever
        // the unit carried.
        unit->SetSequenceNumber(record.stamp);
        unit->SetTimeStamp(LoadTimeStamp(record));
    }
    else
    {
        unit = std::make_shared<AudioFrameEncoded>();
        unit->SetContentState(2);  // stands for a missing unit: the decoder conceals
        // No packet exists to take a number from, so the tick's own number is used.
        unit->SetSequenceNumber(static_cast<std::int32_t>(tickNumber));
        unit->SetTimeStamp(nowUs != 0 ? nowUs : klhelper::GetTimeMicroseconds());
    }
    m_output.Push(unit);
}

void AudioJitterBufferFilter::SwitchOutputStreaming(bool on)
{
    // Downstream gets one status unit per change, not one per tick.
    if (on == m_outputStreaming)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%Switch OutputStreaming from %2% to %3%") %
                      m_composedPrefix % (m_outputStreaming ? 1 : 0) % (on ? 1 : 0),
                  klhelper::LogLevelVerbose);
    auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    status->SetStatus(on ? 1 : 0);
    // Pushed before OnClockTick outputs the frame of the same tick, so the start arrives ahead of
    // the first frame. On a stop the cleared flag keeps that tick from pushing a frame after it.
    m_output.Push(status);
    m_outputStreaming = on;
    if (m_detailedLogging && !on)
    {
        m_jitterBuffer->WriteStatistics();
        m_tickCounter = 0;
    }
}

}  // namespace klmultimedia

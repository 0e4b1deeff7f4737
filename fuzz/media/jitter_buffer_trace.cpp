// An arrival trace of a partner's voice stream into a jitter-buffer filter:
// the input is a list of 8-byte events (kind, stamp as 4 bytes little-endian,
// payload size as 2 bytes, a flag); kinds are a frame, a sender status, a
// mute unit, a reset unit, a clock tick and a reset tick. Whatever the
// stamps, the buffer never holds more than twice its maximum plus one, a
// tick pushes at most a status and one frame, frames leave with content
// state 1 or 2 only, and every pushed frame carries a stamp that was sent
// or the tick's number.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/audio/hub/AudioJitterBufferFilter.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"

namespace
{

constexpr std::size_t kTraceEventSize = 8;

std::int32_t TraceStamp(const std::uint8_t* event)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(event[1]) | static_cast<std::uint32_t>(event[2]) << 8 |
        static_cast<std::uint32_t>(event[3]) << 16 | static_cast<std::uint32_t>(event[4]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto filter =
        klmultimedia::AudioJitterBufferFilter::Create(20.0, klmultimedia::JitterBufferSettings());
    std::vector<MultimediaPipeline::DataPtr> output;
    filter->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
        [&output](const MultimediaPipeline::DataPtr& unit) { output.push_back(unit); }));
    std::set<std::int32_t> sent;
    std::uint32_t tick = 0;
    std::int64_t now = 1'000'000;
    // Trimmed to the maximum before a frame is stored, which may then add up
    // to the maximum of placeholders (a longer jump starts the buffer again).
    const std::uint32_t bound = 2 * filter->GetJitterBuffer().GetMaxFrames() + 1;

    for (std::size_t at = 0; at + kTraceEventSize <= size; at += kTraceEventSize)
    {
        const std::uint8_t* event = data + at;
        const std::int32_t stamp = TraceStamp(event);
        const std::size_t payload = (event[5] | event[6] << 8) % 1500;
        const bool flag = (event[7] & 1) != 0;
        switch (event[0] % 6)
        {
            case 0:
            {
                auto frame = std::make_shared<klmultimedia::AudioFrameEncoded>();
                std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[payload + 1]());
                frame->SetPayload(static_cast<std::uint32_t>(payload), bytes);
                frame->SetSequenceNumber(stamp);
                frame->SetTimeStamp(now);
                sent.insert(stamp);
                filter->Process(frame);
                break;
            }
            case 1:
            {
                auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
                status->SetStatus(flag ? 1 : 0);
                status->SetSequenceNumber(stamp);
                filter->Process(status);
                break;
            }
            case 2:
                filter->Process(std::make_shared<klmultimedia::ControlDataMuteChannel>(stamp));
                break;
            case 3:
                filter->Process(std::make_shared<MultimediaPipeline::ControlDataReset>(1));
                break;
            default:
            {
                const std::size_t before = output.size();
                now += 20'000;
                filter->OnClockTick(tick, event[0] % 6 == 5 && flag, now);
                klfuzz::Require(output.size() - before <= 2);
                for (std::size_t i = before; i < output.size(); ++i)
                {
                    const auto& unit = output[i];
                    if (unit->GetKind() != MultimediaPipeline::DataKindEncodedAudioFrame)
                    {
                        continue;
                    }
                    const int state = unit->GetContentState();
                    klfuzz::Require(state == 1 || state == 2);
                    const std::int64_t stamped = unit->GetSequenceNumber();
                    if (state == 2)
                    {
                        klfuzz::Require(stamped == static_cast<std::int32_t>(tick));
                    }
                    else
                    {
                        // A frame, or the frame after a missing one under its stamp.
                        klfuzz::Require(sent.count(static_cast<std::int32_t>(stamped)) == 1 ||
                                        (stamped < INT32_MAX &&
                                         sent.count(static_cast<std::int32_t>(stamped + 1)) == 1));
                    }
                }
                ++tick;
                break;
            }
        }
        klfuzz::Require(filter->GetJitterBuffer().GetSize() <= bound);
        if (output.size() > 4096)
        {
            output.clear();
        }
    }
    return 0;
}

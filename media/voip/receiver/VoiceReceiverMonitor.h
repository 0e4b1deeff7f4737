#pragma once

#include <functional>
#include <memory>

#include "media/audio/MediaEvents.h"
#include "media/audio/capture/AudioLevelMeter.h"
#include "media/pipeline/stages/PipeInputPort.h"

namespace klmultimedia
{

// How loud the voice that the receiver plays is: of every fifth audio frame
// (16-bit mono) that passes the receiver's tap, every sample goes through a
// level meter, and the meter's decibels after the last sample, divided by
// 90.35 (the scale of the conference widget's level bar), are posted as
// media event 261; a sender that stops posts 0 at once. Each report starts
// the count of five again.
//
// Threads: OnData runs on the thread of the pipe in front of the tap; one
// pipe feeds a monitor, so it takes no lock. The poster delivers later (the
// media manager on the main thread).
class VoiceReceiverMonitor : public std::enable_shared_from_this<VoiceReceiverMonitor>
{
public:
    // The level meter's interval: a window of 534 samples, 33 ms at 16 kHz.
    static constexpr std::uint32_t kMeterInterval = 16000;
    // A report after this many audio frames.
    static constexpr int kFramesPerReport = 5;
    // The decibels that fill the level bar.
    static constexpr float kLevelScale = 90.35f;

    // A monitor that posts to `poster` (the media manager in the product).
    static std::shared_ptr<VoiceReceiverMonitor> Create(
        std::shared_ptr<IMediaCallbackPoster> poster);
    VoiceReceiverMonitor(const VoiceReceiverMonitor&) = delete;
    VoiceReceiverMonitor& operator=(const VoiceReceiverMonitor&) = delete;

    // The observer to connect to the tap: it holds the monitor weakly, so a
    // unit after the monitor went is dropped. Throws std::bad_weak_ptr for a
    // monitor that no shared pointer owns.
    std::function<void(const MultimediaPipeline::DataPtr&)> GetDataSlot();
    void OnData(const MultimediaPipeline::DataPtr& unit);
    // Posts event 261 with level / 90.35 and restarts the count.
    void PostLevel(float level);

private:
    explicit VoiceReceiverMonitor(std::shared_ptr<IMediaCallbackPoster> poster);

    const std::shared_ptr<IMediaCallbackPoster> m_poster;
    AudioLevelMeter m_meter{kMeterInterval};
    int m_frameCount = 0;
};

}  // namespace klmultimedia

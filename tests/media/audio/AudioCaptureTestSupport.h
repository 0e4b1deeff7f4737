#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/audio/MediaEvents.h"
#include "media/pipeline/stages/PipeInputPort.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"

// What the capture, gate and monitor tests share: signals made with sox, mono
// frames cut from them and a port that keeps what reaches it.
namespace kltest
{

constexpr int kCaptureRate = 16000;
constexpr int kCaptureFrame = 320;  // 20 ms

// Signed 16-bit samples (interleaved when `channels` > 1) at `rate` made by
// `sox -n … synth <effects>` without dither and with the same noise every
// run, kept in `folder` as `name`.raw; nothing when sox failed.
std::optional<std::vector<std::int16_t>> SynthesizeWithSox(const std::string& folder,
                                                           const std::string& name,
                                                           const std::vector<std::string>& effects,
                                                           int rate = kCaptureRate,
                                                           int channels = 1);
// Two such files mixed by `sox -m` (each at half scale, as sox mixes).
std::optional<std::vector<std::int16_t>> MixWithSox(const std::string& folder,
                                                    const std::string& first,
                                                    const std::string& second,
                                                    const std::string& name);

std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16> MakeCaptureFrame(const std::int16_t* samples,
                                                                       std::size_t count);

// A port for the end of a chain: keeps every unit, in order.
class CapturedUnits
{
public:
    CapturedUnits();
    const MultimediaPipeline::PipeInputPortPtr& Port() const { return m_port; }
    const std::vector<MultimediaPipeline::DataPtr>& Units() const { return *m_units; }
    void Clear() { m_units->clear(); }
    // One letter per unit: F mono frame, P 16-bit PCM frame, E encoded
    // frame, 0 and 1 sender status, M mute, R reset, X end of stream, ?
    // anything else.
    std::string Pattern() const;
    // The samples of every mono and 16-bit PCM frame, end to end.
    std::vector<std::int16_t> Samples() const;

private:
    std::shared_ptr<std::vector<MultimediaPipeline::DataPtr>> m_units;
    MultimediaPipeline::PipeInputPortPtr m_port;
};

// The letters of CapturedUnits::Pattern for any list of units.
std::string UnitPattern(const std::vector<MultimediaPipeline::DataPtr>& units);

// Stands for the media manager: keeps every event posted to it, from any
// thread.
class RecordingMediaPoster : public klmultimedia::IMediaCallbackPoster
{
public:
    void PostCallback(const klmultimedia::CallbackDescriptor& descriptor) override;
    std::vector<klmultimedia::CallbackDescriptor> Posted() const;
    // The float of the last event of `kind`; -1 before the first.
    float LastValue(std::int32_t kind) const;

private:
    mutable std::mutex m_mutex;
    std::vector<klmultimedia::CallbackDescriptor> m_posted;
};

// "F×3 0 1 F×2": runs of frames shortened, for readable failures.
std::string CompressPattern(const std::string& pattern);

}  // namespace kltest

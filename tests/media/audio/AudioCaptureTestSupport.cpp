/*
 * Builds test audio with the external sox program and records what an audio pipeline emits, so
 * that tests can compare it. Signals go through raw files on disk: one call synthesizes a file,
 * another mixes two such files, and both hand back the samples read from the result. Samples can
 * be wrapped into mono frames and, once units reach the capturing port, turned back into one flat
 * sample list or a string with a letter per unit. The event recorder is separate and guards its
 * list with a mutex, while the unit list has no lock.
 */
#include "tests/media/audio/AudioCaptureTestSupport.h"

#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/ProcessRunner.h"

namespace kltest
{

namespace
{

// Headerless files carry no format, so these options must accompany each raw file named to sox.
// Positions matter: the values at indexes 1 and 5 are overwritten when synthesizing.
const std::vector<std::string> kRawFormat = {"-r", "16000",          "-b", "16", "-c", "1",
                                             "-e", "signed-integer", "-t", "raw"};

}  // namespace

std::optional<std::vector<std::int16_t>> SynthesizeWithSox(const std::string& folder,
                                                           const std::string& name,
                                                           const std::vector<std::string>& effects,
                                                           int rate, int channels)
{
    // -R: the same noise every run.
    std::vector<std::string> argv = {"sox", "-D", "-R", "-n"};
    // Works on a copy, so a custom rate or channel count never leaks into later calls or into
    // mixing.
    std::vector<std::string> format = kRawFormat;
    format[1] = std::to_string(rate);
    format[5] = std::to_string(channels);
    // sox applies format options to the file name that follows them, so they go in before the
    // path.
    argv.insert(argv.end(), format.begin(), format.end());
    argv.push_back(folder + "/" + name + ".raw");
    argv.push_back("synth");
    // Each effect argument is its own element: "1", "sine", "440" gives one second of tone, 16000
    // samples at the default rate and one channel.
    argv.insert(argv.end(), effects.begin(), effects.end());
    if (RunProcess(argv, ErrorOutput::Capture).exitStatus != 0)
        return std::nullopt;
    return ReadSamples(folder + "/" + name + ".raw");
}

std::optional<std::vector<std::int16_t>> MixWithSox(const std::string& folder,
                                                    const std::string& first,
                                                    const std::string& second,
                                                    const std::string& name)
{
    std::vector<std::string> argv = {"sox", "-D", "-m"};
    for (const auto* input : {&first, &second})
    {
        // Both inputs are read as 16000 Hz mono whatever they were made with, so synthesize them
        // with the default rate and channels.
        argv.insert(argv.end(), kRawFormat.begin(), kRawFormat.end());
        argv.push_back(folder + "/" + *input + ".raw");
    }
    argv.insert(argv.end(), kRawFormat.begin(), kRawFormat.end());
    argv.push_back(folder + "/" + name + ".raw");
    if (RunProcess(argv, ErrorOutput::Capture).exitStatus != 0)
        return std::nullopt;
    return ReadSamples(folder + "/" + name + ".raw");
}

std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16> MakeCaptureFrame(const std::int16_t* samples,
                                                                       std::size_t count)
{
    // The rate is fixed, so 320 samples make a 20 ms frame. The caller must have `count` readable
    // samples behind the pointer.
    auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(
        kCaptureRate, static_cast<std::int32_t>(count));
    std::copy(samples, samples + count, frame->GetSamples());
    return frame;
}

// The callback holds its own shared pointer to the list, so a port kept by a pipeline stays usable
// after this object is gone. The list must be declared before the port, because the callback
// copies it during initialization.
CapturedUnits::CapturedUnits()
    : m_units(std::make_shared<std::vector<MultimediaPipeline::DataPtr>>()),
      m_port(std::make_shared<MultimediaPipeline::PipeInputPort>(
          [units = m_units](const MultimediaPipeline::DataPtr& unit) { units->push_back(unit); }))
{
}

std::string CapturedUnits::Pattern() const
{
    return UnitPattern(*m_units);
}

std::string UnitPattern(const std::vector<MultimediaPipeline::DataPtr>& units)
{
    std::string pattern;
    for (const auto& unit : units)
    {
        switch (unit->GetKind())
        {
            case MultimediaPipeline::DataKindMonoPCMFrame:
                pattern += 'F';
                break;
            case MultimediaPipeline::DataKindPCMFrame:
                pattern += 'P';
                break;
            case MultimediaPipeline::DataKindEncodedAudioFrame:
                pattern += 'E';
                break;
            case MultimediaPipeline::DataKindSenderStatus:
                // The cast is unchecked and relies on the kind matching the concrete type.
                pattern += static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*unit)
                                   .GetStatus()
                               ? '1'
                               : '0';
                break;
            case MultimediaPipeline::DataKindMuteChannel:
                pattern += 'M';
                break;
            case MultimediaPipeline::DataKindReset:
                pattern += 'R';
                break;
            case MultimediaPipeline::DataKindEndOfStream:
                pattern += 'X';
                break;
            default:
                pattern += '?';
        }
    }
    return pattern;
}

// Joins samples in arrival order and skips units that hold no PCM, so gaps and control units leave
// no trace here; the pattern shows those.
std::vector<std::int16_t> CapturedUnits::Samples() const
{
    std::vector<std::int16_t> samples;
    for (const auto& unit : *m_units)
        if (unit->GetKind() == MultimediaPipeline::DataKindMonoPCMFrame)
        {
            const auto& frame = static_cast<const klmultimedia::AudioFrameMonoPCMInt16&>(*unit);
            samples.insert(samples.end(), frame.GetSamples(),
                           frame.GetSamples() + frame.GetSampleCount());
        }
        else if (const auto* frame =
                     dynamic_cast<const klmultimedia::AudioFramePCMInt16*>(unit.get()))
        {
            samples.insert(samples.end(), frame->GetSamples(),
                           frame->GetSamples() + frame->GetSampleCount());
        }
    return samples;
}

// Run-length encodes any repeated letter: "FFF01FF" becomes "Fx3 0 1 Fx2", and an empty pattern
// stays empty.
std::string CompressPattern(const std::string& pattern)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size();)
    {
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == pattern[i])
            ++run;
        if (!out.empty())
            out += ' ';
        out += pattern[i];
        if (run > 1)
            out += "x" + std::to_string(run);
        // A run is at least 1, so the loop always advances.
        i += run;
    }
    return out;
}

void RecordingMediaPoster::PostCallback(const klmultimedia::CallbackDescriptor& descriptor)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back(descriptor);
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep posting.
std::vector<klmultimedia::CallbackDescriptor> RecordingMediaPoster::Posted() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted;
}

float RecordingMediaPoster::LastValue(std::int32_t kind) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Searches from the newest event back, so the first match is the latest.
    for (auto it = m_posted.rbegin(); it != m_posted.rend(); ++it)
    {
        if (it->kind == kind)
            return it->floatValue;
    }
    return -1;
}

}  // namespace kltest

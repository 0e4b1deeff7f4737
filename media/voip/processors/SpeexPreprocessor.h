#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "media/pipeline/stages/IFilter.h"

struct SpeexPreprocessState_;

namespace klmultimedia
{

// Automatic gain control over every mono PCM frame of the capture chain,
// with libspeexdsp's preprocessor. The gain target is also a "level" of
// 2444 target units a step, which the interface shows and sets.
//
// No lock: the owner serialises Process, SetAgcTargetLevel and
// SetLevelCallback (the capture chain's pipe and the voice sender's strand).
// Level callables run inside SetAgcTargetLevel and SetLevelCallback.
class SpeexPreprocessor : public MultimediaPipeline::IProcessor
{
public:
    using LevelCallback = std::function<void(std::int32_t level)>;

    static constexpr std::int32_t kTargetUnitsPerLevel = 2444;
    static constexpr std::int32_t kMaximumTarget = 22000;
    static constexpr std::int32_t kMaximumGainDb = 40;

    // The target and the maximum gain from "MultiMedia\AudioAGCTarget" and
    // "MultiMedia\AudioAGCMaxGain" (their defaults without user settings),
    // each limited to its range.
    SpeexPreprocessor(std::int32_t sampleRate, std::int32_t frameSize);
    ~SpeexPreprocessor() override;
    SpeexPreprocessor(const SpeexPreprocessor&) = delete;
    SpeexPreprocessor& operator=(const SpeexPreprocessor&) = delete;

    // Mono frames of the configured size are processed in place and returned;
    // every other unit (and a frame of another size, which the library would
    // read past) is returned untouched.
    MultimediaPipeline::DataPtr Process(const MultimediaPipeline::DataPtr& unit) override;
    void Reset() override {}

    // Target = level × 2444, limited to 0 … 22000; then every callable
    // learns the level.
    void SetAgcTargetLevel(std::int32_t level);
    // Connects the callable for the preprocessor's life and tells it the
    // current level (the library's target / 2444).
    void SetLevelCallback(LevelCallback callback);

    std::int32_t GetAgcTarget() const;

private:
    void RaiseLevel(std::int32_t level);

    std::vector<LevelCallback> m_levelCallbacks;
    SpeexPreprocessState_* m_state = nullptr;
    std::int32_t m_frameSize;
};

}  // namespace klmultimedia

/*
 * Runs Speex preprocessing with automatic gain control over mono frames. One Speex state lives as
 * long as the object and carries over from frame to frame, so the frames of a stream must pass
 * through in order. The gain target is held in that state alone: SetAgcTargetLevel writes it,
 * GetAgcTarget reads it back, and RaiseLevel tells the callbacks.
 */
#include "media/voip/processors/SpeexPreprocessor.h"

#include <algorithm>

#include <speex/speex_preprocess.h>

#include "core/errors/CException.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

constexpr std::int32_t kDefaultTarget = 12000;
constexpr std::int32_t kDefaultMaximumGainDb = 15;

}  // namespace

SpeexPreprocessor::SpeexPreprocessor(std::int32_t sampleRate, std::int32_t frameSize)
    : m_state(speex_preprocess_state_init(frameSize, sampleRate)), m_frameSize(frameSize)
{
    // After a throw here the destructor does not run, so it can destroy m_state without a null
    // check.
    if (!m_state)
        throw klhelper::CException("SpeexPreprocessor: the preprocessor could not be set up");
    namespace k = klshared::UserSettingsKeys;
    spx_int32_t agc = 1;
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_AGC, &agc);
    // The stored setting is limited before Speex sees it, so an out-of-range value becomes the
    // nearest bound.
    spx_int32_t target =
        std::clamp(klshared::GetUserSettingInt(k::MultiMedia_AudioAGCTarget, kDefaultTarget), 0,
                   kMaximumTarget);
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_AGC_TARGET, &target);
    spx_int32_t maximumGain = std::clamp(
        klshared::GetUserSettingInt(k::MultiMedia_AudioAGCMaxGain, kDefaultMaximumGainDb), 0,
        kMaximumGainDb);
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &maximumGain);
}

SpeexPreprocessor::~SpeexPreprocessor()
{
    speex_preprocess_state_destroy(m_state);
}

MultimediaPipeline::DataPtr SpeexPreprocessor::Process(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit || unit->GetKind() != MultimediaPipeline::DataKindMonoPCMFrame)
        return unit;
    auto* frame = static_cast<AudioFrameMonoPCMInt16*>(unit.get());
    // speex_preprocess_run takes no length and works on the frame size given at set-up; a shorter
    // buffer would be overrun. Frames of another size therefore pass untouched. The samples change
    // in place, which any other holder of the unit sees.
    if (frame->GetSampleCount() == m_frameSize)
        speex_preprocess_run(m_state, frame->GetSamples());
    return unit;
}

void SpeexPreprocessor::SetAgcTargetLevel(std::int32_t level)
{
    // In 64 bits: a huge level must limit, not overflow.
    spx_int32_t target = static_cast<spx_int32_t>(
        std::clamp<std::int64_t>(std::int64_t{level} * kTargetUnitsPerLevel, 0, kMaximumTarget));
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_AGC_TARGET, &target);
    RaiseLevel(level);
}

// Adds a callback beside the earlier ones. Empty ones are refused, so RaiseLevel can call its
// entries unchecked.
void SpeexPreprocessor::SetLevelCallback(LevelCallback callback)
{
    if (!callback)
        return;
    m_levelCallbacks.push_back(std::move(callback));
    // Every registered callback hears the present level again, not just the new one; the division
    // drops any fraction of a level.
    RaiseLevel(GetAgcTarget() / kTargetUnitsPerLevel);
}

std::int32_t SpeexPreprocessor::GetAgcTarget() const
{
    spx_int32_t target = 0;
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_GET_AGC_TARGET, &target);
    return target;
}

// Calls back in the caller's thread, in order of registration; a callback that sets the level
// comes back into this loop.
void SpeexPreprocessor::RaiseLevel(std::int32_t level)
{
    for (const auto& callback : m_levelCallbacks)
        callback(level);
}

}  // namespace klmultimedia

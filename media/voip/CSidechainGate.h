#pragma once

#include <cstdint>
#include <memory>

#include "media/voip/AudioFormat.h"
#include "media/voip/IAudioDynamicControl.h"

namespace klmultimedia
{

// Ducks a stream of 16-bit samples while a side-chain signal is active: the
// remote computer sound is faded down and then muted while meeting voice
// plays, and faded back in once it has stopped. The fades are linear in gain
// and counted in samples of all channels; an interrupted fade turns around
// from the gain it has reached, without a jump.
//
// "MultiMedia\RemoteAudioBypassGate", "MultiMedia\RemoteAudioAttack" (ms),
// "MultiMedia\RemoteAudioReleaseTime" (ms) and
// "MultiMedia\RemoteAudioAttenuation" (dB) of the process-wide user settings
// are read once, in Create (their defaults when there are none).
//
// Threads: none of its own and no lock; the owner serialises Process and
// SetSidechain. No callbacks.
class CSidechainGate : public IAudioDynamicControl
{
public:
    enum State : std::int32_t
    {
        StateOpen = 1,
        StateClosing = 2,
        StateOpening = 3,
        StateClosed = 4,
        StateBypassed = 5
    };

    // A gate for `format` that takes blocks of at most
    // `blockArgument` × channels × 10 samples; longer blocks pass untouched.
    static std::shared_ptr<CSidechainGate> Create(const AudioFormat& format,
                                                  std::uint32_t blockArgument);

    CSidechainGate(const AudioFormat& format, std::uint32_t blockArgument);

    void Process(std::int16_t* samples, std::uint32_t count) override;
    void SetSidechain(bool active) override;

    State GetState() const { return m_state; }
    float GetGain() const { return m_gain; }

private:
    void Step();

    State m_state = StateOpen;
    float m_gain = 1.0f;
    float m_depth = 0.0f;  // the gain never falls below 1 − depth
    std::uint32_t m_attack = 0;
    std::uint32_t m_closingCounter = 0;
    std::uint32_t m_release = 0;
    std::uint32_t m_openingCounter = 0;
    std::uint32_t m_samplesPerMillisecond = 0;
    std::uint32_t m_largestBlock = 0;
    bool m_sidechainActive = false;
};

}  // namespace klmultimedia

#include "media/voip/CSidechainGate.h"

#include <algorithm>
#include <cmath>

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

// The registered defaults, used while there are no user settings.
constexpr std::int32_t kSidechainDefaultAttackMs = 60;
constexpr std::int32_t kSidechainDefaultReleaseMs = 1000;
constexpr std::int32_t kSidechainDefaultAttenuationDb = 90;

}  // namespace

std::shared_ptr<CSidechainGate> CSidechainGate::Create(const AudioFormat& format,
                                                       std::uint32_t blockArgument)
{
    return std::make_shared<CSidechainGate>(format, blockArgument);
}

CSidechainGate::CSidechainGate(const AudioFormat& format, std::uint32_t blockArgument)
{
    namespace k = klshared::UserSettingsKeys;
    bool bypass = false;
    std::int32_t attack = kSidechainDefaultAttackMs;
    std::int32_t release = kSidechainDefaultReleaseMs;
    std::int32_t attenuation = kSidechainDefaultAttenuationDb;
    if (const auto user = klshared::GetUserSettings())
    {
        bypass = user->GetBool(k::MultiMedia_RemoteAudioBypassGate);
        attack = user->GetInt(k::MultiMedia_RemoteAudioAttack);
        release = user->GetInt(k::MultiMedia_RemoteAudioReleaseTime);
        attenuation = user->GetInt(k::MultiMedia_RemoteAudioAttenuation);
    }
    m_state = bypass ? StateBypassed : StateOpen;
    // A negative attenuation gives a negative depth; the clamp after each
    // step tests the upper limit first, so the gain still never exceeds 1.
    m_depth = 1.0f - static_cast<float>(std::pow(10.0, static_cast<double>(attenuation) / -20.0));
    m_attack = static_cast<std::uint32_t>(attack);
    m_release = static_cast<std::uint32_t>(release);
    m_samplesPerMillisecond = format.sampleRate * format.channels / 1000;
    m_largestBlock = blockArgument * format.channels * 10;
}

void CSidechainGate::SetSidechain(bool active)
{
    m_sidechainActive = active;
}

void CSidechainGate::Process(std::int16_t* samples, std::uint32_t count)
{
    if (count > m_largestBlock || m_state == StateBypassed)
        return;
    if (m_state == StateOpen && !m_sidechainActive)
        return;
    if (m_state == StateClosed && m_sidechainActive)
    {
        std::fill(samples, samples + count, std::int16_t{0});
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        Step();
        if (m_state == StateClosed)
            samples[i] = 0;
        else if (m_state == StateClosing || m_state == StateOpening)
            samples[i] = static_cast<std::int16_t>(static_cast<float>(samples[i]) * m_gain);
    }
}

void CSidechainGate::Step()
{
    // Unsigned 32-bit products, as the fade lengths are kept.
    const std::uint32_t attackSamples = m_samplesPerMillisecond * m_attack;
    const std::uint32_t releaseSamples = m_samplesPerMillisecond * m_release;
    switch (m_state)
    {
        case StateOpen:
            if (m_sidechainActive)
                m_state = StateClosing;
            m_gain = 1.0f;
            break;
        case StateClosing:
            ++m_closingCounter;
            if (!m_sidechainActive)
            {
                m_closingCounter = 0;
                m_state = StateOpening;
            }
            else if (m_closingCounter > attackSamples)
            {
                m_closingCounter = 0;
                m_state = StateClosed;
            }
            else
            {
                // attackSamples is at least 1 here: the counter did not exceed it.
                m_gain -= m_depth / static_cast<float>(attackSamples);
            }
            break;
        case StateOpening:
            ++m_openingCounter;
            if (m_sidechainActive)
            {
                m_openingCounter = 0;
                m_state = StateClosing;
            }
            else if (m_openingCounter > releaseSamples)
            {
                m_openingCounter = 0;
                m_state = StateOpen;
            }
            else
            {
                m_gain += m_depth / static_cast<float>(releaseSamples);
            }
            break;
        case StateClosed:
            if (!m_sidechainActive)
                m_state = StateOpening;
            break;
        case StateBypassed:
            break;
    }
    // The upper limit first: with a depth of 0 or below the gain stays 1.
    if (m_gain >= 1.0f)
        m_gain = 1.0f;
    else if (m_gain <= 1.0f - m_depth)
        m_gain = 1.0f - m_depth;
}

}  // namespace klmultimedia

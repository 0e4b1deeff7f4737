/*
 * Turns PCM samples into the voice traffic of a partner and supplies the surroundings a receiver
 * needs to take it in. EncodeVoice runs samples through a sender chain, and EncodeVoiceCommands
 * wraps the resulting packets in version-specific commands, with VoiceStopCommand building the
 * matching end. VoiceTone and ToneAmplitude are a pair: one makes a known sine, the other measures
 * how much of it survived the trip. The session functions keep a mutex-guarded map that the voice
 * code reaches once ScopedVoiceSessions has installed it as the directory.
 */
#include "tests/media/voip/receiver/VoiceReceiveTestSupport.h"

#include <cmath>
#include <stdexcept>

#include "core/bytes/ByteArray.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/IVoiceSenderEncodingPipeline.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"

namespace kltest
{

namespace
{

constexpr int kVoiceRate = 16000;
// 320 samples at 16000 Hz last 20 ms, the duration EncodeVoice also passes to the chain, so rate,
// frame size and duration must change together.
constexpr std::size_t kVoiceFrame = 320;

}  // namespace

// Empty input still yields the init command, just with no packets. Throws when the chain can't be
// built.
EncodedVoice EncodeVoice(klmultimedia::VoIP_Version version,
                         const std::vector<std::int16_t>& samples)
{
    using klmultimedia::IVoiceSenderEncodingPipeline;
    // Create fills this in with the far end of the chain; input is the near end.
    std::shared_ptr<MultimediaPipeline::IFilter> encoderOutput;
    std::shared_ptr<klhelper::BCommand> init = std::make_shared<klhelper::BCommand>(
        version == klmultimedia::VoIP_Version_V3 ? klmultimedia::VoiceCommandV3Init
                                                 : klmultimedia::VoiceCommandV1Init);
    const auto input = IVoiceSenderEncodingPipeline::Create(
        version == klmultimedia::VoIP_Version_V3 ? IVoiceSenderEncodingPipeline::VersionV3
                                                 : IVoiceSenderEncodingPipeline::VersionV1,
        klmultimedia::DataTypeAudioFramePCM::Create(klmultimedia::AudioFormat(kVoiceRate, 16, 1),
                                                    20),
        encoderOutput, nullptr, init);
    if (!input || !encoderOutput || !init)
    {
        throw std::runtime_error("no encoding chain for the voice version");
    }
    CapturedUnits encoded;
    // The collector has to be connected before the first frame goes in, or early packets would be
    // missed.
    encoderOutput->SetOutput(encoded.Port());
    // Samples that don't fill a last frame are dropped. 16000 samples give 50 frames; V1 packs
    // four to a packet, so 12 packets come out and the last two frames appear in none.
    for (std::size_t at = 0; at + kVoiceFrame <= samples.size(); at += kVoiceFrame)
    {
        input->Process(MakeCaptureFrame(samples.data() + at, kVoiceFrame));
    }
    EncodedVoice voice;
    voice.init = init;
    for (const auto& unit : encoded.Units())
    {
        // Keeping only this kind is what makes the static_cast in EncodeVoiceCommands valid.
        if (unit->GetKind() == MultimediaPipeline::DataKindEncodedAudioFrame)
        {
            voice.packets.push_back(unit);
        }
    }
    return voice;
}

VoiceCommands EncodeVoiceCommands(klmultimedia::VoIP_Version version,
                                  const std::vector<std::int16_t>& samples,
                                  const klhelper::ParticipantIdentifier& partner)
{
    const EncodedVoice voice = EncodeVoice(version, samples);
    const auto& init = voice.init;
    VoiceCommands commands;
    // A copy, so that addressing it to the partner leaves the encoder's own init command as it
    // was.
    commands.init = std::make_shared<klhelper::BCommand>(*init);
    commands.init->SetParticipantIdentifier(partner);
    std::uint32_t sequence = 0;
    for (const auto& unit : voice.packets)
    {
        const auto* packet = static_cast<const klmultimedia::AudioFrameEncoded*>(unit.get());
        std::shared_ptr<klhelper::BCommand> data;
        if (version == klmultimedia::VoIP_Version_V3)
        {
            data =
                std::make_shared<klhelper::BCommand>(klmultimedia::VoiceCommandV3Data, 4, nullptr);
            // Incremented before use, so the first packet carries 1; 6400 samples make 20 frames,
            // numbered 1 to 20. V1 data commands carry no number.
            data->AddParamUInt(0, ++sequence);
            data->AddParamUInt(246, 7);
        }
        else
        {
            data =
                std::make_shared<klhelper::BCommand>(klmultimedia::VoiceCommandV1Data, 4, nullptr);
            data->AddParamUInt(245, klmultimedia::kVoiceV1Routing);
        }
        data->AddParam(1, packet->GetPayload().get(),
                       static_cast<std::int32_t>(packet->GetPayloadLength()));
        data->SetParticipantIdentifier(partner);
        commands.data.push_back(std::move(data));
    }
    return commands;
}

// Only V3 reports lastSequence; for V1 the argument has no effect.
std::shared_ptr<klhelper::BCommand> VoiceStopCommand(klmultimedia::VoIP_Version version,
                                                     std::uint32_t lastSequence,
                                                     const klhelper::ParticipantIdentifier& partner)
{
    std::shared_ptr<klhelper::BCommand> stop;
    if (version == klmultimedia::VoIP_Version_V3)
    {
        stop = std::make_shared<klhelper::BCommand>(klmultimedia::VoiceCommandV3Stop, 4, nullptr);
        stop->AddParamUInt(1, lastSequence);
    }
    else
    {
        stop = std::make_shared<klhelper::BCommand>(klmultimedia::VoiceCommandV1Stop, 4, nullptr);
        stop->AddParamUInt(245, klmultimedia::kVoiceV1Routing);
    }
    stop->SetParticipantIdentifier(partner);
    return stop;
}

std::vector<std::int16_t> VoiceTone(std::size_t count, double frequency, double amplitude)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // An amplitude of 0.3 peaks at about 9830. Amplitudes must stay within 1.0 for the result
        // to fit 16 bits.
        samples[i] = static_cast<std::int16_t>(std::lround(
            amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / kVoiceRate)));
    }
    return samples;
}

double ToneAmplitude(const std::int16_t* samples, std::size_t count, double frequency)
{
    // Whole periods only, so that the window adds no leakage of its own.
    const double period = kVoiceRate / frequency;
    // For 440 Hz a period is about 36.36 samples, so a window of 320 holds 8 whole periods and is
    // cut to 290 samples.
    const auto length = static_cast<std::size_t>(std::floor(double(count) / period) * period);
    // A window shorter than one period can't be measured, and a zero length would end up as the
    // divisor below.
    if (length == 0)
    {
        return 0;
    }
    const double omega = 2.0 * M_PI * frequency / kVoiceRate;
    const double coefficient = 2.0 * std::cos(omega);
    double previous = 0;
    double beforePrevious = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double current = samples[i] / 32768.0 + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // The last two states alone give the squared magnitude, whatever the phase of the tone.
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    // A sine of amplitude A sums to a magnitude of A × length / 2, hence the factor: 0.3 over 1600
    // samples gives 240, and 2 × 240 / 1600 is 0.3 again. Rounding can push a power near zero
    // below it, so it is clamped before the root.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(length);
}

ScopedVoiceSessions::ScopedVoiceSessions()
{
    klmultimedia::SetVoiceSessionDirectory(sessions);
}

ScopedVoiceSessions::~ScopedVoiceSessions()
{
    // Clears the directory rather than restoring an earlier one, so these objects must not overlap
    // in lifetime.
    klmultimedia::SetVoiceSessionDirectory(nullptr);
}

std::shared_ptr<klshared::CServerClientBase> FakeVoiceSessions::AddSession(
    std::uint32_t sessionID, const klhelper::ParticipantIdentifier& own)
{
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = sessionID;
    connectParam->connectionMode = 9;
    // The own identity is in place before the session is constructed from these parameters.
    connectParam->GetParticipantManager()->SetMyParticipantIdentifier(own);
    auto session = std::make_shared<klshared::CServerClientBase>(connectParam);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Adding an ID a second time replaces the earlier session in the map.
    m_sessions[sessionID] = session;
    return session;
}

void FakeVoiceSessions::RemoveSession(std::uint32_t sessionID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown ID is ignored. Whoever still holds the session's pointer keeps it alive.
    m_sessions.erase(sessionID);
}

std::shared_ptr<klshared::CServerClientBase> FakeVoiceSessions::FindSession(std::uint32_t sessionID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sessions.find(sessionID);
    return found == m_sessions.end() ? nullptr : found->second;
}

// Returns a snapshot in ascending ID order, so callers can walk it without the lock while sessions
// come and go.
std::vector<std::shared_ptr<klshared::CServerClientBase>> FakeVoiceSessions::ListSessions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<klshared::CServerClientBase>> sessions;
    for (const auto& [sessionID, session] : m_sessions)
    {
        sessions.push_back(session);
    }
    return sessions;
}

void RaiseParticipantEvent(int type, std::uint32_t sessionID,
                           const klhelper::ParticipantIdentifier& participant)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    // The ID is stored as a signed value: 4294967295 goes in as -1, and a listener has to cast it
    // back to unsigned.
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(sessionID));
    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, participant.ToInt64());
    klshared::CEventHub::GetInstance()->RaiseEvent(static_cast<klshared::eEventType>(type),
                                                   properties);
}

}  // namespace kltest

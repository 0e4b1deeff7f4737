#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "media/audio/devices/IPipelineSinkBuffer.h"
#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/commands/VoIPVersion.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CServerClientBase;
}

// What the voice receive tests share: a partner's voice encoded by the
// sender's own encoding chains and wrapped in the voice commands of its
// version, a session directory of made-up sessions, a playback buffer that
// keeps what it is given, and a tone detector.
namespace kltest
{

// A partner's voice encoded as its sender does it: the init command and one
// encoded unit per packet (V3: one 20-ms frame; V1: four frames).
struct EncodedVoice
{
    std::shared_ptr<klhelper::BCommand> init;
    std::vector<MultimediaPipeline::DataPtr> packets;
};
EncodedVoice EncodeVoice(klmultimedia::VoIP_Version version,
                         const std::vector<std::int16_t>& samples);

// A partner's voice as its commands: the init command, then one data
// command per encoded packet (V3: one 20-ms frame, numbered from 1; V1: four
// frames), each carrying the partner in parameter 248.
struct VoiceCommands
{
    std::shared_ptr<klhelper::BCommand> init;
    std::vector<std::shared_ptr<klhelper::BCommand>> data;
};
VoiceCommands EncodeVoiceCommands(klmultimedia::VoIP_Version version,
                                  const std::vector<std::int16_t>& samples,
                                  const klhelper::ParticipantIdentifier& partner);
// The stop command of the version after `lastSequence`.
std::shared_ptr<klhelper::BCommand> VoiceStopCommand(
    klmultimedia::VoIP_Version version, std::uint32_t lastSequence,
    const klhelper::ParticipantIdentifier& partner);

// A sine of `frequency` Hz at `amplitude` (of full scale) at 16 kHz.
std::vector<std::int16_t> VoiceTone(std::size_t count, double frequency, double amplitude);

// The amplitude (of full scale) of the `frequency` component of `samples`
// at 16 kHz, by the Goertzel recurrence over whole periods of the window.
double ToneAmplitude(const std::int16_t* samples, std::size_t count, double frequency);

// Sessions the voice code looks up.
class FakeVoiceSessions : public klmultimedia::IVoiceSessionDirectory
{
public:
    // A session whose own participant is `own`.
    std::shared_ptr<klshared::CServerClientBase> AddSession(
        std::uint32_t sessionID, const klhelper::ParticipantIdentifier& own);
    void RemoveSession(std::uint32_t sessionID);
    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) override;
    std::vector<std::shared_ptr<klshared::CServerClientBase>> ListSessions() override;
    void NotePartnerSendsAudio(std::uint32_t, const klhelper::ParticipantIdentifier&) override {}

private:
    std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<klshared::CServerClientBase>> m_sessions;
};

// The fake sessions as the process's voice session directory while it lives.
struct ScopedVoiceSessions
{
    ScopedVoiceSessions();
    ~ScopedVoiceSessions();
    ScopedVoiceSessions(const ScopedVoiceSessions&) = delete;
    ScopedVoiceSessions& operator=(const ScopedVoiceSessions&) = delete;

    const std::shared_ptr<FakeVoiceSessions> sessions = std::make_shared<FakeVoiceSessions>();
};

// Raises the event (1000 or 1001) of a participant of a session on the
// process's hub.
void RaiseParticipantEvent(int type, std::uint32_t sessionID,
                           const klhelper::ParticipantIdentifier& participant);

// A playback buffer that starts unless told not to and keeps every sample
// pushed; any thread.
class KeepingPlaybackBuffer : public klmultimedia::IPipelineSinkBuffer
{
public:
    bool Start(const klmultimedia::AudioDeviceIdentifier& outputDevice,
               const klmultimedia::AudioDeviceIdentifier&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_startedOn.push_back(outputDevice.Text());
        return m_startable;
    }
    std::uint32_t GetBufferedSampleCount() override { return 640; }
    int GetState() override { return 0; }
    bool Push(const std::int16_t* samples, std::uint32_t count) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples.insert(m_samples.end(), samples, samples + count);
        return true;
    }
    void SetClock(const std::shared_ptr<MultimediaPipeline::Clock>&) override {}
    void SetPlaying(bool) override {}
    void SetSenderActive(bool) override {}
    void SetControlValue(int) override {}
    std::uint32_t GetUnderrunCount() override { return 0; }
    bool CreateBuffer(std::uint32_t) override { return true; }
    void SetLogPrefix(const std::wstring&) override {}
    void SetControlValueCallback(ControlValueCallback) override {}

    void SetStartable(bool startable) { m_startable = startable; }
    std::vector<std::int16_t> Samples() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }
    // The output device of every start, in order.
    std::vector<std::string> StartedOn() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_startedOn;
    }

private:
    bool m_startable = true;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<std::string> m_startedOn;
};

}  // namespace kltest

#include "platform/audio/pulse/SoundServerChoice.h"

#include <atomic>
#include <memory>
#include <string>

#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessComputerSound.h"
#include "platform/audio/HeadlessOutputQueue.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseComputerSound.h"
#include "platform/audio/pulse/PulseOutputQueue.h"
#include "platform/audio/pulse/PulseVoiceDevice.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{

namespace
{

std::atomic<AudioDeviceChoice>& ChosenAudioDevices()
{
    static std::atomic<AudioDeviceChoice> choice{AudioDeviceChoice::SoundServer};
    return choice;
}

struct ProcessAudio
{
    PulseAudioHardware* server = nullptr;
    std::string standInReason;
};

ProcessAudio DecideAudioOnce()
{
    ProcessAudio audio;
    if (ChosenAudioDevices().load() == AudioDeviceChoice::StandIns)
    {
        audio.standInReason = "The stand-in microphone and speaker are in use, as chosen";
        WriteDesktopLog(DesktopLogLevel::Info, audio.standInReason);
        return audio;
    }
    std::string error;
    auto hardware = PulseAudioHardware::Connect({}, error);
    if (!hardware)
    {
        audio.standInReason = "No sound server answers (" + error +
                              "): the stand-in microphone and speaker are in use";
        WriteDesktopLog(DesktopLogLevel::Warning, audio.standInReason);
        return audio;
    }
    // Never destroyed, as the stand-in: device models that static owners
    // release at exit still remove their listeners from it.
    audio.server = hardware.release();
    return audio;
}

const ProcessAudio& TheProcessAudio()
{
    static const ProcessAudio audio = DecideAudioOnce();
    return audio;
}

}  // namespace

void ChooseAudioDevices(AudioDeviceChoice choice)
{
    ChosenAudioDevices() = choice;
}

PulseAudioHardware* ProcessSoundServer()
{
    return TheProcessAudio().server;
}

std::string StandInAudioReason()
{
    return TheProcessAudio().standInReason;
}

AudioHardware& AudioHardware::Instance()
{
    if (auto* server = ProcessSoundServer())
    {
        return *server;
    }
    return HeadlessAudioHardware::Standin();
}

std::shared_ptr<VoiceDevice> VoiceDevice::Create()
{
    if (auto* server = ProcessSoundServer())
    {
        return std::make_shared<PulseVoiceDevice>(*server);
    }
    return std::make_shared<HeadlessVoiceDevice>();
}

std::shared_ptr<ComputerSoundSource> ComputerSoundSource::Create()
{
    if (auto* server = ProcessSoundServer())
    {
        return std::make_shared<PulseComputerSound>(*server);
    }
    return std::make_shared<HeadlessComputerSound>();
}

std::unique_ptr<OutputQueue> OutputQueue::Create(const Format& format, OutputCallback callback,
                                                 int& status)
{
    if (!(format.sampleRate > 0 && format.sampleRate <= 192000) || format.channels == 0 ||
        format.channels > 8 || (format.bitsPerChannel != 16 && format.bitsPerChannel != 32) ||
        !callback)
    {
        status = kStatusInvalidParameter;
        return nullptr;
    }
    status = 0;
    if (auto* server = ProcessSoundServer())
    {
        return std::make_unique<PulseOutputQueue>(*server, format, std::move(callback));
    }
    return std::make_unique<HeadlessOutputQueue>(format, std::move(callback));
}

}  // namespace klplatform

#include "platform/audio/pulse/SoundServerChoice.h"

#include <cstdlib>
#include <cstring>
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

constexpr const char* kChoiceVariable = "KL_AUDIO_DEVICES";
constexpr const char* kStandInChoice = "standin";

PulseAudioHardware* ConnectOnce()
{
    const char* choice = std::getenv(kChoiceVariable);
    if (choice && std::strcmp(choice, kStandInChoice) == 0)
    {
        WriteDesktopLog(DesktopLogLevel::Info,
                        "The stand-in microphone and speaker are in use, as chosen");
        return nullptr;
    }
    std::string error;
    auto hardware = PulseAudioHardware::Connect({}, error);
    if (!hardware)
    {
        WriteDesktopLog(DesktopLogLevel::Warning,
                        "No sound server answers (" + error +
                            "): the stand-in microphone and speaker are in use");
        return nullptr;
    }
    // Never destroyed, as the stand-in: device models that static owners
    // release at exit still remove their listeners from it.
    return hardware.release();
}

}  // namespace

PulseAudioHardware* ProcessSoundServer()
{
    static PulseAudioHardware* const server = ConnectOnce();
    return server;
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

#include "gui/widgets/audio/AudioWindowController.h"

#include <cmath>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/widgets/audio/AudioDeviceChoiceView.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/devices/AudioDevice.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/sender/VoiceSender.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/audio/pulse/SoundServerChoice.h"
#include "platform/process/SharedSlot.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

using klmultimedia::AudioDevice;

// Room for two devices' pop-ups and three meters one below the other, and
// below them two lines that say the stand-in devices are in use.
constexpr klplatform::WindowFrame kAudioFrame = {0, 0, 380, 390};
constexpr const char* kStandInNote = "Stand-in devices";

klplatform::SharedSlot<AudioWindowController>& AudioWindowSlot()
{
    static klplatform::SharedSlot<AudioWindowController> slot;
    return slot;
}

std::vector<std::string> DeviceNames(const AudioDevice& device)
{
    std::vector<std::string> names;
    for (const std::wstring& name : device.GetDeviceNames())
    {
        names.push_back(klhelper::WStringToUtf8(name));
    }
    return names;
}

// The selected entry's place in the list; -1 when the selection is in none.
int SelectedIndex(const AudioDevice& device)
{
    const auto& devices = device.GetDevices();
    if (!devices)
    {
        return -1;
    }
    for (std::size_t index = 0; index < devices->size(); ++index)
    {
        if ((*devices)[index].deviceUUID == device.GetSelectedDeviceUUID())
        {
            return static_cast<int>(index);
        }
    }
    return -1;
}

}  // namespace

AudioWindowServices AudioWindowServices::Product()
{
    AudioWindowServices services;
    services.post = MainThreadPoster();
    services.mediaManager = [] { return klmultimedia::CMediaManager::GetInstance(); };
    services.voiceSender = []() -> std::shared_ptr<klmultimedia::VoiceSender>
    {
        const auto voip = std::dynamic_pointer_cast<klmultimedia::VoIPManager>(
            klmultimedia::GetMediaServices().voip);
        return voip ? voip->GetOrCreateVoiceSender() : nullptr;
    };
    services.selectDevices = [](const klmultimedia::AudioDeviceIdentifier& input,
                                const klmultimedia::AudioDeviceIdentifier& output)
    { klmultimedia::CAudioDriver::GetInstance()->SelectDevices(input, output, 1); };
    services.standInReason = [] { return klplatform::StandInAudioReason(); };
    return services;
}

std::shared_ptr<AudioWindowController> AudioWindowController::Create(AudioWindowServices services)
{
    auto controller = std::make_shared<AudioWindowController>(PrivateTag{}, std::move(services));
    controller->Connect();
    return controller;
}

void AudioWindowController::ShowShared()
{
    AudioWindowSlot()
        .GetOrCreate([] { return Create(AudioWindowServices::Product()); })
        ->ShowWindow();
}

void AudioWindowController::ReleaseShared()
{
    AudioWindowSlot().Set(nullptr);
}

AudioWindowController::AudioWindowController(PrivateTag, AudioWindowServices services)
    : KLWindowController(kTitle), m_services(std::move(services))
{
    m_input = AudioDevice::Create(AudioDevice::Scope::Input,
                                  klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac, true,
                                  m_services.post);
    m_output = AudioDevice::Create(AudioDevice::Scope::Output,
                                   klshared::UserSettingsKeys::MultiMedia_PlayDeviceMac, true,
                                   m_services.post);
    Build();
}

AudioWindowController::~AudioWindowController()
{
    m_sender.reset();
    m_thresholdHandle.reset();
    m_input->RemoveObserver(m_inputObserver);
    m_output->RemoveObserver(m_outputObserver);
}

void AudioWindowController::Build()
{
    const auto& window = GetWindow();
    window->SetFrame(kAudioFrame);
    // One group a direction, set apart more than the rows within it.
    const auto groups = AddDialogStack(*window, 16);
    std::shared_ptr<klplatform::StackView> stack;
    const auto addGroup = [&groups, &stack]
    {
        stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
        groups->AddArranged(stack, klplatform::ViewAlignment::Fill);
    };
    const auto addText = [&stack](const char* text, klplatform::TextStyle style)
    {
        // Unnamed: a heading or caption prints nothing.
        stack->AddArranged(std::make_shared<klplatform::TextView>("", text, style),
                           klplatform::ViewAlignment::Fill);
    };
    const auto addMeter = [&stack](const char* name)
    {
        auto meter = std::make_shared<klplatform::ProgressView>(name);
        meter->SetProgress(0);
        stack->AddArranged(meter, klplatform::ViewAlignment::Fill);
        return meter;
    };

    addGroup();
    addText("Microphone", klplatform::TextStyle::Headline);
    addText("Input device", klplatform::TextStyle::Caption);
    m_microphoneChoice = std::make_shared<AudioDeviceChoiceView>(kMicrophone);
    stack->AddArranged(m_microphoneChoice, klplatform::ViewAlignment::Fill);
    addText("Level", klplatform::TextStyle::Caption);
    m_microphoneLevel = addMeter(kMicrophoneLevel);
    addText("Noise gate threshold", klplatform::TextStyle::Caption);
    m_threshold = addMeter(kThreshold);

    addGroup();
    addText("Speaker", klplatform::TextStyle::Headline);
    addText("Output device", klplatform::TextStyle::Caption);
    m_speakerChoice = std::make_shared<AudioDeviceChoiceView>(kSpeaker);
    stack->AddArranged(m_speakerChoice, klplatform::ViewAlignment::Fill);
    addText("Level", klplatform::TextStyle::Caption);
    m_speakerLevel = addMeter(kSpeakerLevel);

    // A person who hears nothing learns here that no real device is in use.
    const std::string standIn = m_services.standInReason ? m_services.standInReason() : "";
    if (!standIn.empty())
    {
        auto note = std::make_shared<klplatform::TextView>(kStandInNote, standIn,
                                                           klplatform::TextStyle::Caption);
        note->SetWraps(true);
        groups->AddArranged(note, klplatform::ViewAlignment::Fill);
    }

    window->SetInitialFirstResponder(m_microphoneChoice);
    window->Center();
    RefreshDevices();
    RefreshLevels();
}

void AudioWindowController::Connect()
{
    // The choices arrive on the main thread (a person's click, the `set`
    // line), where the models live.
    m_microphoneChoice->SetChoiceHandler(
        [this](int index)
        { Chosen(*m_input, klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac, index); });
    m_speakerChoice->SetChoiceHandler(
        [this](int index)
        { Chosen(*m_output, klshared::UserSettingsKeys::MultiMedia_PlayDeviceMac, index); });

    // A level comes on the thread of its poster, a list or selection change
    // on the main thread: both are shown from the main thread.
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    const auto observer = [weakSelf, post = m_services.post](const std::string& property)
    {
        if (property == "selectedDeviceLevel")
        {
            OnMainThread(weakSelf, post,
                         [](AudioWindowController& shown) { shown.RefreshLevels(); });
        }
        else if (property == "devices" || property == "selectedDeviceUUID")
        {
            OnMainThread(weakSelf, post,
                         [](AudioWindowController& shown) { shown.RefreshDevices(); });
        }
    };
    m_inputObserver = m_input->AddObserver(observer);
    m_outputObserver = m_output->AddObserver(observer);

    if (const auto manager = m_services.mediaManager ? m_services.mediaManager() : nullptr)
    {
        m_thresholdHandle = std::make_unique<klmultimedia::CMediaCallbackHandle>(manager);
        m_thresholdHandle->SetCallback(
            [weak = weakSelf,
             post = m_services.post](const klmultimedia::CallbackDescriptor& descriptor)
            {
                if (descriptor.kind != klmultimedia::CallbackDescriptor::KindNoiseGateThreshold)
                {
                    return;
                }
                OnMainThread(weak, post,
                             [threshold = descriptor.floatValue](AudioWindowController& shown)
                             {
                                 shown.m_thresholdValue = threshold;
                                 shown.RefreshLevels();
                             });
            });
    }
}

bool AudioWindowController::IsMeasuring() const
{
    return m_sender != nullptr;
}

void AudioWindowController::WindowDidShow()
{
    if (m_sender || !m_services.voiceSender)
    {
        return;
    }
    m_sender = m_services.voiceSender();
    if (m_sender)
    {
        m_sender->StartPipeline();
    }
}

void AudioWindowController::WindowWillClose()
{
    // The capture ends with the sender's last holder.
    m_sender.reset();
}

void AudioWindowController::Chosen(AudioDevice& device, const std::wstring& key, int index)
{
    // By the entry's UID: two devices may have the same name.
    const auto& devices = device.GetDevices();
    if (!devices || index < 0 || static_cast<std::size_t>(index) >= devices->size())
    {
        return;
    }
    device.SetSelectedDeviceUUID((*devices)[static_cast<std::size_t>(index)].deviceUUID);
    // The user's choice is kept where the model reads it; the model then
    // follows the stored value (the current default's own entry becomes
    // the standard entry).
    KLUserDefaults::GetKLUserDefaults()->SetObjectForKey(
        klhelper::PropertyValue(klhelper::Utf8ToWString(device.GetSelectedDeviceUUID())), key);
    RefreshDevices();
    if (m_services.selectDevices)
    {
        m_services.selectDevices(
            klmultimedia::AudioDeviceIdentifier(m_input->GetSelectedDeviceUUID()),
            klmultimedia::AudioDeviceIdentifier(m_output->GetSelectedDeviceUUID()));
    }
}

void AudioWindowController::RefreshDevices()
{
    for (const auto& [choice, device] :
         {std::make_pair(m_microphoneChoice, m_input), std::make_pair(m_speakerChoice, m_output)})
    {
        choice->SetItems(DeviceNames(*device));
        choice->SetSelected(SelectedIndex(*device));
    }
}

void AudioWindowController::RefreshLevels()
{
    // In whole percent, as the meters show them: a level that moves less
    // than that leaves the window as it is.
    const auto shown = [](float level) { return klplatform::ProgressPercent(level) / 100.0; };
    m_microphoneLevel->SetProgress(shown(m_input->GetSelectedDeviceLevel()));
    m_threshold->SetProgress(shown(m_thresholdValue));
    m_speakerLevel->SetProgress(shown(m_output->GetSelectedDeviceLevel()));
}

void AudioWindowController::OnMainThread(const std::weak_ptr<KLWindowController>& window,
                                         const std::function<void(std::function<void()>)>& post,
                                         std::function<void(AudioWindowController&)> work)
{
    auto run = [window, work = std::move(work)]
    {
        if (const auto self = window.lock())
        {
            work(static_cast<AudioWindowController&>(*self));
        }
    };
    post ? post(std::move(run)) : run();
}

}  // namespace klgui

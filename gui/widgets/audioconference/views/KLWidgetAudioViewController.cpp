/*
 * Shows one row per audio device, with a button, a state label and a level bar, and keeps both
 * rows in step with the device models. A state comes in through the two setters, from outside or
 * from DeviceChanged, is turned into bindings and then copied to the views. A button press takes
 * the other way: it goes to the mediator and leaves the row as it is until a state comes back.
 * Level bars are fed separately, by a timer that starts itself again on each firing. Objects come
 * from Create, because the callbacks need a shared owner that does not exist during construction.
 */
#include "gui/widgets/audioconference/views/KLWidgetAudioViewController.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediating.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "media/audio/devices/AudioDevice.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace audio_view
{

constexpr double kAudioViewPictureSize = 24;
// These three values are what callers pass to the public setters as plain ints, so they have to
// stay equal to the AudioState numbers used there.
constexpr int kAudioViewStateOff = 0;
constexpr int kAudioViewStateOn = 1;
constexpr int kAudioViewStateMuted = 2;

// The pictures and label texts of one device kind.
struct AudioViewDeviceTexts
{
    // Used for Off and for Muted, so those two states differ by label and not by picture.
    const char* offImage;
    const char* onImage;
    // Shown only while Off; the plain label below serves On and is the first line of Muted.
    const wchar_t* connectLabel;
    const wchar_t* label;
};

constexpr AudioViewDeviceTexts kAudioViewSpeakerTexts{
    "widget_audio_speaker_off_state", "widget_audio_speaker_on_state",
    L"IDS_AUDIO_LABEL_CONNECT_SPEAKERS", L"IDS_AUDIO_LABEL_SPEAKERS"};
constexpr AudioViewDeviceTexts kAudioViewMicrophoneTexts{
    "widget_audio_micro_off_state", "widget_audio_micro_on_state", L"IDS_AUDIO_LABEL_CONNECT_MICRO",
    L"IDS_AUDIO_LABEL_MICROPHONE"};

// Sets the flags before the switch, so they follow any value, while picture and label change only
// for the three known states. Muted (2), for example, gives enabled true, on false, hidden true. A
// value such as 5 gives the same flags but leaves the earlier picture and label in place.
void BindAudioViewDevice(KLWidgetAudioViewController::DeviceBindings& bindings, int state,
                         const AudioViewDeviceTexts& texts)
{
    bindings.enabled = state != kAudioViewStateOff;
    bindings.on = state == kAudioViewStateOn;
    bindings.hidden = state != kAudioViewStateOn;
    switch (state)
    {
        case kAudioViewStateOff:
            bindings.image = texts.offImage;
            bindings.label = TranslateStringID(texts.connectLabel);
            break;
        case kAudioViewStateOn:
            bindings.image = texts.onImage;
            bindings.label = TranslateStringID(texts.label);
            break;
        case kAudioViewStateMuted:
            bindings.image = texts.offImage;
            // Muted makes a label of two lines, the device name and then the muted text.
            bindings.label = TranslateStringID(texts.label) + L"\n" +
                             TranslateStringID(L"IDS_AUDIO_LABEL_MUTED");
            break;
        default:
            break;
    }
}

}  // namespace audio_view

using namespace audio_view;

std::shared_ptr<KLWidgetAudioViewController> KLWidgetAudioViewController::Create(
    std::weak_ptr<KLWidgetAudioConferenceMediating> mediator,
    std::shared_ptr<klmultimedia::AudioDevice> input,
    std::shared_ptr<klmultimedia::AudioDevice> output, std::shared_ptr<GuiTimerSource> timers)
{
    // Each empty argument falls back on its own, so a test may replace just one device or only the
    // timers.
    if (!input)
    {
        input = klmultimedia::AudioDevice::InputDevice();
    }
    if (!output)
    {
        output = klmultimedia::AudioDevice::OutputDevice();
    }
    if (!timers)
    {
        timers = GuiTimerSource::MainLoop();
    }
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<KLWidgetAudioViewController> controller(new KLWidgetAudioViewController(
        std::move(mediator), std::move(input), std::move(output), std::move(timers)));
    // Has to follow the construction: weak_from_this is empty until a shared_ptr owns the object,
    // and callbacks made earlier could never lock it.
    controller->Observe();
    return controller;
}

KLWidgetAudioViewController::KLWidgetAudioViewController(
    std::weak_ptr<KLWidgetAudioConferenceMediating> mediator,
    std::shared_ptr<klmultimedia::AudioDevice> input,
    std::shared_ptr<klmultimedia::AudioDevice> output, std::shared_ptr<GuiTimerSource> timers)
    : m_mediator(std::move(mediator)),
      m_input(std::move(input)),
      m_output(std::move(output)),
      m_timers(std::move(timers))
{
    // Comes first because the two state setters dereference the views that Build creates.
    Build();
    SetSpeakerState(kAudioViewStateOff);
    SetMicrophoneState(kAudioViewStateOff);
    // The conference starts with a silent microphone until the user or
    // the widget switches it on.
    if (m_input)
    {
        // The device observers are added later, in Observe, so this mute does not come back
        // through DeviceChanged and the row keeps the Off state set above.
        m_input->SetSelectedDeviceVolumeMute(true);
    }
}

KLWidgetAudioViewController::~KLWidgetAudioViewController()
{
    if (m_input)
    {
        m_input->RemoveObserver(m_inputObserver);
    }
    if (m_output)
    {
        m_output->RemoveObserver(m_outputObserver);
    }
    // GetView shares the view tree, so the buttons can outlive this controller; clearing the
    // actions leaves no callbacks behind in them.
    m_microphoneButton->SetAction(nullptr);
    m_speakerButton->SetAction(nullptr);
    InvalidateTimer();
}

void KLWidgetAudioViewController::Build()
{
    using klplatform::StackAxis;
    using klplatform::ViewAlignment;
    m_view = std::make_shared<klplatform::StackView>(StackAxis::Vertical, 6, kViewName);
    // Fills the three members passed by reference and appends the finished line to m_view, so
    // m_view must exist before the first call. The order of the calls is the order of the rows.
    const auto row = [this](std::shared_ptr<klplatform::ButtonView>& button,
                            std::shared_ptr<klplatform::TextView>& label,
                            std::shared_ptr<klplatform::ProgressView>& level, const char* title,
                            const char* labelName, const char* levelName)
    {
        // A picture button: it is named (and pressed) by its tool tip, the
        // label beside it says the state.
        button = std::make_shared<klplatform::ButtonView>();
        button->SetToolTip(title);
        button->SetBordered(false);
        label = std::make_shared<klplatform::TextView>(labelName);
        label->SetWraps(true);
        level = std::make_shared<klplatform::ProgressView>(levelName);
        level->SetProgress(0);
        auto line = std::make_shared<klplatform::StackView>(StackAxis::Horizontal, 8);
        line->AddArranged(button);
        line->AddArranged(label);
        line->AddArranged(level, ViewAlignment::Fill);
        m_view->AddArranged(line, ViewAlignment::Fill);
    };
    row(m_microphoneButton, m_microphoneLabel, m_microphoneLevel, kMicrophoneButton,
        kMicrophoneLabel, kMicrophoneLevel);
    row(m_speakerButton, m_speakerLabel, m_speakerLevel, kSpeakerButton, kSpeakerLabel,
        kSpeakerLevel);
}

void KLWidgetAudioViewController::Observe()
{
    // The callbacks hold the controller weakly: it owns the buttons, so a strong capture would
    // form a cycle and keep the destructor from running.
    const std::weak_ptr<KLWidgetAudioViewController> weakSelf = weak_from_this();
    m_microphoneButton->SetAction(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                self->ChangeMicrophoneState();
            }
        });
    m_speakerButton->SetAction(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                self->ChangeSpeakerState();
            }
        });
    // The device models tell on the thread of the change.
    const auto observer = [weakSelf](bool output)
    {
        // The flag is copied into the callback, which is how one handler tells the output device's
        // changes from the input device's.
        return [weakSelf, output](const std::string& property)
        {
            // At once on the main thread, as the widget's own mute of a
            // device expects (it sets the view's state after the mute).
            if (IsWidgetMainThread())
            {
                if (const auto self = weakSelf.lock())
                {
                    self->DeviceChanged(output, property);
                }
                return;
            }
            // The property is captured by value because the reference ends with the notification.
            // The controller is locked only inside the posted task, so the notifying thread never
            // holds the last reference and cannot run the destructor.
            PostToWidgetMainThread(
                [weakSelf, output, property]
                {
                    if (const auto self = weakSelf.lock())
                    {
                        self->DeviceChanged(output, property);
                    }
                });
        };
    };
    if (m_input)
    {
        m_inputObserver = m_input->AddObserver(observer(false));
    }
    if (m_output)
    {
        m_outputObserver = m_output->AddObserver(observer(true));
    }
}

void KLWidgetAudioViewController::DeviceChanged(bool output, const std::string& property)
{
    const klmultimedia::AudioDevice* device = output ? m_output.get() : m_input.get();
    if (!device)
    {
        return;
    }
    if (property == "selectedDeviceVolumeMute")
    {
        // A mute change leads to Muted or On and never to Off. A row that was Off therefore
        // becomes enabled when its device reports such a change.
        const int state =
            device->GetSelectedDeviceVolumeMute() ? kAudioViewStateMuted : kAudioViewStateOn;
        if (output)
        {
            SetSpeakerState(state);
        }
        else
        {
            SetMicrophoneState(state);
        }
    }
    else if (property == "selectedDeviceUUID")
    {
        // A change of the selected device is reported alike for input and output, and this view
        // alters nothing itself.
        if (const auto mediator = m_mediator.lock())
        {
            mediator->AudioDevicesChanged();
        }
    }
}

void KLWidgetAudioViewController::Show(const DeviceBindings& bindings,
                                       klplatform::ButtonView& button, klplatform::TextView& label,
                                       klplatform::ProgressView& level)
{
    // An empty picture name leaves the button's current picture alone.
    if (!bindings.image.empty())
    {
        button.SetImage({bindings.image, kAudioViewPictureSize, kAudioViewPictureSize});
        button.SizeToFit();
    }
    label.SetText(klhelper::WStringToUtf8(bindings.label));
    level.SetHidden(bindings.hidden);
}

void KLWidgetAudioViewController::SetSpeakerState(int state)
{
    BindAudioViewDevice(m_speaker, state, kAudioViewSpeakerTexts);
    Show(m_speaker, *m_speakerButton, *m_speakerLabel, *m_speakerLevel);
}

void KLWidgetAudioViewController::SetMicrophoneState(int state)
{
    BindAudioViewDevice(m_microphone, state, kAudioViewMicrophoneTexts);
    Show(m_microphone, *m_microphoneButton, *m_microphoneLabel, *m_microphoneLevel);
}

// Not the exact reverse of the setter: after SetSpeakerState(2) it returns 1, since enabled covers
// Muted too. Tick therefore goes on reading a muted device while its bar is hidden.
int KLWidgetAudioViewController::GetSpeakerState() const
{
    return m_speaker.enabled ? 1 : 0;
}

int KLWidgetAudioViewController::GetMicrophoneState() const
{
    return m_microphone.enabled ? 1 : 0;
}

// Does not touch the bindings; once the mediator is gone, a press has no effect.
void KLWidgetAudioViewController::ChangeSpeakerState()
{
    if (const auto mediator = m_mediator.lock())
    {
        mediator->SpeakerStateChanged();
    }
}

void KLWidgetAudioViewController::ChangeMicrophoneState()
{
    if (const auto mediator = m_mediator.lock())
    {
        mediator->MicrophoneStateChanged();
    }
}

void KLWidgetAudioViewController::WidgetExpansionStateChanged(bool expanded)
{
    if (!expanded)
    {
        InvalidateTimer();
        return;
    }
    // A running timer means the chain is already going; without this check a second expansion
    // would start another one beside it.
    if (!m_timer)
    {
        ScheduleTick();
    }
}

void KLWidgetAudioViewController::ScheduleTick()
{
    if (!m_timers)
    {
        return;
    }
    const std::weak_ptr<KLWidgetAudioViewController> weakSelf = weak_from_this();
    // One Start stands for one firing, and the callback calls this method again to go on. Storing
    // the new timer in m_timer lets InvalidateTimer stop the chain at whichever firing is pending.
    m_timer = m_timers->Start(kTickInterval,
                              [weakSelf]
                              {
                                  if (const auto self = weakSelf.lock())
                                  {
                                      // Repeats until the widget collapses.
                                      self->ScheduleTick();
                                      // Runs after the next firing is scheduled, so m_timer
                                      // already holds the new timer while the levels are read.
                                      self->Tick();
                                  }
                              });
}

void KLWidgetAudioViewController::Tick()
{
    // As the meter does: the level times its segments, shown as a share of them.
    if (GetSpeakerState() == 1 && m_output)
    {
        // The value is not rounded to whole segments, so the factor cancels out: a level of 0.37
        // becomes 3.7 and is shown as 0.37 again, apart from float rounding.
        const float value = m_output->GetSelectedDeviceLevel() * kLevelSegments;
        m_speakerLevel->SetProgress(value / kLevelSegments);
    }
    if (GetMicrophoneState() == 1 && m_input)
    {
        const float value = m_input->GetSelectedDeviceLevel() * kLevelSegments;
        m_microphoneLevel->SetProgress(value / kLevelSegments);
    }
}

void KLWidgetAudioViewController::InvalidateTimer()
{
    if (m_timer)
    {
        m_timer->Cancel();
        // Dropping the pointer makes IsTicking false and lets the next expansion start afresh; a
        // repeated call finds nothing to do.
        m_timer.reset();
    }
}

// The device observers stay registered until destruction, so mute changes still redraw the rows
// after this call.
void KLWidgetAudioViewController::ResetWidgetMediator()
{
    m_mediator.reset();
    InvalidateTimer();
}

std::shared_ptr<klplatform::HeadlessView> KLWidgetAudioViewController::GetView() const
{
    return m_view;
}

}  // namespace klgui

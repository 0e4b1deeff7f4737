#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediator.h"

#include <any>
#include <utility>

#include "app/ui/TextOperations.h"
#include "core/logging/Logging.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModelOSX.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"
#include "gui/widgets/audioconference/views/ConfigureConferenceCallController.h"
#include "media/audio/devices/AudioDevice.h"
#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/audio/hub/CAudioDriver.h"

namespace klgui
{

KLWidgetAudioConferenceMediator::KLWidgetAudioConferenceMediator(
    std::weak_ptr<IKLWidgetViewMac> widgetView)
    : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_AUDIO_TITLE")
{
}

KLWidgetAudioConferenceMediator::~KLWidgetAudioConferenceMediator()
{
    StopObservingDialog();
}

std::weak_ptr<KLWidgetAudioConferenceOSX>
KLWidgetAudioConferenceMediator::AudioConferenceWidgetPtr() const
{
    return std::dynamic_pointer_cast<KLWidgetAudioConferenceOSX>(GetWidgetView());
}

void KLWidgetAudioConferenceMediator::SpeakerStateChanged()
{
    if (const auto widget = AudioConferenceWidgetPtr().lock())
    {
        widget->ToggleSpeakerState();
    }
}

void KLWidgetAudioConferenceMediator::MicrophoneStateChanged()
{
    if (const auto widget = AudioConferenceWidgetPtr().lock())
    {
        widget->ToggleMicrophoneState();
    }
}

void KLWidgetAudioConferenceMediator::AudioDevicesChanged()
{
    if (!AudioConferenceWidgetPtr().lock())
    {
        return;
    }
    const auto input = klmultimedia::AudioDevice::CurrentInputDevice();
    const auto output = klmultimedia::AudioDevice::CurrentOutputDevice();
    klmultimedia::CAudioDriver::GetInstance()->SelectDevices(
        klmultimedia::AudioDeviceIdentifier(input ? input->GetSelectedDeviceUUID() : ""),
        klmultimedia::AudioDeviceIdentifier(output ? output->GetSelectedDeviceUUID() : ""), 1);
}

void KLWidgetAudioConferenceMediator::SelectionChanged(unsigned index)
{
    if (const auto widget = AudioConferenceWidgetPtr().lock())
    {
        widget->SelectCountry(index);
    }
}

void KLWidgetAudioConferenceMediator::AcquireSessionNumber()
{
    if (const auto widget = AudioConferenceWidgetPtr().lock())
    {
        widget->AcquireSessionNumber();
    }
}

std::shared_ptr<KLWidgetAudioConferenceModelOSX> KLWidgetAudioConferenceMediator::GetModel()
{
    if (m_audioConferenceModel)
    {
        return m_audioConferenceModel;
    }
    const auto widget = AudioConferenceWidgetPtr().lock();
    if (!widget)
    {
        return nullptr;
    }
    const std::weak_ptr<KLWidgetAudioConferenceOSX> weakWidget = widget;
    // The mode the user chose, with the model's other two settings.
    m_audioConferenceModel = KLWidgetAudioConferenceModelOSX::Create(
        widget->GetModel(),
        [weakWidget](int mode)
        {
            if (const auto live = weakWidget.lock())
            {
                const auto model = live->GetModel();
                live->ChangeConferenceCall(mode, model->GetSelection(),
                                           model->GetCustomConferenceText());
            }
        });
    return m_audioConferenceModel;
}

void KLWidgetAudioConferenceMediator::MenuItemSelected(std::uint32_t identifier)
{
    const auto widget = AudioConferenceWidgetPtr().lock();
    if (!widget)
    {
        return;
    }
    switch (identifier)
    {
        case kMenuAudioSettings:
            widget->ShowAudioPreferences(kAudioPreferencesTab);
            break;
        case kMenuCopyDetails:
            // Waits for a session number when the conference needs one.
            klui::CopyToClipboard(widget->GetConferenceTextWaiting());
            break;
        case kMenuConfigure:
            OpenConfigureDialog();
            break;
        default:
            klhelper::Log(
                klhelper::LogFormat(L"KLWidgetAudioConferenceMediator: unknown menu entry %1%") %
                    identifier,
                klhelper::LogLevelWarning);
            break;
    }
}

void KLWidgetAudioConferenceMediator::OpenConfigureDialog()
{
    const auto widget = AudioConferenceWidgetPtr().lock();
    if (!widget)
    {
        return;
    }
    if (const auto open = m_dialog.lock())
    {
        open->BringToFront();
        return;
    }
    const auto model = widget->GetModel();
    auto dialog = std::make_shared<ConfigureConferenceCallController>();
    dialog->SetMainModeEnabled(false);
    dialog->SetCustomText(model->GetCustomConferenceText());
    dialog->SetPhoneConferenceMode(model->GetSelection());
    dialog->SetMainConferenceMode(model->GetMainMode());
    StopObservingDialog();
    const std::weak_ptr<KLWidgetMediator> weakSelf = weak_from_this();
    const auto observer = [weakSelf](bool closed)
    {
        return [weakSelf, closed](const Notification& notification)
        {
            if (const auto self =
                    std::static_pointer_cast<KLWidgetAudioConferenceMediator>(weakSelf.lock()))
            {
                self->ConfigureDialogEnded(notification, closed);
            }
        };
    };
    auto& center = NotificationCenter::DefaultCenter();
    m_closedObserver =
        center.AddObserver(ConfigureConferenceCallController::kClosedNotification, observer(true));
    m_canceledObserver = center.AddObserver(
        ConfigureConferenceCallController::kCanceledNotification, observer(false));
    // The dialog keeps itself until it ends.
    dialog->SetInstance(dialog);
    m_dialog = dialog;
    dialog->ShowWindow();
}

void KLWidgetAudioConferenceMediator::ConfigureDialogEnded(const Notification& notification,
                                                           bool closed)
{
    const auto found =
        notification.userInfo.find(ConfigureConferenceCallController::kNotificationObject);
    if (found == notification.userInfo.end())
    {
        return;
    }
    const auto* posted =
        std::any_cast<std::weak_ptr<ConfigureConferenceCallController>>(&found->second);
    const auto dialog = posted ? posted->lock() : nullptr;
    if (!dialog || dialog != m_dialog.lock())
    {
        return;
    }
    StopObservingDialog();
    m_dialog.reset();
    if (!closed)
    {
        return;
    }
    if (const auto widget = AudioConferenceWidgetPtr().lock())
    {
        widget->ChangeConferenceCall(dialog->GetMainConferenceMode(),
                                     dialog->GetPhoneConferenceMode(), dialog->GetCustomText());
    }
}

void KLWidgetAudioConferenceMediator::StopObservingDialog()
{
    auto& center = NotificationCenter::DefaultCenter();
    center.RemoveObserver(m_closedObserver);
    center.RemoveObserver(m_canceledObserver);
    m_closedObserver = 0;
    m_canceledObserver = 0;
}

std::shared_ptr<ConfigureConferenceCallController>
KLWidgetAudioConferenceMediator::GetConfigureDialog() const
{
    return m_dialog.lock();
}

}  // namespace klgui

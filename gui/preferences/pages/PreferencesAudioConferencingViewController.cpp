#include "gui/preferences/pages/PreferencesAudioConferencingViewController.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/preferences/pages/PreferenceRowView.h"
#include "gui/preferences/pages/PreferencesPageValues.h"
#include "gui/preferences/properties/PreferencesAudioProperty.h"
#include "gui/preferences/properties/PreferencesObjectProperty.h"
#include "gui/widgets/audioconference/views/ConfigureConferenceCallController.h"
#include "media/audio/devices/AudioDevice.h"
#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/sender/VoiceSender.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "session/media/SessionMedia.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsRanges.h"

namespace klgui
{
namespace
{

using klmultimedia::AudioDevice;

constexpr std::chrono::milliseconds kLevelInterval{100};

std::vector<std::string> Texts(std::initializer_list<const wchar_t*> ids)
{
    std::vector<std::string> texts;
    for (const wchar_t* id : ids)
    {
        texts.push_back(LocalisedText(id));
    }
    return texts;
}

// The item of that number, else the number itself.
std::string ItemOf(const std::vector<std::string>& items, std::int64_t number)
{
    return number >= 0 && number < static_cast<std::int64_t>(items.size())
               ? items[static_cast<std::size_t>(number)]
               : std::to_string(number);
}

const std::vector<std::string>& MainModes()
{
    static const std::vector<std::string> modes =
        Texts({L"IDS_CONFERENCE_MAIN_MODE_NONE", L"IDS_CONFERENCE_MAIN_MODE_TELEPHONE",
               L"IDS_CONFERENCE_MAIN_MODE_VOIP"});
    return modes;
}

const std::vector<std::string>& PhoneModes()
{
    static const std::vector<std::string> modes =
        Texts({L"IDS_CONFERENCE_SELECTION_NONE", L"IDS_CONFERENCE_SELECTION_DIAL_IN",
               L"IDS_CONFERENCE_SELECTION_OWN_TEXT", L"IDS_CONFERENCE_SELECTION_VOIP"});
    return modes;
}

std::wstring TextOf(const klhelper::PropertyValue& value)
{
    const auto* text = boost::get<std::wstring>(&value);
    return text != nullptr ? *text : std::wstring();
}

}  // namespace

// The threshold's field holds a number from 0 to 1 before the page may
// apply it.
class PreferencesAudioConferencingViewController::NoiseGateValidator
    : public PreferencesPropertyValidating
{
public:
    bool ValidateWithError(std::string& error) const override
    {
        if (!pendingText.empty())
        {
            error = LocalisedText(L"IDS_OPTIONS_NOISE_GATE_INVALID");
            return false;
        }
        return true;
    }

    // The field's text that is no number from 0 to 1; empty when it is one.
    std::string pendingText;
};

PreferencesAudioServices PreferencesAudioServices::Product()
{
    PreferencesAudioServices services;
    services.post = MainThreadPoster();
    services.voiceSender = []() -> std::shared_ptr<klmultimedia::VoiceSender>
    {
        const auto voip = std::dynamic_pointer_cast<klmultimedia::VoIPManager>(
            klmultimedia::GetMediaServices().voip);
        return voip ? voip->GetOrCreateVoiceSender() : nullptr;
    };
    services.selectDevices = [](const std::string& input, const std::string& output)
    {
        if (const auto driver = klmultimedia::CAudioDriver::GetInstance())
        {
            driver->SelectDevices(klmultimedia::AudioDeviceIdentifier(input),
                                  klmultimedia::AudioDeviceIdentifier(output), 1);
        }
    };
    services.timers = GuiTimerSource::MainLoop();
    return services;
}

PreferencesAudioConferencingViewController::PreferencesAudioConferencingViewController(
    PreferencesAudioServices services, std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesBaseViewController(LocalisedText(L"IDS_OPTIONS_TAB_AUDIO"), "preferences_confcall",
                                    std::move(defaults)),
      m_services(std::move(services))
{
    using namespace klshared::UserSettingsKeys;
    m_inputDevice = AudioDevice::Create(AudioDevice::Scope::Input, MultiMedia_RecordingDeviceMac,
                                        true, m_services.post);
    m_outputDevice = AudioDevice::Create(AudioDevice::Scope::Output, MultiMedia_PlayDeviceMac, true,
                                         m_services.post);
    const auto object = [this](const wchar_t* key)
    {
        return std::make_shared<PreferencesObjectProperty>(
            key, PreferencesBaseProperty::kDefaultPriority, false, std::wstring(),
            SharedDefaults());
    };
    m_audioConferenceMainModeProperty = object(AudioConference_MainMode);
    m_phoneConferenceSelectionProperty = object(ConferenceSelection);
    m_phoneConferenceTextProperty = object(CustomConferenceText);
    m_noiseGateProperty = object(MultiMedia_NoiseGateThresholdV3);
    m_autoThresholdProperty = object(MultiMedia_AudioAutoNoisegate);
    m_inputDeviceProperty = std::make_shared<PreferencesAudioProperty>(
        MultiMedia_RecordingDeviceMac, m_inputDevice, SharedDefaults());
    m_outputDeviceProperty = std::make_shared<PreferencesAudioProperty>(
        MultiMedia_PlayDeviceMac, m_outputDevice, SharedDefaults());
    m_noiseGateValidator = std::make_shared<NoiseGateValidator>();
    m_noiseGateProperty->AddValidator(m_noiseGateValidator);
    // A device chosen here reaches its list at once.
    m_inputDeviceProperty->AddObserver(
        [this] { PropertyDeviceChanged(*m_inputDeviceProperty, *m_inputDevice); });
    m_outputDeviceProperty->AddObserver(
        [this] { PropertyDeviceChanged(*m_outputDeviceProperty, *m_outputDevice); });
}

PreferencesAudioConferencingViewController::~PreferencesAudioConferencingViewController()
{
    TabDidHide();
    m_conferenceDialog.reset();
}

void PreferencesAudioConferencingViewController::RegisterProperties()
{
    for (const auto& property : std::vector<Property>{
             m_audioConferenceMainModeProperty, m_phoneConferenceSelectionProperty,
             m_phoneConferenceTextProperty, m_noiseGateProperty, m_autoThresholdProperty,
             m_inputDeviceProperty, m_outputDeviceProperty})
    {
        AddProperty(property);
    }
    AddConferenceRows();
    AddNoiseGateRows();
    AddDeviceRow(m_inputDeviceProperty, m_inputDevice, LocalisedText(L"IDS_AUDIO_LABEL_MICROPHONE"),
                 m_inputPopUp);
    m_level = std::make_shared<klplatform::ProgressView>(kMicrophoneLevel);
    m_level->SetProgress(0);
    m_level->SetColours("KLColorLevelMeterFillColor", "KLColorLevelMeterTrackColor");
    m_level->SetFrameSize(200, 12);
    // A line of its own beside the devices' (no setting of its own).
    GetView()->AddArranged(
        PreferenceRowView::Create(LocalisedText(L"IDS_OPTIONS_MICROPHONE_LEVEL"), m_level));
    AddDeviceRow(m_outputDeviceProperty, m_outputDevice, LocalisedText(L"IDS_AUDIO_LABEL_SPEAKERS"),
                 m_outputPopUp);
    AddColonToLabels(*GetView());
}

void PreferencesAudioConferencingViewController::AddConferenceRows()
{
    const auto addShown =
        [this](const Property& property, const wchar_t* label, std::function<std::string()> shown)
    {
        auto text = std::make_shared<klplatform::TextView>(LocalisedText(label));
        AddRow(property, LocalisedText(label), text,
               [text, shown = std::move(shown)] { text->SetText(shown()); });
    };
    const auto mainMode = m_audioConferenceMainModeProperty;
    addShown(mainMode, L"IDS_CONFERENCE_MAIN_MODE_LABEL",
             [mainMode] { return ItemOf(MainModes(), WholeNumberOf(mainMode->PropertyValue())); });
    const auto selection = m_phoneConferenceSelectionProperty;
    addShown(selection, L"IDS_CONFERENCE_SELECTION_LABEL",
             [selection]
             { return ItemOf(PhoneModes(), WholeNumberOf(selection->PropertyValue())); });
    const auto text = m_phoneConferenceTextProperty;
    addShown(text, L"IDS_CONFERENCE_OWN_TEXT_LABEL",
             [text] { return klhelper::WStringToUtf8(TextOf(text->PropertyValue())); });
    auto configure =
        std::make_shared<klplatform::ButtonView>(LocalisedText(L"IDS_CONFERENCE_CONFIG"));
    configure->SetAction(
        [this]
        {
            if (const auto window = GetView()->GetWindow())
            {
                ConfigureConferenceCall(window->GetNumber());
            }
        });
    GetView()->AddArranged(configure);
}

void PreferencesAudioConferencingViewController::AddNoiseGateRows()
{
    const auto gate = m_noiseGateProperty;
    const auto validator = m_noiseGateValidator;
    m_noiseGateField =
        std::make_shared<klplatform::EditableFieldView>(LocalisedText(L"IDS_OPTIONS_NOISE_GATE"));
    m_noiseGateField->SetEditHandler(
        [gate, validator](const std::string& typed)
        {
            double shown = 0;
            if (!ParseDecimal(typed, shown) ||
                !klshared::UserSettingsRanges::kNoiseGateThreshold.Contains(StoredNoiseGate(shown)))
            {
                // Kept for the person to mend: an edit with no value, which
                // applying refuses.
                validator->pendingText = typed;
                gate->SetPropertyValue(klhelper::PropertyValue());
                return;
            }
            validator->pendingText.clear();
            const double stored = StoredNoiseGate(shown);
            gate->SetPropertyValue(gate->PropertyValue().Kind() == klhelper::PropertyKindDouble
                                       ? klhelper::PropertyValue(stored)
                                       : NumberLike(gate->PropertyValue(), std::llround(stored)));
        });
    const auto field = m_noiseGateField;
    AddRow(
        gate, LocalisedText(L"IDS_OPTIONS_NOISE_GATE"), field,
        [gate, field, validator]
        {
            const klhelper::PropertyValue& value = gate->PropertyValue();
            if (!validator->pendingText.empty() && value.Kind() == klhelper::PropertyKindUndefined)
            {
                // The typing stays shown until mended or reverted.
                field->SetText(validator->pendingText);
                return;
            }
            // A number again (typed, reverted, changed elsewhere).
            validator->pendingText.clear();
            const double stored = value.Kind() == klhelper::PropertyKindDouble
                                      ? boost::get<double>(value)
                                      : static_cast<double>(WholeNumberOf(value));
            field->SetText(DecimalText(ShownNoiseGate(stored)));
        });
    const auto automatic = m_autoThresholdProperty;
    auto box = std::make_shared<klplatform::CheckBoxView>(
        "", LocalisedText(L"IDS_OPTIONS_NOISE_GATE_AUTO"));
    box->SetToggleHandler(
        [automatic](bool on)
        { automatic->SetPropertyValue(NumberLike(automatic->PropertyValue(), on)); });
    AddRow(automatic, LocalisedText(L"IDS_OPTIONS_NOISE_GATE_AUTO_LABEL"), box,
           [automatic, box] { box->SetChecked(WholeNumberOf(automatic->PropertyValue()) != 0); });
}

void PreferencesAudioConferencingViewController::AddDeviceRow(
    const std::shared_ptr<PreferencesAudioProperty>& property,
    const std::shared_ptr<AudioDevice>& device, const std::string& label,
    std::shared_ptr<klplatform::PopUpView>& popUp)
{
    popUp = std::make_shared<klplatform::PopUpView>(label);
    const auto shownPopUp = popUp;
    // Weakly: the pop-up holds its handler.
    const std::weak_ptr<klplatform::PopUpView> weakPopUp = popUp;
    popUp->SetChoiceHandler(
        [property, weakPopUp](int index)
        {
            const auto chosenPopUp = weakPopUp.lock();
            if (!chosenPopUp)
            {
                return;
            }
            const auto items = chosenPopUp->GetItems();
            if (index >= 0 && static_cast<std::size_t>(index) < items.size())
            {
                property->SetPropertyValue(
                    klhelper::Utf8ToWString(items[static_cast<std::size_t>(index)]));
            }
        });
    AddRow(property, label, popUp,
           [property, device, shownPopUp]
           {
               std::vector<std::string> names;
               for (const std::wstring& name : device->GetDeviceNames())
               {
                   names.push_back(klhelper::WStringToUtf8(name));
               }
               const auto found = std::find(names.begin(), names.end(),
                                            klhelper::WStringToUtf8(property->PropertyValue()));
               shownPopUp->SetItems(names);
               shownPopUp->SetSelected(
                   found == names.end() ? -1 : static_cast<int>(found - names.begin()));
           });
}

void PreferencesAudioConferencingViewController::PropertyDeviceChanged(
    PreferencesAudioProperty& property, AudioDevice& device)
{
    if (!property.PropertyValue().empty() &&
        property.PropertyValue() != device.GetSelectedDeviceName())
    {
        device.SetSelectedDeviceName(property.PropertyValue());
    }
}

void PreferencesAudioConferencingViewController::ListDeviceChanged(
    PreferencesAudioProperty& property, AudioDevice& device)
{
    const std::wstring name = device.GetSelectedDeviceName();
    if (!name.empty() && name != property.PropertyValue())
    {
        property.SetPropertyValue(name);
    }
    if (m_services.selectDevices)
    {
        m_services.selectDevices(m_inputDevice->GetSelectedDeviceUUID(),
                                 m_outputDevice->GetSelectedDeviceUUID());
    }
}

void PreferencesAudioConferencingViewController::TabDidShow()
{
    if (m_shown)
    {
        return;
    }
    m_shown = true;
    if (m_services.voiceSender)
    {
        m_voiceSender = m_services.voiceSender();
        if (m_voiceSender)
        {
            // Captures without sending, so the level shows.
            m_voiceSender->StartPipeline();
        }
    }
    const auto follow = [this](AudioDevice& device, PreferencesAudioProperty& property)
    {
        return device.AddObserver(
            [this, &device, &property](const std::string& changed)
            {
                if (changed == "selectedDeviceUUID" && m_shown)
                {
                    ListDeviceChanged(property, device);
                }
            });
    };
    m_inputListToken = follow(*m_inputDevice, *m_inputDeviceProperty);
    m_outputListToken = follow(*m_outputDevice, *m_outputDeviceProperty);
    ScheduleTick();
}

void PreferencesAudioConferencingViewController::TabDidHide()
{
    if (!m_shown)
    {
        return;
    }
    m_shown = false;
    m_inputDevice->RemoveObserver(m_inputListToken);
    m_outputDevice->RemoveObserver(m_outputListToken);
    m_timer.reset();
    // The capture that showing the page started ends with it.
    m_voiceSender.reset();
}

void PreferencesAudioConferencingViewController::ScheduleTick()
{
    if (!m_services.timers)
    {
        return;
    }
    m_timer = m_services.timers->Start(kLevelInterval,
                                       [this]
                                       {
                                           Tick();
                                           if (m_shown)
                                           {
                                               ScheduleTick();
                                           }
                                       });
}

void PreferencesAudioConferencingViewController::Tick()
{
    m_level->SetProgress(std::clamp(m_inputDevice->GetSelectedDeviceLevel(), 0.0f, 1.0f));
}

void PreferencesAudioConferencingViewController::ConfigureConferenceCall(std::int64_t parentWindow)
{
    if (m_conferenceDialog)
    {
        return;
    }
    m_conferenceDialog = std::make_shared<ConfigureConferenceCallController>();
    m_conferenceDialog->SetPhoneConferenceMode(static_cast<std::int32_t>(
        WholeNumberOf(m_phoneConferenceSelectionProperty->PropertyValue())));
    m_conferenceDialog->SetMainConferenceMode(static_cast<std::int32_t>(
        WholeNumberOf(m_audioConferenceMainModeProperty->PropertyValue())));
    m_conferenceDialog->SetCustomText(TextOf(m_phoneConferenceTextProperty->PropertyValue()));
    m_conferenceDialog->BeginSheet(
        parentWindow,
        [this](int code)
        {
            const auto dialog = std::move(m_conferenceDialog);
            if (code != 1 || !dialog)
            {
                return;
            }
            // Written only when the options are applied.
            m_phoneConferenceSelectionProperty->SetPropertyValue(
                NumberLike(m_phoneConferenceSelectionProperty->PropertyValue(),
                           dialog->GetPhoneConferenceMode()));
            m_audioConferenceMainModeProperty->SetPropertyValue(
                NumberLike(m_audioConferenceMainModeProperty->PropertyValue(),
                           dialog->GetMainConferenceMode()));
            m_phoneConferenceTextProperty->SetPropertyValue(
                klhelper::PropertyValue(dialog->GetCustomText()));
        });
}

}  // namespace klgui

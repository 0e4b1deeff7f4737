/*
 * Connects the shared conference model with the Mac view controller and its audio devices. Changes
 * of the microphone or speaker state go from the model to the device's mute flag and then to the
 * view, while UpdateAudioStatesFromDevices carries the devices' state back into the model. Most
 * work on the views passes through OnMain, so it may finish after the calling method has returned.
 * The telephone list is shown with a prompt in its first row, which shifts rows against list
 * entries by one. The opener for the preferences is shared by all widgets and has a mutex of its
 * own.
 */
#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "app/ui/LocaleCountry.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceViewController.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "media/audio/devices/AudioDevice.h"

namespace klgui
{
namespace audio_conference_widget
{

using Model = KLWidgetAudioConferenceModel;

std::mutex g_conferencePreferencesMutex;
KLWidgetAudioConferenceOSX::PreferencesOpener g_conferencePreferencesOpener;

std::string ConferenceUtf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

// A text made for a mail or the clipboard as the box shows it: its lines
// without carriage returns and without the empty lines at its end.
std::string ConferenceShownText(std::wstring text)
{
    // Carriage returns go first, since one left before a final line feed would stop the loop
    // below. "Dial 1\r\nCode 2 \r\n\r\n" becomes "Dial 1\nCode 2": trailing spaces go too, while
    // blank lines inside the text stay.
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    while (!text.empty() && (text.back() == L'\n' || text.back() == L' '))
    {
        text.pop_back();
    }
    return ConferenceUtf8(text);
}

// The state a device model shows: off without a selected device, muted
// while it is muted, else on.
Model::AudioState ConferenceDeviceState(const klmultimedia::AudioDevice& device)
{
    // ID 0 stands for no selected device and is tested before the mute flag, so a missing device
    // is Off even if it would report muted.
    if (device.GetSelectedDeviceID() == 0)
    {
        return Model::Off;
    }
    return device.GetSelectedDeviceVolumeMute() ? Model::Muted : Model::On;
}

// Off turns into On just as Muted does, so the first toggle connects the device. The result is
// never Off.
Model::AudioState ToggledAudioState(Model::AudioState state)
{
    return state == Model::On ? Model::Muted : Model::On;
}

}  // namespace audio_conference_widget

using namespace audio_conference_widget;

void KLWidgetAudioConferenceOSX::SetPreferencesOpener(PreferencesOpener opener)
{
    const std::lock_guard<std::mutex> lock(g_conferencePreferencesMutex);
    g_conferencePreferencesOpener = std::move(opener);
}

KLWidgetAudioConferenceOSX::KLWidgetAudioConferenceOSX(std::weak_ptr<IControl> control,
                                                       bool collapsed)
    : MacWidget(kWidgetTypeAudioConference, std::move(control), kResizeMode, collapsed)
{
}

KLWidgetAudioConferenceOSX::~KLWidgetAudioConferenceOSX() = default;

// Gives null once no owner is left, which OnMain has to check before it posts work.
std::shared_ptr<KLWidgetAudioConferenceOSX> KLWidgetAudioConferenceOSX::SharedSelf() const
{
    // The factory's self reference is this object.
    return std::static_pointer_cast<KLWidgetAudioConferenceOSX>(GetSelfWeak().lock());
}

// On the main thread the work has finished when this returns; from any other thread it is only
// queued, so a caller must not count on its effects. The queued work owns the widget through
// `self`, which keeps it alive until the work has run. Since it may run late, work must capture
// its data by value.
void KLWidgetAudioConferenceOSX::OnMain(std::function<void(KLWidgetAudioConferenceOSX&)> work)
{
    if (IsWidgetMainThread())
    {
        work(*this);
        return;
    }
    const std::shared_ptr<KLWidgetAudioConferenceOSX> self = SharedSelf();
    if (!self)
    {
        return;
    }
    PostToWidgetMainThread([self, work = std::move(work)] { work(*self); });
}

std::shared_ptr<KLWidgetAudioConferenceMediator>
KLWidgetAudioConferenceOSX::AudioConferenceMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetAudioConferenceMediator>(GetMediator());
}

// Null while there is no controller or it is of another type, so callers test the result each
// time.
std::shared_ptr<KLWidgetAudioConferenceViewController>
KLWidgetAudioConferenceOSX::AudioConferenceViewController() const
{
    return std::dynamic_pointer_cast<KLWidgetAudioConferenceViewController>(GetViewController());
}

void KLWidgetAudioConferenceOSX::AcquireSessionNumber()
{
    RequestSessionNumber(true);
}

void KLWidgetAudioConferenceOSX::SelectCountry(unsigned index)
{
    // Row 0 is the prompt, so it gives -1, the model's value for no choice; row 3 gives entry 2 of
    // the telephone list.
    GetModel()->SetSelectedIndex(static_cast<std::int32_t>(index) - 1);
}

void KLWidgetAudioConferenceOSX::ToggleSpeakerState()
{
    GetModel()->SetSpeakerState(ToggledAudioState(GetModel()->GetSpeakerState()));
}

void KLWidgetAudioConferenceOSX::ToggleMicrophoneState()
{
    GetModel()->SetMicrophoneState(ToggledAudioState(GetModel()->GetMicrophoneState()));
}

void KLWidgetAudioConferenceOSX::ShowAudioPreferences(const std::string& tab)
{
    // The opener is copied under the lock and called without it, so it may take its time or even
    // call SetPreferencesOpener without a deadlock.
    PreferencesOpener opener;
    {
        const std::lock_guard<std::mutex> lock(g_conferencePreferencesMutex);
        opener = g_conferencePreferencesOpener;
    }
    if (!opener)
    {
        klhelper::Log(L"KLWidgetAudioConferenceOSX: no preferences to open",
                      klhelper::LogLevelWarning);
        return;
    }
    opener(tab);
}

void KLWidgetAudioConferenceOSX::Hide(bool remember)
{
    OnMain(
        [remember](KLWidgetAudioConferenceOSX& self)
        {
            // The qualified name calls the base version directly; a plain call would enter this
            // override again.
            self.IKLWidgetViewMac::Hide(remember);
            const auto model = self.GetModel();
            // Hiding without `remember` ends the voice part: sending stops and the microphone is
            // muted. With `remember` both stay as they are and can be restored.
            if (!remember)
            {
                self.StopSending();
                model->SetMicrophoneState(Model::Muted);
            }
            // Read after StopSending, so the flag reflects what is left of the sending and not the
            // state before hiding.
            model->SetMicOnWhenSessionAttached(model->IsSending());
            if (model->GetExtendedMode() == Model::kModeVoIP && remember)
            {
                // Kept for Unhide(true). Both members are written and read only inside work given
                // to OnMain, so they need no lock.
                self.m_savedMicrophoneState = model->GetMicrophoneState();
                self.m_savedSpeakerState = model->GetSpeakerState();
            }
        });
}

void KLWidgetAudioConferenceOSX::Unhide(bool onlyIfShownBefore)
{
    IKLWidgetViewMac::Unhide(onlyIfShownBefore);
    const auto model = GetModel();
    // The saved states come back only in voice mode and only for a box that is shown again because
    // it was shown before; any other call leaves the model's states alone.
    if (model->GetExtendedMode() == Model::kModeVoIP && onlyIfShownBefore)
    {
        OnMain(
            [](KLWidgetAudioConferenceOSX& self)
            {
                const auto live = self.GetModel();
                live->SetMicrophoneState(self.m_savedMicrophoneState);
                live->SetSpeakerState(self.m_savedSpeakerState);
            });
    }
}

void KLWidgetAudioConferenceOSX::InitContent()
{
    IKLWidgetViewMac::InitContent();
    EnsureAudioObjects();
    SubscribeAudioStatus();
    // No session of this program asks to start with voice: the microphone
    // is there, muted, until the user switches it on.
    const auto model = GetModel();
    model->SetMicrophoneState(Model::Muted);
    model->SetSpeakerState(Model::On);
    // Comes last so that the devices have the final word over the two starting values: a
    // controller's device without a selection sets Off, for example. Where there is no content or
    // controller yet, the starting values stay.
    UpdateAudioStatesFromDevices();
}

void KLWidgetAudioConferenceOSX::OnExpansionStateChanged()
{
    IKLWidgetViewMac::OnExpansionStateChanged();
    // Read once here and captured by value, so a posted call reports the state of this change and
    // not a later one.
    const bool expanded = !IsCollapsed();
    OnMain(
        [expanded](KLWidgetAudioConferenceOSX& self)
        {
            if (const auto controller = self.AudioConferenceViewController())
            {
                controller->ExpansionChanged(expanded);
            }
        });
    // Clearing the flag before the work makes this a one-time step. It hands the current device
    // states to the view, and later expansions only inform the controller.
    if (expanded && m_firstExpansion)
    {
        m_firstExpansion = false;
        OnMain(
            [](KLWidgetAudioConferenceOSX& self)
            {
                self.MicrophoneStateDidChanged();
                self.SpeakerStateDidChanged();
            });
        OnPhoneViewShown();
    }
}

std::vector<WidgetMenuEntry> KLWidgetAudioConferenceOSX::GetMenuItems() const
{
    std::vector<WidgetMenuEntry> entries = IKLWidgetViewMac::GetMenuItems();
    const auto model = GetModel();
    // Read once so that all tests below see the same mode, even if another thread changes it
    // meanwhile. Voice mode adds the audio settings alone. Otherwise the entries add up: an
    // organizer in a telephone conference gets both the configuration and the copy entry, a
    // participant there only the copy entry.
    const std::int32_t extended = model->GetExtendedMode();
    const auto add = [&entries](std::uint32_t identifier, const wchar_t* titleId)
    {
        WidgetMenuEntry entry;
        entry.identifier = identifier;
        entry.titleId = titleId;
        entries.push_back(entry);
    };
    if (extended == Model::kModeVoIP)
    {
        add(KLWidgetAudioConferenceMediator::kMenuAudioSettings, L"IDS_AUDIO_SETTINGS");
        return entries;
    }
    if (model->IsOrganizer())
    {
        add(KLWidgetAudioConferenceMediator::kMenuConfigure, L"IDS_CONFERENCE_CONFIG");
    }
    if (extended == Model::kModeTelephone || extended == Model::kModeCustomText)
    {
        add(KLWidgetAudioConferenceMediator::kMenuCopyDetails, L"IDS_CONFERENCE_COPY_DETAILS");
    }
    return entries;
}

void KLWidgetAudioConferenceOSX::OnWidgetMenuItem(std::uint32_t identifier)
{
    if (const auto mediator = AudioConferenceMediator())
    {
        mediator->MenuItemSelected(identifier);
    }
}

void KLWidgetAudioConferenceOSX::ShowTelephoneList(const TelephoneList& list)
{
    // The list is copied into the work because the caller's reference may be gone by the time it
    // runs.
    OnMain([list](KLWidgetAudioConferenceOSX& self) { self.DisplayCountryNames(list); });
}

void KLWidgetAudioConferenceOSX::OnSessionNumberChanged()
{
    OnMain([](KLWidgetAudioConferenceOSX& self) { self.ShowSessionNumber(); });
}

void KLWidgetAudioConferenceOSX::ShowTelephoneListError()
{
    OnMain([](KLWidgetAudioConferenceOSX& self) { self.ShowTelephoneListUnavailable(); });
}

// The arguments are ignored: every failure shows the same "not available" text.
void KLWidgetAudioConferenceOSX::ShowSessionNumberError(bool /*error*/, bool /*interactive*/,
                                                        const std::wstring& /*number*/)
{
    OnMain([](KLWidgetAudioConferenceOSX& self) { self.ShowSessionNumberUnavailable(); });
}

// Only an organizer is asked; for anyone else the change is refused without a box. The caller
// needs the answer as the return value, so the box is run directly and not through OnMain, which
// may return before its work has run.
bool KLWidgetAudioConferenceOSX::ConfirmConferenceModeChange()
{
    if (!GetModel()->IsOrganizer())
    {
        return false;
    }
    auto question = CMessageBoxImpl::FromIds(
        L"IDS_CHANGE_CONFERENCE_MODE_CAPTION", L"IDS_CHANGE_CONFERENCE_MODE_MESSAGE", kButtonSwitch,
        kButtonCancel, 0, 0, 0, klshared::IMessageBox::kNoAnswer);
    question->SetFocusButton(1);
    // Kept while it is open: the box must outlive its answer.
    m_question = question;
    const klshared::IMessageBox::MessageBoxButton answer = question->ShowModal();
    m_question.reset();
    // Only answer 0 agrees to the change; any other value returns false.
    return answer == 0;
}

void KLWidgetAudioConferenceOSX::RefreshView()
{
    OnMain(
        [](KLWidgetAudioConferenceOSX& self)
        {
            const auto controller = self.AudioConferenceViewController();
            const auto model = self.GetModel();
            if (!controller)
            {
                return;
            }
            // The dial-in text once the telephone conference has its number.
            const bool dialIn =
                model->GetExtendedMode() == Model::kModeTelephone && model->HasSessionNumber();
            // The empty text clears an earlier one, for example when the mode goes from telephone
            // to voice or while the number is still awaited.
            controller->SetDialInText(dialIn ? ConferenceShownText(self.GetConferenceText()) : "");
        });
}

void KLWidgetAudioConferenceOSX::ShowMessage(const std::wstring& messageId,
                                             const std::wstring& titleId)
{
    ShowMessageBox(TranslateStringID(messageId.c_str()), TranslateStringID(titleId.c_str()));
}

void KLWidgetAudioConferenceOSX::ShowReceivingStatus(int /*status*/)
{
    // The box shows the speaker's state and level, not the receiving status.
}

void KLWidgetAudioConferenceOSX::ShowSendingStatus(int /*status*/)
{
    // The box shows the microphone's state and level, not the sending status.
}

bool KLWidgetAudioConferenceOSX::MicrophoneStateDidChanged()
{
    // The shared base decides whether there is anything to pass on. The return value is true
    // either way, so it does not tell whether the device or the view was updated.
    if (KLWidgetAudioConference::MicrophoneStateDidChanged())
    {
        const Model::AudioState state = GetModel()->GetMicrophoneState();
        if (const auto controller = AudioConferenceViewController())
        {
            if (const auto input = controller->GetInputDevice())
            {
                // Everything but On mutes the device, so Off silences it as well. The view gets
                // its state below even when there is no input device.
                input->SetSelectedDeviceVolumeMute(state != Model::On);
            }
            controller->SetMicrophoneState(state);
        }
    }
    return true;
}

bool KLWidgetAudioConferenceOSX::SpeakerStateDidChanged()
{
    // Works like the microphone's counterpart, with the output device: Off and Muted both mute it,
    // and the view is told with or without a device.
    if (KLWidgetAudioConference::SpeakerStateDidChanged())
    {
        const Model::AudioState state = GetModel()->GetSpeakerState();
        if (const auto controller = AudioConferenceViewController())
        {
            if (const auto output = controller->GetOutputDevice())
            {
                output->SetSelectedDeviceVolumeMute(state != Model::On);
            }
            controller->SetSpeakerState(state);
        }
    }
    return true;
}

void KLWidgetAudioConferenceOSX::DisplayCountryNames(const TelephoneList& list)
{
    const auto controller = AudioConferenceViewController();
    if (!controller)
    {
        return;
    }
    const auto model = GetModel();
    // The prompt takes row 0, so entry i of the list stands in row i + 1. An empty list leaves the
    // prompt alone.
    std::vector<std::string> titles{
        ConferenceUtf8(TranslateStringID(L"IDS_SELECT_COUNTRY_DEMAND"))};
    for (const auto& entry : list)
    {
        titles.push_back(ConferenceUtf8(model->GetCountryName(entry)));
    }
    controller->SetCountryList(titles);
    const std::wstring local = klui::GetLocaleCountryName();
    for (std::size_t index = 0; index < list.size(); ++index)
    {
        // Compares the same names as the rows show. The first match wins: a match at index 2
        // selects row 3, which SelectCountry turns back into 2.
        if (model->GetCountryName(list[index]) == local)
        {
            klhelper::Log(
                klhelper::LogFormat(L"Chose dial code for telephone conference widget: %1%") %
                    list[index].texts[klshared::ConferencePhoneNumber::kDialCode],
                klhelper::LogLevelError);
            controller->SetSelectedIndex(static_cast<unsigned>(index + 1));
            return;
        }
    }
    // Without a match the prompt stays selected, so the user has to choose.
    controller->SetSelectedIndex(0);
}

void KLWidgetAudioConferenceOSX::ShowSessionNumber()
{
    // Read when the work runs, so if several changes were queued, each shows the latest number.
    const std::wstring number = GetModel()->GetSessionNumber();
    // A number may arrive before the box has content. Toggling comes before the controller is
    // looked up, so a controller that appears with the content is found.
    if (!IsContentInitialised())
    {
        ToggleExpansion();
    }
    if (const auto controller = AudioConferenceViewController())
    {
        controller->SetSessionNumber(ConferenceUtf8(number));
    }
    // The dial-in text depends on the session number being present, so it is made anew with each
    // number.
    RefreshView();
}

void KLWidgetAudioConferenceOSX::ShowSessionNumberUnavailable()
{
    if (const auto controller = AudioConferenceViewController())
    {
        controller->SetSessionNumberUnavailable(
            ConferenceUtf8(TranslateStringID(L"IDS_NOT_AVAILABLE")));
    }
}

void KLWidgetAudioConferenceOSX::ShowTelephoneListUnavailable()
{
    const auto controller = AudioConferenceViewController();
    if (!controller || !IsContentInitialised())
    {
        return;
    }
    controller->SetCountryList({});
    // The text takes row 0, the prompt's place, so choosing it means no entry, as SelectCountry
    // maps 0 to -1.
    controller->SetCountryList({ConferenceUtf8(TranslateStringID(L"IDS_NOT_AVAILABLE"))});
    controller->SetSelectedIndex(0);
}

void KLWidgetAudioConferenceOSX::UpdateAudioStatesFromDevices()
{
    OnMain(
        [](KLWidgetAudioConferenceOSX& self)
        {
            const auto controller = self.AudioConferenceViewController();
            if (!self.IsContentInitialised() || !controller)
            {
                return;
            }
            const auto model = self.GetModel();
            // A missing device object leaves the model's state untouched, unlike a device object
            // without a selection, which sets Off. The setters signal only a changed state, so a
            // device that already agrees with the model causes no further round.
            if (const auto output = controller->GetOutputDevice())
            {
                model->SetSpeakerState(ConferenceDeviceState(*output));
            }
            if (const auto input = controller->GetInputDevice())
            {
                model->SetMicrophoneState(ConferenceDeviceState(*input));
            }
        });
}

}  // namespace klgui

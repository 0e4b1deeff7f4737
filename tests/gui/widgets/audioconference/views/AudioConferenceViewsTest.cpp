#include <algorithm>
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediating.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModelOSX.h"
#include "gui/widgets/audioconference/views/ConfigureConferenceCallController.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceModeTransformer.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioViewController.h"
#include "gui/widgets/audioconference/views/KLWidgetPhoneViewController.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/audio/devices/AudioDevice.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ManualMainThread.h"

namespace audio_conference_views_test
{

using klgui::ConfigureConferenceCallController;
using klgui::KLWidgetAudioViewController;
using klgui::KLWidgetPhoneViewController;
using klplatform::HeadlessAudioHardware;

std::string Translated(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// What the views asked of their mediator.
class RecordingMediating : public klgui::KLWidgetAudioConferenceMediating
{
public:
    void SpeakerStateChanged() override { calls.push_back("speaker"); }
    void MicrophoneStateChanged() override { calls.push_back("microphone"); }
    void AudioDevicesChanged() override { calls.push_back("devices"); }
    void SelectionChanged(unsigned index) override
    {
        calls.push_back("selection " + std::to_string(index));
    }
    void AcquireSessionNumber() override { calls.push_back("acquire"); }
    std::shared_ptr<klgui::KLWidgetAudioConferenceModelOSX> GetModel() override { return nullptr; }

    std::vector<std::string> calls;
};

TEST(AudioConferenceTransformersTest, ModesMapToTheButtonsAndBack)
{
    using T = klgui::KLWidgetAudioConferenceModeTransformer;
    struct Case
    {
        int mode;
        int button;
    };
    for (const Case& c : {Case{1, 2}, Case{2, 1}, Case{0, T::kNoSelection},
                          Case{3, T::kNoSelection}, Case{-1, T::kNoSelection}})
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(T::TransformedValue(c.mode), c.button);
    }
    EXPECT_EQ(T::ReverseTransformedValue(2), 1);
    EXPECT_EQ(T::ReverseTransformedValue(1), 2);
    // No selection and other values come back as they are.
    EXPECT_EQ(T::ReverseTransformedValue(T::kNoSelection), T::kNoSelection);
    EXPECT_EQ(T::ReverseTransformedValue(0), 0);
    using E = klgui::ConfigureConferenceCallControllerEnabledTransformer;
    EXPECT_TRUE(E::TransformedValue(2));
    EXPECT_FALSE(E::TransformedValue(1));
    EXPECT_FALSE(E::TransformedValue(T::kNoSelection));
}

// The stand-in audio hardware as the machine starts, user settings behind
// the user defaults, a main thread the test turns.
class AudioViewTest : public ::testing::Test
{
protected:
    AudioViewTest()
    {
        klshared::SetUserSettings(settings);
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        hardware.Restore();
    }
    ~AudioViewTest() override
    {
        view.reset();
        main.RunPending();
        hardware.Restore();
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
        klshared::SetUserSettings(nullptr);
    }
    void Make()
    {
        input = klmultimedia::AudioDevice::InputDevice();
        output = klmultimedia::AudioDevice::OutputDevice();
        view = KLWidgetAudioViewController::Create(mediating, input, output, timers);
        window->GetContentView()->AddSubview(view->GetView());
    }
    std::optional<std::string> Line(const std::string& label) const
    {
        return window->GetLabel(label);
    }

    kltest::ManualMainThread main;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    HeadlessAudioHardware& hardware = HeadlessAudioHardware::Standin();
    std::shared_ptr<RecordingMediating> mediating = std::make_shared<RecordingMediating>();
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<klmultimedia::AudioDevice> input;
    std::shared_ptr<klmultimedia::AudioDevice> output;
    std::shared_ptr<KLWidgetAudioViewController> view;
    std::shared_ptr<klplatform::HeadlessWindow> window =
        std::make_shared<klplatform::HeadlessWindow>(2, "box");
};

// Each state's picture, label and meter, for both devices; the view starts
// with both off and the microphone muted.
TEST_F(AudioViewTest, EachStateShowsItsPictureLabelAndMeter)
{
    Make();
    EXPECT_TRUE(input->GetSelectedDeviceVolumeMute());
    EXPECT_EQ(view->GetMicrophoneState(), 0);
    EXPECT_EQ(view->GetSpeakerState(), 0);
    struct Case
    {
        int state;
        const char* microphoneImage;
        std::string microphoneLabel;
        const char* speakerImage;
        std::string speakerLabel;
        bool meterShown;
        int reported;
    };
    const std::string muted = "\n" + Translated(L"IDS_AUDIO_LABEL_MUTED");
    const Case cases[] = {
        {0, "widget_audio_micro_off_state", Translated(L"IDS_AUDIO_LABEL_CONNECT_MICRO"),
         "widget_audio_speaker_off_state", Translated(L"IDS_AUDIO_LABEL_CONNECT_SPEAKERS"), false,
         0},
        {1, "widget_audio_micro_on_state", Translated(L"IDS_AUDIO_LABEL_MICROPHONE"),
         "widget_audio_speaker_on_state", Translated(L"IDS_AUDIO_LABEL_SPEAKERS"), true, 1},
        {2, "widget_audio_micro_off_state", Translated(L"IDS_AUDIO_LABEL_MICROPHONE") + muted,
         "widget_audio_speaker_off_state", Translated(L"IDS_AUDIO_LABEL_SPEAKERS") + muted, false,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        view->SetMicrophoneState(c.state);
        view->SetSpeakerState(c.state);
        EXPECT_EQ(view->GetMicrophoneBindings().image, c.microphoneImage);
        EXPECT_EQ(klhelper::WStringToUtf8(view->GetMicrophoneBindings().label), c.microphoneLabel);
        EXPECT_EQ(view->GetSpeakerBindings().image, c.speakerImage);
        EXPECT_EQ(klhelper::WStringToUtf8(view->GetSpeakerBindings().label), c.speakerLabel);
        EXPECT_EQ(Line("Microphone level").has_value(), c.meterShown);
        EXPECT_EQ(Line("Speaker level").has_value(), c.meterShown);
        EXPECT_EQ(view->GetMicrophoneState(), c.reported);
        EXPECT_EQ(view->GetSpeakerState(), c.reported);
    }
    // An unknown state changes only the flags: the picture stays.
    view->SetSpeakerState(7);
    EXPECT_EQ(view->GetSpeakerBindings().image, "widget_audio_speaker_off_state");
    EXPECT_FALSE(view->GetSpeakerBindings().on);
    EXPECT_EQ(view->GetSpeakerState(), 1);
}

// The buttons go to the mediator; a device's mute follows into the view;
// a new device choice is reported once.
TEST_F(AudioViewTest, ButtonsAndDeviceChangesReachTheMediator)
{
    Make();
    EXPECT_TRUE(window->GetContentView()->PressText("Microphone"));
    EXPECT_TRUE(window->GetContentView()->PressText("Speaker"));
    EXPECT_EQ(mediating->calls, (std::vector<std::string>{"microphone", "speaker"}));

    view->SetSpeakerState(1);
    output->SetSelectedDeviceVolumeMute(true);
    main.RunPending();
    EXPECT_EQ(view->GetSpeakerBindings().image, "widget_audio_speaker_off_state");
    output->SetSelectedDeviceVolumeMute(false);
    main.RunPending();
    EXPECT_TRUE(view->GetSpeakerBindings().on);

    mediating->calls.clear();
    input->SetSelectedDeviceUUID(HeadlessAudioHardware::kMicrophoneUid);
    main.RunPending();
    EXPECT_EQ(mediating->calls, (std::vector<std::string>{"devices"}));
}

// The meters tick every 0.1 s while the widget is expanded: a second
// expansion keeps the one timer, a collapse stops it. Each bar shows its
// own device's level, as the level notifications of its direction set it:
// the microphone's is the input's, never the played voice's.
TEST_F(AudioViewTest, TheTickRunsOnceWhileExpanded)
{
    Make();
    view->SetMicrophoneState(1);
    view->SetSpeakerState(1);
    view->WidgetExpansionStateChanged(true);
    view->WidgetExpansionStateChanged(true);
    EXPECT_EQ(timers->Pending(), 1u);
    auto& center = klgui::NotificationCenter::DefaultCenter();
    center.Post(klmultimedia::AudioDevice::kInputLevelNotification,
                {{klmultimedia::AudioDevice::kLevelKey, 0.42f}});
    center.Post(klmultimedia::AudioDevice::kOutputLevelNotification,
                {{klmultimedia::AudioDevice::kLevelKey, 0.25f}});
    timers->Advance(KLWidgetAudioViewController::kTickInterval);
    EXPECT_EQ(Line("Microphone level"), "42%");
    EXPECT_EQ(Line("Speaker level"), "25%");
    EXPECT_EQ(timers->Pending(), 1u);
    // The played voice's own event moves neither bar.
    {
        klmultimedia::CallbackDescriptor played;
        played.kind = klmultimedia::CallbackDescriptor::KindRemoteAudioLevel;
        played.floatValue = 0.8f;
        klmultimedia::CMediaManager::GetInstance()->DispatchCallback(played);
    }
    main.RunPending();
    timers->Advance(KLWidgetAudioViewController::kTickInterval);
    EXPECT_EQ(Line("Microphone level"), "42%");
    EXPECT_EQ(Line("Speaker level"), "25%");
    // A switched-off microphone's bar stands still (and is hidden).
    view->SetMicrophoneState(0);
    input->InputLevelChanged(0.9f);
    timers->Advance(KLWidgetAudioViewController::kTickInterval);
    view->SetMicrophoneState(1);
    EXPECT_EQ(Line("Microphone level"), "42%");

    view->WidgetExpansionStateChanged(false);
    EXPECT_FALSE(view->IsTicking());
    EXPECT_EQ(timers->Pending(), 0u);
    view->WidgetExpansionStateChanged(true);
    view->ResetWidgetMediator();
    EXPECT_FALSE(view->IsTicking());
}

class PhoneViewTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingMediating> mediating = std::make_shared<RecordingMediating>();
    std::shared_ptr<KLWidgetPhoneViewController> phone =
        KLWidgetPhoneViewController::Create(mediating);
};

// The chosen country: none for the prompt and for an index past the list;
// every new index goes to the mediator.
TEST_F(PhoneViewTest, TheSelectedCountryIsNoneForThePrompt)
{
    phone->SetCountryList({"Select your country", "Austria", "Germany"});
    for (const auto& [index, country] :
         std::vector<std::pair<unsigned, std::string>>{{0, ""}, {2, "Germany"}, {3, ""}})
    {
        SCOPED_TRACE(index);
        phone->SetSelectedIndex(index);
        EXPECT_EQ(phone->SelectedCountry(), country);
    }
    EXPECT_EQ(mediating->calls,
              (std::vector<std::string>{"selection 0", "selection 2", "selection 3"}));
    const auto window = std::make_shared<klplatform::HeadlessWindow>(4, "box");
    window->GetContentView()->AddSubview(phone->GetView());
    phone->SetSelectedIndex(1);
    EXPECT_EQ(window->GetLabel("Country"), "Austria \xe2\x96\xbe");
}

// Without a number the label stands before the button that asks for one;
// with a number before the number; after a failure the failure shows and
// the button stays for another try.
TEST_F(PhoneViewTest, TheSessionNumberOrTheButtonFollowsTheLabel)
{
    const auto window = std::make_shared<klplatform::HeadlessWindow>(3, "box");
    window->GetContentView()->AddSubview(phone->GetView());
    const auto buttonShown = [&]
    {
        const auto texts = window->GetContentView()->PressableTexts();
        return std::find(texts.begin(), texts.end(), "Telephone") != texts.end();
    };
    EXPECT_FALSE(phone->ShowsSessionNumber());
    EXPECT_TRUE(buttonShown());
    EXPECT_FALSE(window->GetLabel("Session number"));
    EXPECT_TRUE(window->GetContentView()->PressText("Telephone"));
    EXPECT_EQ(mediating->calls, std::vector<std::string>{"acquire"});

    phone->SetSessionNumberUnavailable("Not available");
    EXPECT_EQ(window->GetLabel("Session number"), "Not available");
    EXPECT_TRUE(buttonShown());

    phone->SetSessionNumber("123 456 789");
    EXPECT_TRUE(phone->ShowsSessionNumber());
    EXPECT_EQ(window->GetLabel("Session number"), "123 456 789");
    EXPECT_FALSE(buttonShown());

    phone->SetSessionNumber("");
    EXPECT_FALSE(phone->ShowsSessionNumber());
    EXPECT_FALSE(window->GetLabel("Session number"));
    EXPECT_TRUE(buttonShown());

    EXPECT_FALSE(window->GetLabel("Dial-in"));
    phone->SetDialInText("Dial +43 1 234 (local rate), session 123");
    EXPECT_EQ(window->GetLabel("Dial-in"), "Dial +43 1 234 (local rate), session 123");
}

// What the dialog tells when it ends: OK and Cancel of a free-standing
// dialog post their notification with the dialog and let go of its own
// reference; a sheet posts neither.
class ConfigureDialogTest : public ::testing::Test
{
protected:
    ConfigureDialogTest()
    {
        auto& center = klgui::NotificationCenter::DefaultCenter();
        for (const char* name : {ConfigureConferenceCallController::kClosedNotification,
                                 ConfigureConferenceCallController::kCanceledNotification})
        {
            m_ids.push_back(center.AddObserver(
                name,
                [this, name](const klgui::Notification& notification)
                {
                    const auto object =
                        std::any_cast<std::weak_ptr<ConfigureConferenceCallController>>(
                            notification.userInfo.at(
                                ConfigureConferenceCallController::kNotificationObject));
                    posted.emplace_back(name, object.lock());
                }));
        }
    }
    ~ConfigureDialogTest() override
    {
        for (const auto id : m_ids)
        {
            klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }

    kltest::ManualMainThread main;
    std::vector<std::pair<std::string, std::shared_ptr<ConfigureConferenceCallController>>> posted;

private:
    std::vector<klgui::NotificationCenter::ObserverId> m_ids;
};

TEST_F(ConfigureDialogTest, OkAndCancelTellTheirEndAndASheetTellsNothing)
{
    for (const bool ok : {true, false})
    {
        SCOPED_TRACE(ok);
        posted.clear();
        auto dialog = std::make_shared<ConfigureConferenceCallController>();
        dialog->SetInstance(dialog);
        dialog->ShowWindow();
        const std::weak_ptr<ConfigureConferenceCallController> weak = dialog;
        dialog.reset();
        ASSERT_TRUE(weak.lock()->GetWindow()->Press(Translated(ok ? L"IDS_OK" : L"IDS_CANCEL")));
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].first, ok ? ConfigureConferenceCallController::kClosedNotification
                                      : ConfigureConferenceCallController::kCanceledNotification);
        EXPECT_EQ(posted[0].second, weak.lock());
        posted.clear();
        EXPECT_FALSE(weak.lock());
    }
    auto sheet = std::make_shared<ConfigureConferenceCallController>();
    int ended = -1;
    sheet->BeginSheet(7, [&ended](int code) { ended = code; });
    sheet->CloseDialogOK();
    EXPECT_EQ(ended, klgui::DialogBaseWindowController::kCodeOK);
    EXPECT_TRUE(posted.empty());
}

// The main mode can be changed only where the dialog allows it; the kind
// of telephone conference only for the telephone conference; the values
// follow the person's choices.
TEST_F(ConfigureDialogTest, TheChoicesFollowTheMainMode)
{
    ConfigureConferenceCallController dialog;
    const auto& window = dialog.GetWindow();
    const auto popUp = [&](const char* name)
    { return klplatform::FindPopUp(window->GetContentView(), name); };
    dialog.SetMainModeEnabled(false);
    dialog.SetMainConferenceMode(2);
    dialog.SetPhoneConferenceMode(1);
    dialog.SetCustomText(L"Call me");
    EXPECT_FALSE(popUp(ConfigureConferenceCallController::kMainModePopUp)->IsEnabled());
    EXPECT_FALSE(popUp(ConfigureConferenceCallController::kPhoneModePopUp)->IsEnabled());
    // A disabled pop-up says so, and why.
    EXPECT_EQ(window->GetLabel("Main mode"),
              Translated(L"IDS_CONFERENCE_MAIN_MODE_VOIP") +
                  " \xe2\x96\xbe (disabled: a running conference keeps its mode)");
    EXPECT_EQ(window->GetLabel("Text"), "Call me");

    dialog.SetMainModeEnabled(true);
    ASSERT_TRUE(popUp(ConfigureConferenceCallController::kMainModePopUp)
                    ->ChooseTitled(Translated(L"IDS_CONFERENCE_MAIN_MODE_TELEPHONE")));
    EXPECT_EQ(dialog.GetMainConferenceMode(), 1);
    ASSERT_TRUE(popUp(ConfigureConferenceCallController::kPhoneModePopUp)->IsEnabled());
    ASSERT_TRUE(popUp(ConfigureConferenceCallController::kPhoneModePopUp)
                    ->ChooseTitled(Translated(L"IDS_CONFERENCE_SELECTION_OWN_TEXT")));
    EXPECT_EQ(dialog.GetPhoneConferenceMode(), 2);
    // A selection beyond the offered ones chooses no entry.
    dialog.SetPhoneConferenceMode(9);
    EXPECT_EQ(window->GetLabel("Telephone conference"), "\xe2\x96\xbe");
}

}  // namespace audio_conference_views_test

namespace audio_conference_observable_test
{

using klgui::KLWidgetAudioConferenceModelOSX;

// The model's signals reach the observers as their keys, on a later turn of
// the main thread (never inside the setter); a mode change also tells the
// effective mode. The mode the user chooses goes to the callback, not the
// model.
TEST(AudioConferenceObservableModelTest, SignalsBecomeKeysOnALaterMainThreadTurn)
{
    kltest::ManualMainThread main;
    const auto model = klgui::KLWidgetAudioConferenceModel::Create();
    std::vector<int> chosen;
    const auto observable = KLWidgetAudioConferenceModelOSX::Create(
        model, [&chosen](int mode) { chosen.push_back(mode); });
    std::vector<std::string> keys;
    const auto token =
        observable->AddObserver([&keys](const std::string& key) { keys.push_back(key); });
    model->SetPhoneNumber(L"+43 1");
    model->SetMainMode(2, true);
    EXPECT_TRUE(keys.empty());
    main.RunPending();
    // The model updates its conference text before the mode's other slots.
    EXPECT_EQ(keys, (std::vector<std::string>{"phoneNumber", "conferenceText", "conferenceMode",
                                              "conferenceExtendedMode"}));
    EXPECT_EQ(observable->GetPhoneNumber(), L"+43 1");
    EXPECT_EQ(observable->GetConferenceMode(), 2);
    EXPECT_EQ(observable->GetConferenceExtendedMode(), 1);

    observable->SetConferenceMode(1);
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_EQ(model->GetMainMode(), 2);

    keys.clear();
    observable->RemoveObserver(token);
    model->SetPhoneCost(L"(free)");
    main.RunPending();
    EXPECT_TRUE(keys.empty());
}

// Without a model every key reads empty, 0 or false; a wrapper that went
// before its signal's delivery tells nobody.
TEST(AudioConferenceObservableModelTest, WithoutAModelTheKeysAreEmpty)
{
    kltest::ManualMainThread main;
    const auto empty = KLWidgetAudioConferenceModelOSX::Create(nullptr, nullptr);
    EXPECT_EQ(empty->GetPhoneCost(), L"");
    EXPECT_EQ(empty->GetConferenceText(), L"");
    EXPECT_EQ(empty->GetConferenceExtendedMode(), 0);
    EXPECT_FALSE(empty->IsOrganizer());
    empty->SetConferenceMode(2);

    const auto model = klgui::KLWidgetAudioConferenceModel::Create();
    auto observable = KLWidgetAudioConferenceModelOSX::Create(model, nullptr);
    int told = 0;
    observable->AddObserver([&told](const std::string&) { ++told; });
    model->SetPhoneNumber(L"+1");
    observable.reset();
    main.RunPending();
    model->SetPhoneNumber(L"+2");
    main.RunPending();
    EXPECT_EQ(told, 0);
}

}  // namespace audio_conference_observable_test

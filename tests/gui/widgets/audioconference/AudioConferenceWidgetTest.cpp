#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediator.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"
#include "gui/widgets/audioconference/views/ConfigureConferenceCallController.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceViewController.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioViewController.h"
#include "gui/widgets/audioconference/views/KLWidgetPhoneViewController.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/SideSession.h"

namespace audio_conference_widget_test
{

using klgui::KLWidgetAudioConferenceOSX;
using klgui::WidgetMenuEntry;
using Model = klgui::KLWidgetAudioConferenceModel;
using Entries = std::vector<WidgetMenuEntry>;

std::string Translated(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// A session of either side in either connection mode, with its channel;
// not yet active: the partner check lets the widget be made.
std::shared_ptr<kltest::SideSession> MakeConferenceSession(klshared::TConnectionMode mode, int side)
{
    auto param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = 5;
    param->SetConnectionMode(mode);
    return kltest::SideSession::MakeWithChannel(param, side);
}

// The widget of an outgoing remote-control session (its side configures
// the conference) in a home of its own, on a main thread the test turns.
class AudioConferenceWidgetTest : public ::testing::Test
{
protected:
    AudioConferenceWidgetTest()
    {
        klshared::SetUserSettings(settings);
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        klplatform::HeadlessAudioHardware::Standin().Restore();
    }
    ~AudioConferenceWidgetTest() override
    {
        widget.reset();
        main.RunPending();
        klgui::CWidgetManager::ReleaseInstance();
        klplatform::HeadlessAudioHardware::Standin().Restore();
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
        klshared::SetUserSettings(nullptr);
    }
    void Make(klshared::TConnectionMode mode = klshared::kRemoteControlConnection,
              int side = klgui::kSessionKindOutgoing)
    {
        session = MakeConferenceSession(mode, side);
        widget = std::dynamic_pointer_cast<KLWidgetAudioConferenceOSX>(
            klgui::CWidgetManager::GetInstance()->CreateWidgetByType(
                klgui::kWidgetTypeAudioConference, nullptr, session, false));
        ASSERT_NE(widget, nullptr);
        widget->AddSession(session);
        main.RunPending();
        window = Box()->GetWidgetWindow();
    }
    std::shared_ptr<klgui::KLWidgetAudioConferenceViewController> Box() const
    {
        return widget->AudioConferenceViewController();
    }
    void Mode(std::int32_t mainMode, std::int32_t selection)
    {
        widget->GetModel()->SetMainMode(mainMode, false);
        widget->GetModel()->SetSelection(selection, true);
        main.RunPending();
    }
    std::optional<std::string> Line(const std::string& label) const
    {
        return window->GetLabel(label);
    }

    kltest::ManualMainThread main;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<kltest::SideSession> session;
    std::shared_ptr<KLWidgetAudioConferenceOSX> widget;
    std::shared_ptr<klplatform::HeadlessWindow> window;
};

// The box follows the model's effective mode: the voice view in voice
// mode, the telephone view in a telephone conference with dial-in numbers,
// the text otherwise; the mode's line names the main mode.
TEST_F(AudioConferenceWidgetTest, TheBoxShowsTheViewOfTheMode)
{
    Make();
    struct Case
    {
        std::int32_t mainMode;
        std::int32_t selection;
        klgui::KLWidgetAudioConferenceViewController::Content content;
        std::string modeLine;
        const char* shown;
    };
    using Content = klgui::KLWidgetAudioConferenceViewController::Content;
    const Case cases[] = {
        {2, 0, Content::Voice, Translated(L"IDS_CONFERENCE_MODE_VOIP"), "Microphone"},
        {1, 1, Content::Telephone, Translated(L"IDS_CONFERENCE_MODE_TELEPHONE"), "Country"},
        {1, 2, Content::Text, Translated(L"IDS_CONFERENCE_MODE_TELEPHONE"), "Conference text"},
        {0, 2, Content::Text, "", "Conference text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mainMode * 10 + c.selection);
        Mode(c.mainMode, c.selection);
        EXPECT_EQ(Box()->GetContent(), c.content);
        EXPECT_EQ(Line("Conference mode"),
                  (c.modeLine.empty() ? "" : c.modeLine + " ") + "\xe2\x96\xbe");
        EXPECT_TRUE(Line(c.shown));
        for (const char* other : {"Microphone", "Country", "Conference text"})
        {
            if (std::string(other) != c.shown)
            {
                EXPECT_FALSE(Line(other)) << other;
            }
        }
    }
    // Without a conference, the organizer is told that none is chosen.
    EXPECT_EQ(Line("Conference text"), Translated(L"IDS_CONFERENCE_NOCALLSELECTED"));
}

// The pop-up's choice goes to the widget as the conference's new main
// mode, with the model's selection and text.
TEST_F(AudioConferenceWidgetTest, ChoosingAModeChangesTheConferenceCall)
{
    Make();
    Mode(0, 0);
    const auto modes = klplatform::FindPopUp(window->GetContentView(), "Conference mode");
    ASSERT_NE(modes, nullptr);
    ASSERT_TRUE(modes->ChooseTitled(Translated(L"IDS_CONFERENCE_MODE_VOIP")));
    main.RunPending();
    EXPECT_EQ(widget->GetModel()->GetMainMode(), 2);
    EXPECT_EQ(widget->GetModel()->GetExtendedMode(), Model::kModeVoIP);
    EXPECT_EQ(Box()->GetContent(), klgui::KLWidgetAudioConferenceViewController::Content::Voice);
}

// The header menu by mode and role: voice mode offers the audio settings
// only; a telephone conference the configuration (organizer) and the
// copy of the details; no conference the configuration only, and nothing
// to one who may not configure.
TEST_F(AudioConferenceWidgetTest, TheMenuFollowsTheModeAndTheRole)
{
    const auto menu = [this]
    {
        std::vector<std::uint32_t> identifiers;
        for (const WidgetMenuEntry& entry : widget->GetMenuItems())
        {
            EXPECT_TRUE(entry.enabled);
            EXPECT_FALSE(entry.selected);
            identifiers.push_back(entry.identifier);
        }
        return identifiers;
    };
    using Ids = std::vector<std::uint32_t>;
    Make();
    Mode(2, 0);
    EXPECT_EQ(menu(), (Ids{2}));
    Mode(1, 1);
    EXPECT_EQ(menu(), (Ids{0, 1}));
    Mode(1, 2);
    EXPECT_EQ(menu(), (Ids{0, 1}));
    Mode(0, 0);
    EXPECT_EQ(menu(), (Ids{0}));

    // The incoming side of remote control does not configure it.
    widget.reset();
    klgui::CWidgetManager::ReleaseInstance();
    Make(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming);
    Mode(1, 2);
    EXPECT_EQ(menu(), (Ids{1}));
    Mode(0, 0);
    EXPECT_TRUE(menu().empty());
}

// A hide that does not remember mutes the microphone, stops sending and
// drops the wish for the microphone on a new session; a remembering hide
// in voice mode keeps both states, and the unhide brings them back.
TEST_F(AudioConferenceWidgetTest, HidingKeepsOrDropsTheVoiceStates)
{
    Make();
    Mode(2, 0);
    const auto model = widget->GetModel();
    model->SetMicOnWhenSessionAttached(true);
    model->SetMicrophoneState(Model::On);
    model->SetSpeakerState(Model::Muted);
    widget->Hide(true);
    main.RunPending();
    model->SetMicrophoneState(Model::Off);
    model->SetSpeakerState(Model::Off);
    widget->Unhide(true);
    main.RunPending();
    EXPECT_EQ(model->GetMicrophoneState(), Model::On);
    EXPECT_EQ(model->GetSpeakerState(), Model::Muted);

    widget->Hide(false);
    main.RunPending();
    EXPECT_EQ(model->GetMicrophoneState(), Model::Muted);
    EXPECT_FALSE(model->IsSending());
    EXPECT_FALSE(model->IsMicOnWhenSessionAttached());
}

// The toggles: on becomes muted, anything else on; the box shows it.
TEST_F(AudioConferenceWidgetTest, TheButtonsToggleTheModelsStates)
{
    Make();
    Mode(2, 0);
    const auto model = widget->GetModel();
    model->SetSpeakerState(Model::Off);
    main.RunPending();
    ASSERT_TRUE(window->GetContentView()->PressText("Speaker"));
    main.RunPending();
    EXPECT_EQ(model->GetSpeakerState(), Model::On);
    EXPECT_EQ(Line("Speaker"), Translated(L"IDS_AUDIO_LABEL_SPEAKERS"));
    ASSERT_TRUE(window->GetContentView()->PressText("Speaker"));
    main.RunPending();
    EXPECT_EQ(model->GetSpeakerState(), Model::Muted);
    EXPECT_EQ(Line("Speaker"), Translated(L"IDS_AUDIO_LABEL_SPEAKERS") + "\n" +
                                   Translated(L"IDS_AUDIO_LABEL_MUTED"));
}

// A direction whose selected device is not in the list (identifier 0)
// shows its state as off.
TEST_F(AudioConferenceWidgetTest, ADeviceListWithoutADeviceShowsOff)
{
    Make();
    const auto model = widget->GetModel();
    Box()->GetInputDevice()->SetSelectedDeviceUUID("unplugged-microphone");
    ASSERT_EQ(Box()->GetInputDevice()->GetSelectedDeviceID(), 0u);
    widget->UpdateAudioStatesFromDevices();
    main.RunPending();
    EXPECT_EQ(model->GetMicrophoneState(), Model::Off);
    EXPECT_NE(model->GetSpeakerState(), Model::Off);
}

// The country pop-up: the prompt first, then each entry's name; the
// locale's country is chosen when listed, else the prompt; a choice
// selects the entry before it (the prompt none).
TEST_F(AudioConferenceWidgetTest, TheCountryListChoosesTheLocalesCountryOrThePrompt)
{
    Make();
    Mode(1, 1);
    const auto entry = [](const wchar_t* name, const wchar_t* code, const wchar_t* number)
    {
        klshared::ConferencePhoneNumber phone;
        phone.texts[klshared::ConferencePhoneNumber::kCountryName] = name;
        phone.texts[klshared::ConferencePhoneNumber::kDialCode] = code;
        phone.texts[klshared::ConferencePhoneNumber::kTelephoneNumber] = number;
        phone.texts[klshared::ConferencePhoneNumber::kNote] = L"free";
        return phone;
    };
    const Model::TelephoneList list{entry(L"Nowhere", L"777", L"+777 1"),
                                    entry(L"Elsewhere", L"778", L"+778 2")};
    widget->GetModel()->SetTelephoneList(list);
    widget->DisplayCountryNames(list);
    main.RunPending();
    const auto phone = Box()->GetPhoneViewController();
    EXPECT_EQ(phone->GetCountryList(),
              (std::vector<std::string>{Translated(L"IDS_SELECT_COUNTRY_DEMAND"), "Nowhere",
                                        "Elsewhere"}));
    EXPECT_EQ(phone->GetSelectedIndex(), 0u);
    EXPECT_EQ(widget->GetModel()->GetSelectedIndex(), -1);
    EXPECT_FALSE(Line("Phone number"));

    ASSERT_TRUE(
        klplatform::FindPopUp(window->GetContentView(), "Country")->ChooseTitled("Elsewhere"));
    main.RunPending();
    EXPECT_EQ(widget->GetModel()->GetSelectedIndex(), 1);
    EXPECT_EQ(Line("Phone number"), "+778 2 (free)");
}

// The session number replaces the Telephone button; a failure says so
// and leaves the button for another try.
TEST_F(AudioConferenceWidgetTest, TheSessionNumberOrItsFailureShows)
{
    Make();
    Mode(1, 1);
    widget->ShowSessionNumberError(true, true, L"");
    main.RunPending();
    EXPECT_EQ(Line("Session number"), Translated(L"IDS_NOT_AVAILABLE"));
    EXPECT_FALSE(Line("Dial-in"));
    widget->GetModel()->SetSessionNumber(L"123 456 789");
    widget->OnSessionNumberChanged();
    main.RunPending();
    EXPECT_EQ(Line("Session number"), "123 456 789");
    const auto dialIn = Line("Dial-in");
    ASSERT_TRUE(dialIn);
    EXPECT_NE(dialIn->find("123 456 789"), std::string::npos) << *dialIn;
}

// The configuration dialog opens with the model's values and the main
// mode fixed; Cancel changes nothing, OK applies its values.
TEST_F(AudioConferenceWidgetTest, TheDialogAppliesOnOkAndChangesNothingOnCancel)
{
    Make();
    Mode(1, 2);
    widget->GetModel()->SetCustomConferenceText(L"Room 4");
    const auto mediator =
        std::dynamic_pointer_cast<klgui::KLWidgetAudioConferenceMediator>(widget->GetMediator());
    ASSERT_NE(mediator, nullptr);
    const auto open = [&]
    {
        widget->OnWidgetMenuItem(klgui::KLWidgetAudioConferenceMediator::kMenuConfigure);
        const auto dialog = mediator->GetConfigureDialog();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    };
    auto dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->IsMainModeEnabled());
    EXPECT_EQ(dialog->GetMainConferenceMode(), 1);
    EXPECT_EQ(dialog->GetPhoneConferenceMode(), 2);
    EXPECT_EQ(dialog->GetCustomText(), L"Room 4");
    dialog->SetPhoneConferenceMode(1);
    dialog->SetCustomText(L"Changed");
    dialog->CloseDialogCancel();
    dialog.reset();
    main.RunPending();
    EXPECT_EQ(mediator->GetConfigureDialog(), nullptr);
    EXPECT_EQ(widget->GetModel()->GetSelection(), 2);
    EXPECT_EQ(widget->GetModel()->GetCustomConferenceText(), L"Room 4");
    EXPECT_EQ(settings->GetString(KLWidgetAudioConferenceOSX::kSettingCustomText), L"");

    dialog = open();
    ASSERT_TRUE(dialog);
    dialog->SetPhoneConferenceMode(1);
    dialog->SetCustomText(L"Changed");
    dialog->CloseDialogOK();
    dialog.reset();
    main.RunPending();
    EXPECT_EQ(widget->GetModel()->GetSelection(), 1);
    EXPECT_EQ(widget->GetModel()->GetCustomConferenceText(), L"Changed");
    EXPECT_EQ(widget->GetModel()->GetExtendedMode(), Model::kModeTelephone);
    EXPECT_EQ(settings->GetString(KLWidgetAudioConferenceOSX::kSettingCustomText), L"Changed");
}

// A collapsed box keeps its layout: a change of its content posts no size
// change; expanded, a change of the content's height posts one.
TEST_F(AudioConferenceWidgetTest, OnlyAnExpandedBoxChangesItsSize)
{
    Make();
    Mode(2, 0);
    int posted = 0;
    const auto id = klgui::NotificationCenter::DefaultCenter().AddObserver(
        klgui::WidgetBaseViewController::kSizeChangedNotification,
        [&posted](const klgui::Notification&) { ++posted; });
    Box()->SetExpanded(false);
    main.RunPending();
    posted = 0;
    const double height = Box()->GetWidgetContentHeight();
    Mode(1, 1);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(Box()->GetWidgetContentHeight(), height);
    Box()->SetExpanded(true);
    main.RunPending();
    EXPECT_GE(posted, 1);
    EXPECT_NE(Box()->GetWidgetContentHeight(), height);
    // The same content again: no size change.
    posted = 0;
    Box()->UpdateWidgetSize();
    EXPECT_EQ(posted, 0);
    klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
}

}  // namespace audio_conference_widget_test

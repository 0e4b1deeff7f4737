// Draws the audio-conference widget through the desktop view: the real
// widget of an outgoing remote-control session docked in the session's
// control panel, once in voice mode (the microphone on with the played
// voice's level in the bar beside it, the speakers muted) and once as a
// telephone conference with a dial-in entry, its session number and the
// dial-in text; then the configuration dialog. Each is grabbed as the
// desktop draws it (the "grab" line: the PNG and its report beside it).
// Runs where Qt finds a display, or offscreen (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_audio_conference_window VOICE.png TELEPHONE.png DIALOG.png
// Prints the windows' lines; exits 0 when the pictures were written, 1
// when a window did not show in time, 2 on wrong arguments.

#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"
#include "gui/widgets/audioconference/views/ConfigureConferenceCallController.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceViewController.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioViewController.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "media/audio/devices/AudioDevice.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/helpers/WindowShot.h"

namespace
{

using Model = klgui::KLWidgetAudioConferenceModel;

// The outgoing remote-control session the widget serves: its side may
// configure the conference.
class RemoteControlSession : public klgui::CServerClientBaseGUI
{
public:
    RemoteControlSession() : CServerClientBaseGUI(MakeParam()) {}
    int GetEndpointSide() const override { return klgui::kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam()
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->SetConnectionMode(klshared::kRemoteControlConnection);
        param->sessionID = 1;
        return param;
    }
};

// One picture of the widget's box docked in the panel, in the state `set`
// gives the model.
int ShootBox(klplatform::MainLoop& loop, const std::shared_ptr<RemoteControlSession>& session,
             const std::function<void(klgui::KLWidgetAudioConferenceOSX&)>& set,
             const std::string& path)
{
    std::shared_ptr<klplatform::HeadlessWindow> panel;
    std::shared_ptr<klgui::KLWidgetAudioConferenceOSX> widget;
    std::shared_ptr<klplatform::HeadlessWindow> box;
    klgui::CWidgetManager manager;
    loop.Post(
        [&]
        {
            widget = std::dynamic_pointer_cast<klgui::KLWidgetAudioConferenceOSX>(
                manager.CreateWidgetByType(klgui::kWidgetTypeAudioConference, nullptr, session,
                                           false));
            if (!widget)
            {
                std::fprintf(stderr, "no audio-conference widget\n");
                loop.Stop(1);
                return;
            }
            widget->AddSession(session);
            set(*widget);
        });
    int turns = 0;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            // The model's changes reach the box on later turns; then the
            // box is docked at its size and drawn.
            if (!widget || ++turns < 4)
            {
                return false;
            }
            if (!panel)
            {
                const auto controller = widget->AudioConferenceViewController();
                controller->SetWidgetContentWidth(kltest::kShotPanelWidth);
                const double boxHeight = controller->GetWidgetSize().cy;
                panel = kltest::PanelAboveBox("Remote control", boxHeight);
                controller->DockInPanel(panel->GetNumber());
                controller->SetWidgetFrame({0, 0, kltest::kShotPanelWidth, boxHeight});
                box = controller->GetWidgetWindow();
                panel->SetDockedWindows({box->GetNumber()});
                box->Show();
                panel->Show();
                return false;
            }
            return panel->IsVisible() && panel->GetState().docked.size() == 1 && turns > 8;
        },
        [&]
        {
            panel->Print();
            box->Print();
            const bool grabbed =
                kltest::RunWindowCommand("grab " + std::to_string(panel->GetNumber()) + " " + path);
            panel->Hide();
            return grabbed;
        },
        [] { return std::string("the panel did not show the audio conference in time"); });
    box.reset();
    widget.reset();
    panel.reset();
    return status;
}

int ShootDialog(klplatform::MainLoop& loop, const std::string& path)
{
    std::shared_ptr<klgui::ConfigureConferenceCallController> dialog;
    loop.Post(
        [&]
        {
            dialog = std::make_shared<klgui::ConfigureConferenceCallController>();
            dialog->SetMainModeEnabled(false);
            dialog->SetMainConferenceMode(1);
            dialog->SetPhoneConferenceMode(1);
            dialog->SetCustomText(L"Dial in from the office phone");
            dialog->ShowWindow();
        });
    int turns = 0;
    const int status = kltest::GrabWhenReady(
        loop, [&] { return dialog && dialog->IsVisible() && ++turns > 4; },
        [&]
        {
            dialog->GetWindow()->Print();
            const bool grabbed = kltest::RunWindowCommand(
                "grab " + std::to_string(dialog->WindowNumber()) + " " + path);
            dialog->Close();
            return grabbed;
        },
        [] { return std::string("the conference-call dialog did not show in time"); });
    dialog.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // The interface's texts come from the source tree's tables.
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    SetAppDelegateInitialized(true);
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s VOICE.png TELEPHONE.png DIALOG.png\n", argv[0]);
        return 2;
    }
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    const auto session = std::make_shared<RemoteControlSession>();
    int status = ShootBox(
        loop, session,
        [](klgui::KLWidgetAudioConferenceOSX& widget)
        {
            const auto model = widget.GetModel();
            model->SetMainMode(2, true);
            model->SetMicrophoneState(Model::On);
            model->SetSpeakerState(Model::Muted);
            widget.MicrophoneStateDidChanged();
            widget.SpeakerStateDidChanged();
            // The microphone's level as the voice sender's monitor reports it.
            const auto voice = widget.AudioConferenceViewController()->GetAudioViewController();
            voice->GetInputDevice()->InputLevelChanged(0.62f);
            voice->Tick();
        },
        argv[1]);
    if (status == 0)
    {
        status = ShootBox(
            loop, session,
            [](klgui::KLWidgetAudioConferenceOSX& widget)
            {
                const auto model = widget.GetModel();
                klshared::ConferencePhoneNumber austria;
                austria.number = 43;
                austria.texts[klshared::ConferencePhoneNumber::kCountryName] = L"Austria";
                austria.texts[klshared::ConferencePhoneNumber::kDialCode] = L"43";
                austria.texts[klshared::ConferencePhoneNumber::kTelephoneNumber] =
                    L"+43 1 234 5678";
                austria.texts[klshared::ConferencePhoneNumber::kNote] = L"local rate";
                model->SetMainMode(1, false);
                model->SetSelection(1, true);
                model->SetTelephoneList({austria});
                widget.DisplayCountryNames({austria});
                // The person chose Austria.
                widget.AudioConferenceViewController()->SetSelectedIndex(1);
                model->SetSessionNumber(L"123 456 789");
                widget.ShowSessionNumber();
            },
            argv[2]);
    }
    if (status == 0)
    {
        status = ShootDialog(loop, argv[3]);
    }
    klplatform::StopDesktopView();
    return status;
}

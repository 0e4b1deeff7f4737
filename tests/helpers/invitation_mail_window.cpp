// Draws the invitation mail window through the desktop view: a meeting's
// invitation composed from its template, with the subject above the
// editable text and Copy and Send below. The window is grabbed as the
// desktop draws it (the "grab" line: the PNG and its report beside it). Runs
// where Qt finds a display, or offscreen (QT_QPA_PLATFORM=offscreen); the
// settings live under KL_HOME.
//
// Usage: kl_invitation_mail_window WINDOW.png
// Prints the window's lines; exits 0 when the picture was written, 1 when
// the window did not show in time, 2 on wrong arguments.

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/identity/SessionIdentifier.h"
#include "gui/preferences/invitations/MailUtil.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/helpers/WindowShot.h"

int main(int argc, char** argv)
{
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s WINDOW.png\n", argv[0]);
        return 2;
    }
    const std::string picturePath = argv[1];
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    const auto settings = klgui::CreateUserSettingsGUI().first;
    klshared::SetUserSettings(settings);
    settings->SetProperty(L"Meeting_UserName", std::wstring(L"Ann Example"), true,
                          klhelper::ChangedByLogic);
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    std::shared_ptr<klgui::MailUtil> mail = klgui::MailUtil::Shared();
    loop.Post(
        [&]
        {
            const auto now = boost::posix_time::second_clock::universal_time();
            mail->ComposeMeetingInvitation(klhelper::MeetingIdentifier(L"m12345678"), L"4c9x2", L"",
                                           now, now,
                                           L"To join by telephone, call +49 30 1234 5678");
        });
    int turns = 0;
    std::shared_ptr<klplatform::HeadlessWindow> window;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            window = klplatform::HeadlessWindow::Find("Invite participants");
            return window && window->IsVisible() && ++turns > 3;
        },
        [&]
        {
            window->Print();
            return kltest::RunWindowCommand("grab " + std::to_string(window->GetNumber()) + " " +
                                            picturePath);
        },
        [] { return std::string("the invitation mail window did not show"); });
    if (window)
    {
        window->PerformClose();
    }
    window = nullptr;
    mail = nullptr;
    klplatform::StopDesktopView();
    klshared::SetUserSettings(nullptr);
    return status;
}

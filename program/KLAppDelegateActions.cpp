// The menu actions of the application delegate, the notifications between
// instances and the reactions to activation.

#include <string>

#include "app/environment/ProcessEnvironment.h"
#include "app/environment/ProductWebSite.h"
#include "app/mainwindow/IMainWindow.h"
#include "app/text/TranslateStringID.h"
#include "app/ui/Translation.h"
#include "app/url/ProtocolParser.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/PasteboardText.h"
#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloadController.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloads.h"
#include "gui/edition/CProcessBuddyCPH.h"
#include "gui/edition/mainwindow/MainWindowPHController.h"
#include "gui/mainwindow/AboutController.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/preferences/PreferenceController.h"
#include "gui/preferences/invitations/MailThreadInterface.h"
#include "platform/application/loop/Application.h"
#include "platform/application/notifications/DistributedNotificationCenter.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "program/KLAppDelegate.h"
#include "program/ProcessObjects.h"

void KLAppDelegate::AboutKolmarinth()
{
    auto about = std::make_shared<klgui::AboutController>();
    about->SetInstance(about);
    about->ShowAboutWindow();
}

void KLAppDelegate::InviteToRemoteControl()
{
    MailThreadInterface::SharedInstance()->ComposeRemoteControlInvitation();
}

void KLAppDelegate::OpenLogFiles()
{
    const std::wstring folder = klhelper::CLogging::Instance().GetLogDirectory();
    if (klhelper::OpenURL(L"file://" + folder))
    {
        return;
    }
    // Nothing on this machine opens a folder (no desktop view, no
    // xdg-open): the folder's path, to open by other means.
    klhelper::Log(L"KLAppDelegate::OpenLogFiles(): nothing opens the log folder " + folder,
                  klhelper::LogLevelWarning);
    const auto box = std::make_shared<klgui::CMessageBoxImpl>();
    box->SetTitleID(L"IDS_LOG_FOLDER_TITLE");
    box->SetMessage(klui::StringWithFormatId(L"IDS_LOG_FOLDER_NOT_OPENED", {folder}));
    box->SetButton1ID(L"IDS_OK", {});
    box->SetButton2ID(
        L"IDS_LOG_FOLDER_COPY_PATH",
        [folder] { klhelper::CopyTextToPasteboard(klplatform::Pasteboard::General(), folder); });
    if (const auto handler = klgui::GetMessageBoxHandler())
    {
        handler->AddMessageBox(box);
    }
    box->Show();
}

void KLAppDelegate::OpenWebSite()
{
    klhelper::OpenURL(std::string(kProductWebSiteAddress));
}

void KLAppDelegate::OpenWebHelp()
{
    klhelper::OpenURL(std::string(kProductWebHelpAddress));
}

void KLAppDelegate::SendFeedback()
{
    MailThreadInterface::SharedInstance()->ComposeMessage(
        TranslateStringID(L"IDS_NORMAL_FEEDBACK_SUBJECT"),
        TranslateStringID(L"IDS_NORMAL_FEEDBACK_TEXT"),
        TranslateStringID(L"IDS_MAILTO_CAPTION_FEEDBACK"),
        TranslateStringID(L"IDS_FEEDBACK_EMAIL_TO"));
}

void KLAppDelegate::SendBetaFeedback()
{
    MailThreadInterface::SharedInstance()->ComposeMessage(
        TranslateStringID(L"IDS_BETA_FEEDBACK_SUBJECT"),
        TranslateStringID(L"IDS_BETA_FEEDBACK_TEXT"),
        TranslateStringID(L"IDS_MAILTO_CAPTION_FEEDBACK"),
        TranslateStringID(L"IDS_FEEDBACK_EMAIL_TO"));
}

void KLAppDelegate::TellAFriend()
{
    MailThreadInterface::SharedInstance()->ComposeMessage(
        TranslateStringID(L"IDS_INVITE_DEFAULTSUBJECT"), TranslateStringID(L"IDS_TELL_A_FRIEND"),
        TranslateStringID(L"IDS_MAILTO_CAPTION_PARTNER"));
}

void KLAppDelegate::ExitKolmarinth()
{
    if (ShouldTerminate())
    {
        Shutdown();
    }
}

void KLAppDelegate::ShowPreferences()
{
    PreferenceController::SharedInstance()->Show();
}

void KLAppDelegate::ShowMainWindow()
{
    if (m_mainWindowController)
    {
        m_mainWindowController->ShowWindow();
    }
}

namespace
{

// Posts a notification without payload to every process of the user.
void PostDistributed(const char* name)
{
    int error = 0;
    const std::string folder = klplatform::DistributedNotificationCenter::DefaultFolder(error);
    if (folder.empty() || !klplatform::DistributedNotificationCenter::Post(folder, name, "", error))
    {
        klhelper::Log(klhelper::LogFormat(L"Posting %1% failed: error %2%") %
                          klhelper::Utf8ToWString(name) % error,
                      klhelper::LogLevelWarning);
    }
}

}  // namespace

void KLAppDelegate::PostComeToForegroundNotification()
{
    PostDistributed("KLComeToForegroundDistributedNotification");
}

void KLAppDelegate::PostShutdownServiceNotification()
{
    PostDistributed("com.kolmarinth.shutdownService");
}

void KLAppDelegate::PostShutdownDesktopNotification()
{
    PostDistributed("com.kolmarinth.shutdownDesktop");
}

void KLAppDelegate::ComeToForeground()
{
    ShowMainWindow();
}

void KLAppDelegate::PasteboardFileProviderStartDownload(
    const std::shared_ptr<kldatatransceiver::PasteboardDownloadItem>& item)
{
    if (m_pasteboardDownloadController && item)
    {
        m_pasteboardDownloadController->AddDownloadItem(item);
    }
}

void KLAppDelegate::StartCustomPockethelpBuddyLogin()
{
    klgui::CProcessBuddyCPH::Start();
}

void KLAppDelegate::ChatMessageReceived(bool notifyUser)
{
    klplatform::Application& application = klplatform::Application::Instance();
    if (application.IsActive() || !notifyUser)
    {
        return;
    }
    application.RequestUserAttention();
    int count = 0;
    try
    {
        count = application.GetDockBadge().empty() ? 0 : std::stoi(application.GetDockBadge());
    }
    catch (const std::exception&)
    {
        count = 0;
    }
    application.SetDockBadge(std::to_string(count + 1));
}

void KLAppDelegate::ApplicationDidBecomeActive()
{
    if (!IsRunningAsAgent() && m_mainWindowController && !m_mainWindowController->IsVisible() &&
        !m_mainWindowController->IsMiniaturized())
    {
        m_mainWindowController->ShowWindow();
    }
    klplatform::Application::Instance().SetDockBadge("");
}

bool KLAppDelegate::ApplicationShouldHandleReopen()
{
    if (m_mainWindowController && !m_mainWindowController->IsVisible())
    {
        if (m_mainWindowController->IsMiniaturized())
        {
            m_mainWindowController->Deminiaturize();
        }
        else
        {
            m_mainWindowController->ShowWindow();
        }
    }
    klplatform::Application::Instance().SetDockBadge("");
    return true;
}

void KLAppDelegate::RegisterURLProtocolParser(const ProtocolParser::ParserClass& parserClass)
{
    if (m_protocolParser)
    {
        m_protocolParser->RegisterURLProtocolParser(parserClass);
    }
}

void KLAppDelegate::UnregisterURLProtocolParser(const ProtocolParser::ParserClass& parserClass)
{
    if (m_protocolParser)
    {
        m_protocolParser->UnregisterURLProtocolParser(parserClass);
    }
}

#include "program/services/AccountWindows.h"

#include <memory>
#include <utility>

#include "app/dispatch/MainThreadDispatcher.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/requests/Sender.h"
#include "gui/contacts/chat/CBuddyChatProcessor.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"
#include "gui/contacts/windows/ContactsWindowController.h"
#include "gui/contacts/windows/SignInWindowController.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "ipc/InterProcessBase.h"
#include "program/services/AccountFactory.h"

namespace klgui
{

void InstallAccountWindows()
{
    ChatProcessorServices chats;
    chats.account = [] { return GetProcessAccount(); };
    // Each chat window's own sender carries no session values: the chat
    // command's parameter 6 is its list of machine IDs.
    chats.makeSending =
        [](std::weak_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs> access)
        -> std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui>
    {
        auto sender = std::make_shared<klguibackend::Detail::Sender>(
            klinterprocessbase::InterProcessBase::GetEndpoint(),
            MainThreadDispatcher::GetInstance());
        return klguibackend::ChatLogic::SendLegacyChatCommands::Create(std::move(access),
                                                                       std::move(sender));
    };
    chats.dispatcher = MainThreadDispatcher::GetInstance();
    chats.mainWindowHandle = []
    {
        const auto mainWindow = CMainWindow::Get();
        return mainWindow ? mainWindow->GetWindowHandle() : 0;
    };
    const auto processor = CBuddyChatProcessor::GetInstance();
    processor->SetServices(std::move(chats));
    processor->RegisterForLegacyCommandHandler(klinterprocessbase::InterProcessBase::GetEndpoint(),
                                               MainThreadDispatcher::GetInstance());

    SignInWindowController::InstallServices(
        []
        {
            SignInWindowServices services;
            services.account = GetProcessAccount();
            services.makeLoginKey = [] { return klguibackend::Account::CreateLoginKey(false); };
            services.showAccount = [] { ContactsWindowController::ShowShared(); };
            return services;
        });
    SignInWindowController::RegisterCommandLine();

    ContactsWindowController::InstallServices(
        []
        {
            ContactsWindowServices services;
            services.account = GetProcessAccount();
            services.dispatcher = MainThreadDispatcher::GetInstance();
            services.signIn = [] { SignInWindowController::ShowShared(); };
            services.startChat = [](std::uint32_t accountId)
            {
                if (const auto chatProcessor = CBuddyChatProcessor::Peek())
                {
                    chatProcessor->OpenChatWith(accountId);
                }
            };
            // "Picture…" uploads through the interface's picture entry point.
            services.uploadPicture = [](const klui::Image& picture,
                                        ContactsWindowServices::UploadFinished finished) {
                AccountPictureInterface::SharedInstance()->UploadAccountPicture(
                    picture, std::move(finished));
            };
            return services;
        });
    ContactsWindowController::RegisterCommandLine();
}

void ReleaseAccountWindows()
{
    ContactsWindowController::ReleaseShared();
    SignInWindowController::ReleaseShared();
}

}  // namespace klgui

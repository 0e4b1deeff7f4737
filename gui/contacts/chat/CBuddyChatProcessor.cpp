#include "gui/contacts/chat/CBuddyChatProcessor.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <algorithm>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "app/mainwindow/IMainWindow.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/requests/ServerErrorTexts.h"
#include "gui/contacts/chat/BuddyChatWindowOSX.h"
#include "gui/contacts/chat/ChatEvents.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/ChatSettings.h"
#include "gui/contacts/chat/IpcLegacyChatCommandHandler.h"
#include "gui/contacts/chat/LegacyBuddyListAccessFuncs.h"
#include "gui/contacts/chat/ReceiveLegacyChatCommands.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/contacts/windows/BuddyChatView.h"
#include "gui/contacts/windows/ChatWindowController.h"
#include "gui/mainwindow/CBListMachine.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{
namespace
{

using namespace klguibackend::ChatLogic;
using namespace klguibackend::ChatLogic::ChatManagerTypes;

// Opens the main window's chat pane; observed by the support edition's main
// window.
constexpr const char* kEnableChatNotification = "MainWindowEnableChatNotification";

// The contact list's request types whose answers concern chats: a contact
// renamed (4), a contact's property (16), a message to a contact (31) and
// the two chat requests of the message layer (54, 55).
constexpr std::uint8_t kRenameRequest = 4;
constexpr std::uint8_t kPropertyRequest = 16;
constexpr std::uint8_t kMessageRequest = 31;
constexpr std::uint8_t kChatRequestA = 54;
constexpr std::uint8_t kChatRequestB = 55;

// The contact account's type for which a chat speaks for the account alone,
// not for this machine.
constexpr std::uint32_t kAccountOnlyType = 2;

// Runs the handler on the main thread, the caller waiting: inline there and
// without a MainThreadCall (tests).
void OnMainThread(const std::function<void()>& work)
{
    if (const auto call = GetMainThreadCall())
    {
        call->Call(work);
        return;
    }
    work();
}

bool IsContactListChange(CBuddyClientReceive::eCmd kind)
{
    switch (kind)
    {
        case CBuddyClientReceive::BC_INSERT_BUDDY:
        case CBuddyClientReceive::BC_ADD_MACHINE:
        case CBuddyClientReceive::BC_REMOVE_MACHINE:
        case CBuddyClientReceive::BC_REMOVE_BUDDY:
        case CBuddyClientReceive::BC_MACHINE_STATE:
        case CBuddyClientReceive::BC_ACCOUNT_PROPERTY:
            return true;
        default:
            return false;
    }
}

}  // namespace

CBuddyChatProcessor::CBuddyChatProcessor()
    : m_access(std::make_shared<LegacyBuddyListAccessFuncs>())
{
}

CBuddyChatProcessor::~CBuddyChatProcessor() = default;

void CBuddyChatProcessor::SetServices(ChatProcessorServices services)
{
    m_services = std::move(services);
    // The own account is the signed-in one; nobody signed in, no own
    // account (the chat logic then speaks for this machine alone).
    const auto account = m_services.account;
    m_access->getOwnAccountInfo = [account](OwnAccountInfo& info)
    {
        const auto signedIn = account ? account() : nullptr;
        if (!signedIn || !signedIn->IsLoggedIn() || signedIn->GetAccountId() <= 0)
        {
            return false;
        }
        info.accountId = static_cast<std::uint32_t>(signedIn->GetAccountId());
        info.name = signedIn->GetLoginName();
        return true;
    };
    const std::weak_ptr<CBuddyChatProcessor> weakSelf = weak_from_this();
    m_buddyCommands = std::make_unique<boost::signals2::scoped_connection>(
        CBuddyClientReceive::ConnectBuddyCommandReceived(
            [weakSelf](CBuddyClientReceive::eCmd kind, const BuddyEventPayload& data)
            { BuddyCommandReceived(weakSelf, kind, data); }));
}

void CBuddyChatProcessor::RegisterForLegacyCommandHandler(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    std::weak_ptr<klclientbase::IDispatcher> dispatcher)
{
    const std::weak_ptr<CBuddyChatProcessor> weakSelf = weak_from_this();
    m_receiver = ReceiveLegacyChatCommands::Create(
        m_access,
        [weakSelf](const ChatEventType& type, const void* payload)
        { ChatCommandReceived(weakSelf, type, payload); },
        Manager());
    m_handler = IpcLegacyChatCommandHandler::Create(m_receiver, endpoint, std::move(dispatcher));
    if (!m_handler)
    {
        klhelper::Log(
            L"CBuddyChatProcessor::RegisterForLegacyCommandHandler: no IPC link, no chat "
            L"commands are received",
            klhelper::LogLevelWarning);
    }
}

std::shared_ptr<ChatManager> CBuddyChatProcessor::Manager() const
{
    return m_services.manager ? m_services.manager : ChatManager::GetInstance();
}

bool CBuddyChatProcessor::MainWindowExists() const
{
    return m_services.mainWindowExists ? m_services.mainWindowExists() : GetMainWindow() != nullptr;
}

std::int64_t CBuddyChatProcessor::MainWindowHandle() const
{
    return m_services.mainWindowHandle ? m_services.mainWindowHandle() : 0;
}

std::shared_ptr<CBListRoot> CBuddyChatProcessor::ContactList() const
{
    return m_services.contactList ? m_services.contactList() : CBListRoot::GetInstance();
}

bool CBuddyChatProcessor::IsSignedIn() const
{
    OwnAccountInfo info;
    return TryGetOwnAccountInfo(m_access, info);
}

void CBuddyChatProcessor::ChatCommandReceived(const std::weak_ptr<CBuddyChatProcessor>& processor,
                                              ChatEventType type, const void* payload)
{
    const auto self = processor.lock();
    if (!self)
    {
        klhelper::Log(L"CBuddyChatProcessor::ChatCommandReceived: Instance null",
                      klhelper::LogLevelError);
        return;
    }
    if (!payload || !self->MainWindowExists())
    {
        return;
    }
    // The payload lives only for this call: each handler gets its copy.
    switch (type)
    {
        case ChatEventType::MessageReceived:
            OnMainThread([self, message = *static_cast<const sChatMessageParam*>(payload)]
                         { self->OnChatMessage(message); });
            break;
        case ChatEventType::PartnerLeft:
            OnMainThread([self, leave = *static_cast<const sLeaveChatParam*>(payload)]
                         { self->OnLeaveChat(leave); });
            break;
        case ChatEventType::ChatIdChanged:
            OnMainThread([self, change = *static_cast<const sChatIDChangeParam*>(payload)]
                         { self->OnChatIDChanged(change); });
            break;
        case ChatEventType::NewGroupChat:
        case ChatEventType::PartnerJoined:
        case ChatEventType::InvitationReceived:
            break;
    }
}

void CBuddyChatProcessor::BuddyCommandReceived(const std::weak_ptr<CBuddyChatProcessor>& processor,
                                               CBuddyClientReceive::eCmd kind,
                                               const BuddyEventPayload& data)
{
    const auto self = processor.lock();
    if (!self)
    {
        klhelper::Log(L"CBuddyChatProcessor::BuddyCommandReceived(): Instance null",
                      klhelper::LogLevelError);
        return;
    }
    if (!self->MainWindowExists())
    {
        return;
    }
    if (IsContactListChange(kind))
    {
        self->RefreshAllWindows();
        return;
    }
    if (kind == CBuddyClientReceive::BC_ACCOUNT_RESPONSE && !data.Empty())
    {
        OnMainThread([self, response = data.As<klbuddytypes::BuddyResponse>()]
                     { self->OnBuddyResponse(response); });
    }
}

std::shared_ptr<IBuddyChatWindow> CBuddyChatProcessor::FindChatWindow(std::uint32_t chatId) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found =
        std::find_if(m_windows.begin(), m_windows.end(),
                     [chatId](const auto& window) { return window->GetChatID() == chatId; });
    return found == m_windows.end() ? nullptr : *found;
}

std::vector<std::shared_ptr<IBuddyChatWindow>> CBuddyChatProcessor::GetChatWindows() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_windows;
}

std::shared_ptr<ChatWindowController> CBuddyChatProcessor::FindChatWindowController(
    std::uint32_t chatId) const
{
    const auto chat = std::dynamic_pointer_cast<BuddyChatWindowOSX>(FindChatWindow(chatId));
    return chat ? std::dynamic_pointer_cast<ChatWindowController>(chat->GetView()) : nullptr;
}

std::shared_ptr<klshared::IMessageBox> CBuddyChatProcessor::GetErrorBox() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_errorBox;
}

std::shared_ptr<IBuddyChatWindow> CBuddyChatProcessor::CreateChatWindow(
    std::uint32_t chatId, std::int64_t windowHandle, const ChatRecipient& partner)
{
    BuddyChatWindowServices services;
    services.sending = m_services.makeSending ? m_services.makeSending(m_access) : nullptr;
    services.manager = Manager();
    services.dispatcher = m_services.dispatcher;
    const auto window = std::make_shared<BuddyChatWindowOSX>(chatId, std::move(services));
    window->SetSelf(window);
    // A window without a chat view (the main window without its chat pane)
    // gives the chat a window of its own rather than lose its lines; the
    // chat alone keeps it, so it closes with the chat.
    std::shared_ptr<ChatWindowController> own;
    if (!FindBuddyChatView(windowHandle))
    {
        own = ChatWindowController::Create(ChatWindowController::TitleFor(partner));
        windowHandle = own->WindowNumber();
    }
    window->AttachToWindow(windowHandle);
    window->Show(false);
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_windows.push_back(window);
    return window;
}

void CBuddyChatProcessor::OnChatMessage(sChatMessageParam message)
{
    // A line of this machine and this account (or of no account) is the own
    // echo of what this side sent.
    OwnAccountInfo own;
    const std::uint32_t ownAccount = TryGetOwnAccountInfo(m_access, own) ? own.accountId : 0;
    const auto ownQuorlixId = static_cast<std::uint32_t>(ReadChatInt(L"ClientIdOfSession"));
    if (ownQuorlixId != 0 && message.sender.quorlixId == ownQuorlixId &&
        (message.sender.accountId == ownAccount || message.sender.accountId == 0 ||
         ownAccount == 0))
    {
        return;
    }
    if (!MainWindowExists())
    {
        return;
    }
    UpdateRecipientsDisplayName(message.sender);
    std::shared_ptr<IBuddyChatWindow> window = FindChatWindow(message.chatId);
    OnMainThread([] { NotificationCenter::DefaultCenter().Post(kEnableChatNotification); });
    if (!window)
    {
        // Opening the chat pane may have started the chat of this number.
        window = FindChatWindow(message.chatId);
    }
    if (window)
    {
        window->SetNewChatPending(false);
        window->Refresh();
    }
    else
    {
        window = CreateChatWindow(message.chatId, MainWindowHandle(), message.sender);
        window->SetNewChatPending(false);
    }
    window->ChatMessage(message.sender, message.sendTime, message.text, message.messageFlag);
}

void CBuddyChatProcessor::OnLeaveChat(const sLeaveChatParam& leave)
{
    if (const auto window = FindChatWindow(leave.chatId))
    {
        window->RecipientLeft(leave.sender);
    }
}

void CBuddyChatProcessor::OnChatIDChanged(const sChatIDChangeParam& change)
{
    if (const auto window = FindChatWindow(change.oldChatId))
    {
        window->SetChatID(change.newChatId);
    }
}

void CBuddyChatProcessor::RefreshAllWindows()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& window : m_windows)
    {
        window->Refresh();
    }
}

void CBuddyChatProcessor::OnBuddyResponse(const klbuddytypes::BuddyResponse& response)
{
    const std::uint8_t type = response.requestType;
    if (response.Succeeded())
    {
        if (type == kRenameRequest || type == kPropertyRequest)
        {
            RefreshAllWindows();
        }
        else if (type == kMessageRequest)
        {
            HandleMessageResponse(response.requestNumber, 0, response.messageNumber, response.text);
        }
        return;
    }
    if (type == kMessageRequest || type == kChatRequestA || type == kChatRequestB)
    {
        HandleMessageResponse(response.requestNumber, response.errorCode, response.messageNumber,
                              response.text);
    }
}

void CBuddyChatProcessor::HandleMessageResponse(std::uint32_t requestNumber,
                                                std::uint32_t resultCode, std::uint32_t errorIndex,
                                                const std::wstring& errorText)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& window : m_windows)
    {
        if (window->HandleResponse(requestNumber, resultCode, errorIndex))
        {
            return;
        }
    }
    if (resultCode == 0)
    {
        return;
    }
    // One box at a time: a new failure replaces the box of the last one.
    if (m_errorBox && m_errorBox->IsVisible())
    {
        m_errorBox->Close();
    }
    const std::wstring reason =
        errorIndex <= static_cast<std::uint32_t>(klguibackend::Detail::kLastServerErrorWithText)
            ? TranslateStringID(
                  klguibackend::Detail::ServerErrorTextId(static_cast<int>(errorIndex)).c_str())
            : errorText;
    const std::wstring title = TranslateStringID(L"IDS_CHAT_ERROR_CAPTION");
    const std::wstring text = TranslateStringID(L"IDS_BUDDY_CHAT_ERROR_MESSAGETOCLIENT") + reason;
    m_errorBox = m_services.makeErrorBox
                     ? m_services.makeErrorBox(title, text)
                     : std::make_shared<CMessageBoxImpl>(title, text, 1, 0, 0, 0, 0, 0);
    m_errorBox->Show();
}

void CBuddyChatProcessor::UpdateRecipientsDisplayName(ChatRecipient& recipient) const
{
    const auto root = ContactList();
    if (!root || !IsSignedIn())
    {
        return;
    }
    if (recipient.accountId != 0)
    {
        if (const auto contact = root->GetBuddy(recipient.accountId))
        {
            const std::wstring name = contact->GetDisplayName();
            if (name != contact->GetLogin())
            {
                recipient.name = name;
            }
            return;
        }
    }
    else if (const auto computer = root->GetComputerByClientID(recipient.quorlixId, false))
    {
        const std::wstring name = computer->GetDisplayName();
        if (name != std::to_wstring(recipient.quorlixId))
        {
            recipient.name = name;
        }
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"BuddyChatProcessor.UpdateRecipientsDisplayName: getBuddy "
                                      L"failed (accountID=%1% quorlixID=%2%)") %
                      recipient.accountId % recipient.quorlixId,
                  klhelper::LogLevelError);
}

std::shared_ptr<IBuddyChatWindow> CBuddyChatProcessor::StartChat(const ChatRecipient& partner,
                                                                 std::int64_t windowHandle,
                                                                 bool activate)
{
    const auto root = ContactList();
    if (!root)
    {
        klhelper::Log(L"CBuddyChatProcessor::StartChat: no contact list, no chat",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    const klbuddytypes::tAccountProperties account = root->GetAccountProperties();
    const std::shared_ptr<ChatManager> manager = Manager();
    // The single-purpose support edition speaks for its account alone.
    ChatRecipient own = klhelper::IsEditionPockethelp()
                            ? ChatRecipient(account.accountID, 0, 0, account.displayName,
                                            account.loginName, klhelper::SupportSessionIdentifier())
                            : ChatManager::MakeAccountMachineRecipient(
                                  account.accountID, account.displayName, account.loginName);
    ChatRecipientSet recipients{partner, own};
    std::uint32_t chatId = manager->FindChat(recipients, own.accountId);
    if (chatId == 0 && partner.accountId != 0 && partner.quorlixId == 0)
    {
        // A contact signed in on one computer may have chatted from there.
        const auto contact = root->GetBuddy(partner.accountId);
        if (contact)
        {
            if (const auto machine = contact->GetSingleMachine(true))
            {
                ChatRecipient onMachine = partner;
                onMachine.quorlixId = machine->GetClientID();
                chatId = manager->FindChat({own, onMachine}, own.accountId);
            }
        }
        if (chatId == 0 && contact && contact->GetAccountType() == kAccountOnlyType)
        {
            recipients.erase(own);
            own.quorlixId = 0;
            recipients.insert(own);
        }
    }
    std::shared_ptr<IBuddyChatWindow> window;
    if (chatId == 0)
    {
        chatId = manager->AddChat(recipients, 0);
        manager->SetOwnRecipient(chatId, own);
        window = CreateChatWindow(chatId, windowHandle, partner);
        window->AddRecipient(partner);
    }
    else
    {
        ChatRecipient known = manager->GetOwnRecipient(chatId);
        if (known.name != account.displayName)
        {
            known.name = account.displayName;
            manager->SetOwnRecipient(chatId, known);
        }
        window = FindChatWindow(chatId);
        if (window)
        {
            window->SetNewChatPending(true);
        }
        else
        {
            window = CreateChatWindow(chatId, windowHandle, partner);
            window->AddRecipient(partner);
        }
    }
    window->Show(activate);
    return window;
}

std::shared_ptr<ChatWindowController> CBuddyChatProcessor::OpenChatWith(std::uint32_t accountId)
{
    if (accountId == 0 || !IsSignedIn())
    {
        klhelper::Log(L"CBuddyChatProcessor::OpenChatWith: not signed in, no chat",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    const ChatRecipient partner = ChatManager::MakeAccountRecipient(accountId, L"", L"");
    // The chat window of that partner that is open already is shown again.
    for (const auto& window : GetChatWindows())
    {
        const auto recipients = window->GetRecipients();
        if (std::find(recipients.begin(), recipients.end(), partner) != recipients.end())
        {
            if (const auto shown = FindChatWindowController(window->GetChatID()))
            {
                shown->ShowWindow();
                return shown;
            }
        }
    }
    const auto view = ChatWindowController::Create(ChatWindowController::TitleFor(partner));
    const auto chat = StartChat(partner, view->WindowNumber(), true);
    // A chat of the two that existed keeps the window it prints in; the new
    // one closes unused.
    const auto shown = chat ? FindChatWindowController(chat->GetChatID()) : nullptr;
    if (shown)
    {
        shown->ShowWindow();
    }
    return shown;
}

void CBuddyChatProcessor::CloseAllChats(bool keepComputerChats)
{
    std::vector<std::shared_ptr<IBuddyChatWindow>> released;
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::vector<std::shared_ptr<IBuddyChatWindow>> kept;
        for (auto& window : m_windows)
        {
            (keepComputerChats && window->IsOwnSideWithoutAccount() ? kept : released)
                .push_back(std::move(window));
        }
        m_windows = std::move(kept);
    }
    // Released outside the lock: a chat's end closes its window.
}

void BuddyChatProcessorInterface::StartCustomModuleChatWithWindowNumber(int windowNumber)
{
    const auto processor = CBuddyChatProcessor::Peek();
    if (!processor)
    {
        return;
    }
    const auto accountId = static_cast<std::uint32_t>(ReadChatInt(L"CM_PartnerAccountID"));
    if (accountId == 0)
    {
        klhelper::Log(
            L"BuddyChatProcessorInterface: the module names no partner account, no "
            L"chat starts",
            klhelper::LogLevelWarning);
        return;
    }
    const ChatRecipient partner(accountId, 0, 0, L"", L"", klhelper::SupportSessionIdentifier());
    processor->StartChat(partner, static_cast<std::int64_t>(windowNumber), false);
}

void BuddyChatProcessorInterface::CloseAllChats(bool keepComputerChats)
{
    if (const auto processor = CBuddyChatProcessor::Peek())
    {
        processor->CloseAllChats(keepComputerChats);
    }
}

}  // namespace klgui

/*
 * Connects the legacy chat commands with the chat windows. Received events come in through a
 * static callback, are copied and run on the main thread, where they look up a window by chat ID
 * in one map; a message for an unknown chat makes the window, the other events do not. Opening a
 * chat from this side goes through the chat manager first, which supplies the ID, and then through
 * the same window creation. The services must be set before registration and the first chat,
 * because the manager, the sending and the own account are taken from them.
 */
#include "gui/contacts/CBuddyChatProcessor.h"

#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/Account.h"
#include "gui/contacts/chat/ChatEvents.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/IpcLegacyChatCommandHandler.h"
#include "gui/contacts/chat/LegacyBuddyListAccessFuncs.h"
#include "gui/contacts/chat/ReceiveLegacyChatCommands.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "gui/contacts/windows/ChatWindowController.h"

namespace klgui
{
namespace
{

using namespace klguibackend::ChatLogic;
using namespace klguibackend::ChatLogic::ChatManagerTypes;

// Runs the handler on the main thread: inline there, which is where the
// receiver calls; without a MainThreadCall (tests) inline as well.
void OnMainThread(const std::function<void()>& work)
{
    if (const auto call = GetMainThreadCall())
    {
        call->Call(work);
        return;
    }
    work();
}

}  // namespace

// The access object exists from construction on, so GetAccess can be handed out early; SetServices
// later fills in its account function within the same object.
CBuddyChatProcessor::CBuddyChatProcessor()
    : m_access(std::make_shared<LegacyBuddyListAccessFuncs>())
{
}

CBuddyChatProcessor::~CBuddyChatProcessor()
{
    CloseAll(false);
}

void CBuddyChatProcessor::SetServices(ChatProcessorServices services)
{
    m_services = std::move(services);
    // The own account is the signed-in one; nobody signed in, no own
    // account (the chat logic then speaks for this machine alone).
    const auto account = m_services.account;
    // Captures the account function by value and not the processor, so the access object does not
    // depend on the processor's lifetime. The function is asked anew at each call, so a later
    // sign-in or sign-out takes effect without setting the services again.
    m_access->getOwnAccountInfo = [account](OwnAccountInfo& info)
    {
        const auto signedIn = account ? account() : nullptr;
        // IDs of 0 and below count as not signed in. The test comes before the cast, which would
        // turn -1 into 4294967295.
        if (!signedIn || !signedIn->IsLoggedIn() || signedIn->GetAccountId() <= 0)
        {
            return false;
        }
        info.accountId = static_cast<std::uint32_t>(signedIn->GetAccountId());
        info.name = signedIn->GetLoginName();
        return true;
    };
}

void CBuddyChatProcessor::RegisterForLegacyCommandHandler(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    std::weak_ptr<klclientbase::IDispatcher> dispatcher)
{
    // The processor keeps the receiver, so a strong reference in its callback would form a cycle
    // and neither would be freed. The processor must itself be owned by a shared_ptr, otherwise
    // this reference is empty and every event is dropped with a warning.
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

void CBuddyChatProcessor::ChatCommandReceived(const std::weak_ptr<CBuddyChatProcessor>& processor,
                                              ChatEventType type, const void* payload)
{
    // The strong reference keeps the processor alive during the call, and the lambdas below carry
    // it on to the main thread.
    const auto self = processor.lock();
    if (!self)
    {
        klhelper::Log(L"CBuddyChatProcessor::ChatCommandReceived: Instance null",
                      klhelper::LogLevelWarning);
        return;
    }
    if (!payload)
    {
        return;
    }
    // The payload lives only for this call: each handler gets its copy.
    switch (type)
    {
        // The event type alone tells what the untyped payload points to, so each cast must name
        // the struct that the receiver passes for that event.
        case ChatEventType::ChatIdChanged:
            OnMainThread([self, change = *static_cast<const sChatIDChangeParam*>(payload)]
                         { self->ChatIdChanged(change); });
            break;
        case ChatEventType::PartnerLeft:
            OnMainThread([self, leave = *static_cast<const sLeaveChatParam*>(payload)]
                         { self->PartnerLeft(leave); });
            break;
        case ChatEventType::MessageReceived:
            OnMainThread([self, message = *static_cast<const sChatMessageParam*>(payload)]
                         { self->MessageReceived(message); });
            break;
        case ChatEventType::NewGroupChat:
        case ChatEventType::PartnerJoined:
        case ChatEventType::InvitationReceived:
            break;
    }
}

std::shared_ptr<ChatManager> CBuddyChatProcessor::Manager() const
{
    return m_services.manager ? m_services.manager : ChatManager::GetInstance();
}

std::wstring CBuddyChatProcessor::OwnName() const
{
    OwnAccountInfo info;
    return TryGetOwnAccountInfo(m_access, info) ? info.name : std::wstring();
}

std::shared_ptr<ChatWindowController> CBuddyChatProcessor::MakeWindow(std::uint32_t chatId,
                                                                      const ChatRecipient& partner,
                                                                      bool startsChat)
{
    // Stays null when no makeSending is set; the window is then created without a sender.
    std::shared_ptr<ISendLegacyChatCommandsGui> sending =
        m_services.makeSending ? m_services.makeSending(m_access) : nullptr;
    ChatWindowController::Chat chat{chatId, partner, OwnName(), startsChat};
    auto window =
        ChatWindowController::Create(std::move(chat), std::move(sending), m_services.dispatcher);
    // Entered in the map before it is shown. An entry already under this ID would be replaced
    // without being closed, so the callers look for an existing window first or use a chat ID just
    // obtained from the manager.
    m_windows[chatId] = window;
    window->ShowWindow();
    return window;
}

std::shared_ptr<ChatWindowController> CBuddyChatProcessor::OpenChatWith(std::uint32_t accountId)
{
    OwnAccountInfo info;
    // Account ID 0 is refused like a missing sign-in: log entry and null result.
    if (accountId == 0 || !TryGetOwnAccountInfo(m_access, info))
    {
        klhelper::Log(L"CBuddyChatProcessor::OpenChatWith: not signed in, no chat",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    const std::shared_ptr<ChatManager> manager = Manager();
    const ChatRecipient partner = ChatManager::MakeAccountRecipient(accountId, L"", L"");
    const ChatRecipient own =
        ChatManager::MakeAccountMachineRecipient(info.accountId, info.name, info.secondName);
    // A chat of the two that is open already is shown again.
    if (const std::uint32_t known = manager->FindChat({partner, own}, info.accountId); known != 0)
    {
        if (const auto window = FindChatWindow(known))
        {
            window->ShowWindow();
            return window;
        }
    }
    const std::uint32_t chatId = manager->AddChat({partner, own}, 0);
    manager->SetOwnRecipient(chatId, own);
    klhelper::Log(
        klhelper::LogFormat(L"CBuddyChatProcessor::OpenChatWith: chat %1% with account %2%") %
            chatId % accountId,
        klhelper::LogLevelInfo);
    return MakeWindow(chatId, partner, true);
}

std::shared_ptr<ChatWindowController> CBuddyChatProcessor::FindChatWindow(
    std::uint32_t chatId) const
{
    const auto found = m_windows.find(chatId);
    return found == m_windows.end() ? nullptr : found->second;
}

void CBuddyChatProcessor::MessageReceived(const sChatMessageParam& message)
{
    std::shared_ptr<ChatWindowController> window = FindChatWindow(message.chatId);
    if (!window)
    {
        // The sender of this first line becomes the window's partner, and false marks a chat begun
        // by the other side.
        window = MakeWindow(message.chatId, message.sender, false);
    }
    else if (!window->IsVisible())
    {
        window->ShowWindow();
    }
    window->AddReceivedLine(message.sender.GetDisplayName(false), message.text);
}

void CBuddyChatProcessor::PartnerLeft(const sLeaveChatParam& leave)
{
    // A chat without a window is not given one just to say that somebody left. The window stays in
    // the map after the note.
    if (const auto window = FindChatWindow(leave.chatId))
    {
        window->AddNote(klhelper::WStringToUtf8(leave.sender.GetDisplayName(false)) +
                        " left the chat");
    }
}

void CBuddyChatProcessor::ChatIdChanged(const sChatIDChangeParam& change)
{
    const auto found = m_windows.find(change.oldChatId);
    if (found == m_windows.end() || change.oldChatId == change.newChatId)
    {
        return;
    }
    // Takes its own reference before the erase, which invalidates the iterator and drops the map's
    // reference. For a change from 5 to 9 the window leaves key 5, learns its new ID and is stored
    // under 9, where the next message for chat 9 finds it.
    std::shared_ptr<ChatWindowController> window = found->second;
    m_windows.erase(found);
    window->SetChatId(change.newChatId);
    m_windows[change.newChatId] = std::move(window);
}

void CBuddyChatProcessor::CloseAll(bool /*notify*/)
{
    std::map<std::uint32_t, std::shared_ptr<ChatWindowController>> windows;
    // Emptying the member map before closing means that a Close leading back into this class finds
    // no windows and cannot disturb the loop. The local map keeps the windows alive until all are
    // closed.
    windows.swap(m_windows);
    for (const auto& [chatId, window] : windows)
    {
        window->Close();
    }
}

}  // namespace klgui

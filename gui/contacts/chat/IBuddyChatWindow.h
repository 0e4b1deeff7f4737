#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/contacts/chat/ChatManagerTypes.h"

namespace klgui
{

// One chat with contacts as the chat processor drives it: its number, its
// people, the lines that arrive for it and the answers to what it sent.
//
// Threads: the processor calls it on the main thread, except Refresh,
// which comes from the contact list's thread.
class IBuddyChatWindow
{
public:
    using ChatRecipient = klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient;

    virtual ~IBuddyChatWindow() = default;

    // Prints into and takes typed lines from the chat view of the window of
    // that number; a window without one leaves the chat without a view.
    virtual void AttachToWindow(std::int64_t windowHandle) = 0;
    virtual void SetSelf(const std::weak_ptr<IBuddyChatWindow>& self) = 0;
    virtual void SetChatID(std::uint32_t chatId) = 0;
    virtual std::uint32_t GetChatID() const = 0;
    // While pending, the next own line starts the chat instead of going into
    // it.
    virtual void SetNewChatPending(bool pending) = 0;
    virtual bool IsNewChatPending() const = 0;
    virtual std::vector<ChatRecipient> GetRecipients() const = 0;
    // One recipient, known by machine alone.
    virtual bool IsSingleComputerChat() const = 0;
    // This side of the chat is a machine without an account.
    virtual bool IsOwnSideWithoutAccount() const = 0;
    virtual void SendChatMessage(const std::wstring& text) = 0;
    virtual void SetRecipients(const std::vector<ChatRecipient>& recipients) = 0;
    virtual void AddRecipient(const ChatRecipient& recipient) = 0;
    virtual void Show(bool activate) = 0;
    virtual void EndChat() = 0;
    virtual void Refresh() = 0;
    // A received line; `sentTime` as the sender wrote it.
    virtual void ChatMessage(const ChatRecipient& sender, const std::wstring& sentTime,
                             const std::wstring& text, bool longDate) = 0;
    virtual void RecipientLeft(const ChatRecipient& recipient) = 0;
    virtual void DisableSending() = 0;
    virtual void EnableSending() = 0;
    // An answer of the contact-list server to a chat line; true when this
    // chat claims it.
    virtual bool HandleResponse(std::uint32_t requestNumber, std::uint32_t resultCode,
                                std::uint32_t errorIndex) = 0;
};

}  // namespace klgui

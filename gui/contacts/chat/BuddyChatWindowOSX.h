#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "gui/contacts/chat/IBuddyChatWindow.h"
#include "settings/records/MessageBoxHandler.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klguibackend
{
namespace ChatLogic
{
class ChatManager;
class ISendLegacyChatCommandsGui;
}  // namespace ChatLogic
}  // namespace klguibackend

namespace klgui
{

class BuddyChatView;

// What one chat's logic uses outside itself: the application's or a test's.
struct BuddyChatWindowServices
{
    // The chat's sending of legacy chat commands; without it nothing is sent
    // (each attempt logged).
    std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui> sending;
    // The chats' book; the process's when empty.
    std::shared_ptr<klguibackend::ChatLogic::ChatManager> manager;
    // Where the results of sends run: the main thread's dispatcher.
    std::weak_ptr<klclientbase::IDispatcher> dispatcher;
    // The current UTC time, with microseconds; the clock's when empty.
    std::function<boost::posix_time::ptime()> now;
};

// The logic of one chat with contacts: it prints received lines, its own
// lines and leave notices into the chat view of the window it is attached
// to, and sends what is typed there. An own line is printed only once the
// service confirmed it; a line that did not go out prints one failure line
// instead. A header ("<name> (<time>): ") opens the line of a speaker other
// than the last one.
//
// Threads: main thread, except Refresh (any). Printing takes the print lock
// and waits for the main thread. Send results arrive on the dispatcher and
// only while the window lives. Always held by a shared pointer, whose weak
// form SetSelf gives.
class BuddyChatWindowOSX : public IBuddyChatWindow
{
public:
    using ChatRecipient = IBuddyChatWindow::ChatRecipient;

    BuddyChatWindowOSX(std::uint32_t chatId, BuddyChatWindowServices services);
    ~BuddyChatWindowOSX() override;
    BuddyChatWindowOSX(const BuddyChatWindowOSX&) = delete;
    BuddyChatWindowOSX& operator=(const BuddyChatWindowOSX&) = delete;

    void AttachToWindow(std::int64_t windowHandle) override;
    void SetSelf(const std::weak_ptr<IBuddyChatWindow>& self) override;
    void SetChatID(std::uint32_t chatId) override;
    std::uint32_t GetChatID() const override;
    void SetNewChatPending(bool pending) override;
    bool IsNewChatPending() const override;
    std::vector<ChatRecipient> GetRecipients() const override;
    bool IsSingleComputerChat() const override;
    bool IsOwnSideWithoutAccount() const override;
    void SendChatMessage(const std::wstring& text) override;
    void SetRecipients(const std::vector<ChatRecipient>& recipients) override;
    void AddRecipient(const ChatRecipient& recipient) override;
    void Show(bool activate) override;
    void EndChat() override;
    void Refresh() override;
    void ChatMessage(const ChatRecipient& sender, const std::wstring& sentTime,
                     const std::wstring& text, bool longDate) override;
    void RecipientLeft(const ChatRecipient& recipient) override;
    void DisableSending() override;
    void EnableSending() override;
    bool HandleResponse(std::uint32_t requestNumber, std::uint32_t resultCode,
                        std::uint32_t errorIndex) override;

    // The chat view this chat prints into; empty when it has none.
    std::shared_ptr<BuddyChatView> GetView() const { return m_viewController; }

    // The header of a speaker's line: the localised template with the name
    // (the account ID when nameless) and the time, with the date when
    // `longDate`.
    static std::wstring MessageHeader(const ChatRecipient& sender,
                                      const boost::posix_time::ptime& utcTime, bool longDate);
    // A sent time as the partner writes it, "YYYYMMDD" and optionally "T"
    // with "HHMMSS" and a fraction; not-a-date-time when unreadable.
    static boost::posix_time::ptime ReadSentTime(const std::wstring& sentTime);

private:
    std::shared_ptr<klguibackend::ChatLogic::ChatManager> Manager() const;
    void PrintMessage(const ChatRecipient& sender, const boost::posix_time::ptime& utcTime,
                      const std::wstring& text, bool longDate);
    // A line without header, waiting for the main thread.
    void PrintLine(const std::wstring& text);
    void SendFinished(int result, const std::wstring& text, const boost::posix_time::ptime& sent);
    void SetSendEnabled(bool enabled);

    std::weak_ptr<IBuddyChatWindow> m_self;
    std::uint32_t m_chatId;
    bool m_newChatPending = true;
    std::shared_ptr<BuddyChatView> m_viewController;
    std::optional<ChatRecipient> m_lastSender;
    std::vector<ChatRecipient> m_recipients;
    const BuddyChatWindowServices m_services;
    std::recursive_mutex m_printMutex;
    klshared::CKLMessageBoxHandler m_messageBoxes;
};

}  // namespace klgui

#include "gui/contacts/chat/BuddyChatWindowOSX.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/dates/DateTime.h"
#include "gui/contacts/chat/CallbackWrapper.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/ChatSettings.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "gui/contacts/windows/BuddyChatView.h"

namespace klgui
{
namespace
{

using klguibackend::ChatLogic::ChatManager;
using klguibackend::ChatLogic::ChatManagerTypes::LessByName;

constexpr const wchar_t* kSendContext = L"CBuddyChatWindow::SendChatMessage";
// The header's time: hours and minutes, with the date for a long header.
constexpr const wchar_t* kLongHeaderPattern = L"yyyy-MM-dd HH:mm";
constexpr const wchar_t* kShortHeaderPattern = L"HH:mm";

// Inline on the main thread (and where there is no main-thread call, as in
// tests), else the caller waits until the main thread ran it.
void OnMainThreadAndWait(const std::function<void()>& work)
{
    if (const auto call = GetMainThreadCall())
    {
        call->Call(work);
        return;
    }
    work();
}

// The name a line or notice shows for a person: the display name, else the
// account ID.
std::wstring ShownName(const IBuddyChatWindow::ChatRecipient& person)
{
    return person.name.empty() ? std::to_wstring(person.accountId) : person.name;
}

}  // namespace

BuddyChatWindowOSX::BuddyChatWindowOSX(std::uint32_t chatId, BuddyChatWindowServices services)
    : m_chatId(chatId), m_services(std::move(services))
{
}

BuddyChatWindowOSX::~BuddyChatWindowOSX()
{
    if (m_chatId != 0)
    {
        Manager()->RemoveChat(m_chatId);
    }
}

std::shared_ptr<ChatManager> BuddyChatWindowOSX::Manager() const
{
    return m_services.manager ? m_services.manager : ChatManager::GetInstance();
}

void BuddyChatWindowOSX::AttachToWindow(std::int64_t windowHandle)
{
    m_viewController = FindBuddyChatView(windowHandle);
    if (!m_viewController)
    {
        klhelper::Log(klhelper::LogFormat(L"BuddyChatWindowOSX::AttachToWindow: window %1% has "
                                          L"no chat view, chat %2% is not shown") %
                          windowHandle % m_chatId,
                      klhelper::LogLevelWarning);
        return;
    }
    const std::weak_ptr<IBuddyChatWindow> weakSelf = m_self;
    m_viewController->SetSendMessageBlock(
        [weakSelf](const std::wstring& text)
        {
            if (const auto self = weakSelf.lock())
            {
                self->SendChatMessage(text);
                return;
            }
            klhelper::Log(
                L"BuddyChatWindowOSX: the chat of this view has ended, the line is not "
                L"sent",
                klhelper::LogLevelWarning);
        });
}

void BuddyChatWindowOSX::SetSelf(const std::weak_ptr<IBuddyChatWindow>& self)
{
    m_self = self;
}

void BuddyChatWindowOSX::SetChatID(std::uint32_t chatId)
{
    m_chatId = chatId;
}

std::uint32_t BuddyChatWindowOSX::GetChatID() const
{
    return m_chatId;
}

void BuddyChatWindowOSX::SetNewChatPending(bool pending)
{
    m_newChatPending = pending;
}

bool BuddyChatWindowOSX::IsNewChatPending() const
{
    return m_newChatPending;
}

std::vector<BuddyChatWindowOSX::ChatRecipient> BuddyChatWindowOSX::GetRecipients() const
{
    return m_recipients;
}

bool BuddyChatWindowOSX::IsSingleComputerChat() const
{
    return m_recipients.size() == 1 && m_recipients.front().quorlixId != 0 &&
           m_recipients.front().accountId == 0;
}

bool BuddyChatWindowOSX::IsOwnSideWithoutAccount() const
{
    const ChatRecipient own = Manager()->GetOwnRecipient(m_chatId);
    return own.quorlixId != 0 && own.accountId == 0;
}

void BuddyChatWindowOSX::SendChatMessage(const std::wstring& text)
{
    const boost::posix_time::ptime sent =
        m_services.now ? m_services.now() : boost::posix_time::microsec_clock::universal_time();
    const std::wstring prefix = std::wstring(kSendContext) + L"[sendLegacyChatCommandCb]";
    klhelper::Log(klhelper::LogFormat(L"%1%: Calling SendChatMessage") % kSendContext,
                  klhelper::LogLevelVerbose);
    const std::shared_ptr<IBuddyChatWindow> self = m_self.lock();
    const std::shared_ptr<klclientbase::IDispatcher> dispatcher = m_services.dispatcher.lock();
    if (!self || !dispatcher || !m_services.sending)
    {
        klhelper::Log(L"CallbackWrapper::Factory - Invalid Parameters", klhelper::LogLevelError);
        PrintLine(
            (klhelper::LogFormat(TranslateStringID(L"IDS_CHAT_MESSAGE_NOT_SENT")) % text).Str());
        return;
    }
    const std::weak_ptr<IBuddyChatWindow> weakSelf = self;
    const auto wrapper = klguibackend::StandardCallbackWrapper::Create(
        [weakSelf, prefix, text, sent](klguibackend::StandardResultCode result)
        {
            const auto window = std::static_pointer_cast<BuddyChatWindowOSX>(weakSelf.lock());
            if (result == klguibackend::StandardResultSuccess && !window)
            {
                klhelper::Log(
                    klhelper::LogFormat(L"%1%: SendChatMessage failed, BuddyChatWindow is null") %
                        prefix,
                    klhelper::LogLevelError);
                return;
            }
            if (result != klguibackend::StandardResultSuccess)
            {
                klhelper::Log(klhelper::LogFormat(L"%1%: SendChatMessage failed with %2%") %
                                  prefix % static_cast<int>(result),
                              klhelper::LogLevelError);
            }
            if (window)
            {
                window->SendFinished(result, text, sent);
                if (result == klguibackend::StandardResultSuccess)
                {
                    klhelper::Log(klhelper::LogFormat(L"%1%: Calling PrintMessage") % prefix,
                                  klhelper::LogLevelVerbose);
                }
            }
        },
        dispatcher, self);
    if (m_newChatPending)
    {
        if (m_recipients.empty())
        {
            // Nobody to start the chat with: nothing leaves, and the person
            // hears it once.
            klhelper::Log(klhelper::LogFormat(L"%1%: chat %2% has no recipients, nothing is sent") %
                              kSendContext % m_chatId,
                          klhelper::LogLevelWarning);
            wrapper->Call(klguibackend::StandardResultFailure);
            return;
        }
        m_services.sending->StartChat(wrapper, m_recipients.front(), text, m_chatId);
        m_newChatPending = false;
        return;
    }
    m_services.sending->SendChatMessage(wrapper, m_chatId, text, sent);
}

void BuddyChatWindowOSX::SendFinished(int result, const std::wstring& text,
                                      const boost::posix_time::ptime& sent)
{
    if (result == klguibackend::StandardResultSuccess)
    {
        PrintMessage(Manager()->GetOwnRecipient(m_chatId), sent, text, false);
        return;
    }
    // The line did not leave: one line says so, in place of the line.
    PrintLine((klhelper::LogFormat(TranslateStringID(L"IDS_CHAT_MESSAGE_NOT_SENT")) % text).Str());
}

void BuddyChatWindowOSX::SetRecipients(const std::vector<ChatRecipient>& recipients)
{
    if (&recipients != &m_recipients)
    {
        m_recipients = recipients;
    }
    std::stable_sort(m_recipients.begin(), m_recipients.end(), LessByName);
}

void BuddyChatWindowOSX::AddRecipient(const ChatRecipient& recipient)
{
    if (std::find(m_recipients.begin(), m_recipients.end(), recipient) != m_recipients.end())
    {
        return;
    }
    m_recipients.push_back(recipient);
    std::stable_sort(m_recipients.begin(), m_recipients.end(), LessByName);
}

void BuddyChatWindowOSX::Show(bool /*activate*/)
{
    // The chat view belongs to its window, which shows itself.
}

void BuddyChatWindowOSX::EndChat()
{
    m_messageBoxes.CloseAllMessageBoxes();
    m_newChatPending = true;
}

void BuddyChatWindowOSX::Refresh()
{
    // Names are refreshed by the processor before each line.
}

boost::posix_time::ptime BuddyChatWindowOSX::ReadSentTime(const std::wstring& sentTime)
{
    // Only digits, "T" and the fraction's point are read: anything outside
    // ASCII refuses the text before it is narrowed.
    if (std::any_of(sentTime.begin(), sentTime.end(), [](wchar_t c) { return c < 0 || c > 127; }))
    {
        return boost::posix_time::not_a_date_time;
    }
    const std::string text(sentTime.begin(), sentTime.end());
    try
    {
        const std::size_t separator = text.find('T');
        const std::string datePart = text.substr(0, separator);
        if (datePart.size() != 8 || !std::all_of(datePart.begin(), datePart.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; }))
        {
            return boost::posix_time::not_a_date_time;
        }
        const boost::gregorian::date date = boost::gregorian::from_undelimited_string(datePart);
        if (separator == std::string::npos)
        {
            return boost::posix_time::ptime(date);
        }
        const std::string timePart = text.substr(separator + 1);
        const std::size_t fraction = timePart.find_first_of(".,");
        const std::string clock = timePart.substr(0, fraction);
        if (clock.size() != 6 ||
            !std::all_of(clock.begin(), clock.end(), [](char c) { return c >= '0' && c <= '9'; }))
        {
            return boost::posix_time::not_a_date_time;
        }
        const int hours = std::stoi(clock.substr(0, 2));
        const int minutes = std::stoi(clock.substr(2, 2));
        const int seconds = std::stoi(clock.substr(4, 2));
        if (hours > 23 || minutes > 59 || seconds > 59)
        {
            return boost::posix_time::not_a_date_time;
        }
        boost::posix_time::time_duration of(hours, minutes, seconds);
        if (fraction != std::string::npos)
        {
            const std::string digits = timePart.substr(fraction + 1);
            if (digits.empty() || digits.size() > 9 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
            {
                return boost::posix_time::not_a_date_time;
            }
            // Microseconds: the first six digits, padded.
            const std::string micro = (digits + "000000").substr(0, 6);
            of += boost::posix_time::microseconds(std::stol(micro));
        }
        return boost::posix_time::ptime(date, of);
    }
    catch (const std::exception&)
    {
        return boost::posix_time::not_a_date_time;
    }
}

std::wstring BuddyChatWindowOSX::MessageHeader(const ChatRecipient& sender,
                                               const boost::posix_time::ptime& utcTime,
                                               bool longDate)
{
    const std::wstring time = klhelper::FormatPTime(
        utcTime, std::wstring(longDate ? kLongHeaderPattern : kShortHeaderPattern), true,
        klhelper::DateStyleNone, klhelper::DateStyleNone);
    return (klhelper::LogFormat(TranslateStringID(L"IDS_BUDDY_CHAT_MESSAGE_HEADER_TEMPLATE")) %
            ShownName(sender) % time)
        .Str();
}

void BuddyChatWindowOSX::ChatMessage(const ChatRecipient& sender, const std::wstring& sentTime,
                                     const std::wstring& text, bool longDate)
{
    // This machine's own line, come back. A sender known by account alone
    // (no machine ID) is never this machine, also before it has its ID.
    if (sender.quorlixId != 0 &&
        sender.quorlixId ==
            static_cast<std::uint32_t>(klguibackend::ChatLogic::ReadChatInt(L"ClientIdOfSession")))
    {
        return;
    }
    boost::posix_time::ptime time = ReadSentTime(sentTime);
    if (time.is_special())
    {
        time = boost::posix_time::second_clock::universal_time();
        klhelper::Log(klhelper::LogFormat(L"BuddyChatWindowOSX::ChatMessage. Sent UTC time "
                                          L"invalid: %1%. Using local time") %
                          sentTime,
                      klhelper::LogLevelError);
    }
    PrintMessage(sender, time, text, longDate);
    // A line with the long date is one the service kept while this side was
    // away: the chat is no longer open at the sender, so the next own line
    // starts it again.
    m_newChatPending = longDate;
    Show(false);
}

void BuddyChatWindowOSX::PrintMessage(const ChatRecipient& sender,
                                      const boost::posix_time::ptime& utcTime,
                                      const std::wstring& text, bool longDate)
{
    std::optional<std::wstring> header;
    if (!m_lastSender || *m_lastSender != sender)
    {
        header = MessageHeader(sender, utcTime, longDate);
    }
    {
        const std::lock_guard<std::recursive_mutex> lock(m_printMutex);
        if (const std::shared_ptr<BuddyChatView> view = m_viewController)
        {
            OnMainThreadAndWait([&] { view->PrintMessage(text, header); });
        }
    }
    m_lastSender = sender;
}

void BuddyChatWindowOSX::PrintLine(const std::wstring& text)
{
    const std::lock_guard<std::recursive_mutex> lock(m_printMutex);
    if (const std::shared_ptr<BuddyChatView> view = m_viewController)
    {
        OnMainThreadAndWait([&] { view->PrintMessage(text, std::nullopt); });
    }
}

void BuddyChatWindowOSX::RecipientLeft(const ChatRecipient& recipient)
{
    if (m_recipients.size() == 1)
    {
        // The only partner left: the next own line starts the chat anew.
        m_newChatPending = true;
        return;
    }
    const auto found = std::find(m_recipients.begin(), m_recipients.end(), recipient);
    if (found != m_recipients.end())
    {
        m_recipients.erase(found);
    }
    PrintLine(
        (klhelper::LogFormat(TranslateStringID(L"IDS_BUDDY_CHAT_LEAVETEXT")) % ShownName(recipient))
            .Str());
}

void BuddyChatWindowOSX::SetSendEnabled(bool enabled)
{
    if (const std::shared_ptr<BuddyChatView> view = m_viewController)
    {
        OnMainThreadAndWait([&] { view->SetSendEnabled(enabled); });
    }
}

void BuddyChatWindowOSX::DisableSending()
{
    SetSendEnabled(false);
}

void BuddyChatWindowOSX::EnableSending()
{
    SetSendEnabled(true);
}

bool BuddyChatWindowOSX::HandleResponse(std::uint32_t /*requestNumber*/,
                                        std::uint32_t /*resultCode*/, std::uint32_t /*errorIndex*/)
{
    return false;
}

}  // namespace klgui

#include "gui/widgets/chat/CKLWidgetChatMac.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "session/participants/ParticipantOrder.h"

namespace klgui
{
namespace chat_widget_mac
{

using klhelper::ParticipantIdentifier;
using klshared::ChatRecipients;

// Message-box button types: "IDS_BUTTON_ACTIVATE" and "IDS_CANCEL".
constexpr int kButtonActivate = 33;
constexpr int kButtonCancel = 2;

// "HH:mm" of the time in the system's time zone.
std::wstring ClockText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    wchar_t text[8] = {};
    std::wcsftime(text, sizeof(text) / sizeof(text[0]), L"%H:%M", &local);
    return text;
}

bool IsMeeting(const CServerClientBaseGUI& session)
{
    const auto parameters = session.GetConnectParam();
    return parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection;
}

}  // namespace chat_widget_mac

using namespace chat_widget_mac;

CKLWidgetChatMac::CKLWidgetChatMac(std::weak_ptr<IControl> control, bool collapsed)
    : MacWidget(kWidgetTypeChat, std::move(control), kResizeMode, collapsed),
      m_clock([] { return std::chrono::system_clock::now(); })
{
}

void CKLWidgetChatMac::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

std::shared_ptr<CKLWidgetChatMac> CKLWidgetChatMac::SharedSelf() const
{
    // The factory's self reference is this object.
    return std::static_pointer_cast<CKLWidgetChatMac>(GetSelfWeak().lock());
}

std::shared_ptr<KLWidgetChatViewController> CKLWidgetChatMac::ChatViewController() const
{
    return std::dynamic_pointer_cast<KLWidgetChatViewController>(GetViewController());
}

std::string CKLWidgetChatMac::ColourName(int colour)
{
    if (colour == kReceivedColour)
    {
        return "KLColorChatReceivedHeaderColor";
    }
    if (colour == kOwnColour)
    {
        return "KLColorChatSentHeaderColor";
    }
    return "KLColorChatHeaderColor";
}

void CKLWidgetChatMac::PrintMessage(const std::wstring& text, const std::wstring& header,
                                    int colour)
{
    if (HasViewController())
    {
        if (const auto self = SharedSelf())
        {
            CWidgetManager::GetInstance()->ShowWidget(self, kPrintShowFlags);
        }
        if (GetSessionKind() == kSessionKindIncoming)
        {
            ShowControl();
        }
    }
    // Whether the header line shows depends on the line before: decided on
    // the main thread, where the lines are printed in order.
    PostToMain<CKLWidgetChatMac>([text, header, colour](CKLWidgetChatMac& self)
                                 { self.PrintOnMainThread(text, header, colour); });
}

void CKLWidgetChatMac::PrintOnMainThread(const std::wstring& text, const std::wstring& header,
                                         int colour)
{
    const auto now = m_clock();
    const bool headerShown =
        !m_lastMessageTime || now - *m_lastMessageTime > kHeaderInterval || header != m_lastHeader;
    std::wstring headerLine;
    if (headerShown)
    {
        headerLine =
            (klhelper::LogFormat(TranslateStringID(L"IDS_BUDDY_CHAT_MESSAGE_HEADER_TEMPLATE")) %
             header % ClockText(now))
                .Str();
    }
    // Also an empty line restarts the interval.
    m_lastMessageTime = now;
    if (text.empty())
    {
        return;
    }
    if (const auto controller = ChatViewController())
    {
        controller->PrintMessage(klhelper::WStringToUtf8(text), klhelper::WStringToUtf8(headerLine),
                                 ColourName(colour));
    }
    m_lastHeader = header;
}

ChatRecipients CKLWidgetChatMac::GetSelectedRecipients() const
{
    const auto controller = ChatViewController();
    if (!controller || m_entries.empty())
    {
        return ChatRecipients(ChatRecipients::kNone);
    }
    const int index = controller->GetSelectedParticipantIndex();
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
    {
        return ChatRecipients(ChatRecipients::kNone);
    }
    return m_entries[static_cast<std::size_t>(index)];
}

bool CKLWidgetChatMac::SendChatMessage(const std::wstring& text)
{
    const ChatRecipients recipients = GetSelectedRecipients();
    if (recipients.Count() == 0 || text.empty())
    {
        return false;
    }
    std::wstring senderName;
    if (const auto session = GetSession())
    {
        senderName = session->GetParticipantName(GetMyParticipantIdentifier(), kSenderNameFlags);
    }
    const std::wstring header = FormatMessageHeader(senderName, recipients);
    if (IKLWidgetChat::SendChatMessage(recipients, text))
    {
        PrintMessage(text, header, kOwnColour);
        return true;
    }
    if (const auto controller = ChatViewController())
    {
        controller->PrintNote(klhelper::WStringToUtf8(
            (klhelper::LogFormat(TranslateStringID(L"IDS_CHAT_MESSAGE_NOT_SENT")) % text).Str()));
    }
    return false;
}

bool CKLWidgetChatMac::IsChatAllowed() const
{
    const auto session = GetSession();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return false;
    }
    if (!IsMeeting(*session))
    {
        return true;
    }
    return manager->HasRights(manager->GetMyParticipantIdentifier(), kChatRightSubject,
                              kChatRightBits);
}

void CKLWidgetChatMac::UpdateParticipantList()
{
    PostToMain<CKLWidgetChatMac>([](CKLWidgetChatMac& self) { self.RebuildEntries(); });
}

void CKLWidgetChatMac::RebuildEntries()
{
    const std::shared_ptr<MainThreadCall> main = GetMainThreadCall();
    if (main && !main->IsMainThread())
    {
        return;
    }
    const auto controller = ChatViewController();
    const ChatRecipients previous = GetSelectedRecipients();
    m_entries.clear();
    std::vector<klhelper::CParticipant> partners = GetChatPartners();
    std::stable_sort(partners.begin(), partners.end(), klshared::CompareParticipantsByRoleAndName);

    ChatRecipients all(ChatRecipients::kAllParticipants);
    ChatRecipients organizers(ChatRecipients::kAllOrganizers);
    for (const auto& partner : partners)
    {
        all.Add(partner.GetParticipantIdentifier());
        if (partner.IsOrganizer())
        {
            organizers.Add(partner.GetParticipantIdentifier());
        }
    }
    std::vector<std::string> titles;
    int selection = 0;
    const auto add = [&](const wchar_t* titleId, const ChatRecipients& recipients, bool chosen)
    {
        if (chosen)
        {
            selection = static_cast<int>(m_entries.size());
        }
        titles.push_back(klhelper::WStringToUtf8(TranslateStringID(titleId)));
        m_entries.push_back(recipients);
    };
    if (partners.size() == 1)
    {
        if (IsRestrictedToOrganizers())
        {
            add(L"IDS_CHATMSG_ALL_ORGANIZERS", organizers, false);
        }
        else
        {
            add(L"IDS_CHATMSG_ALL_PARTICIPANTS", all, false);
        }
    }
    else
    {
        if (all.Count() > 1 && organizers.Count() < all.Count())
        {
            add(L"IDS_CHATMSG_ALL_PARTICIPANTS", all,
                previous.GetKind() == ChatRecipients::kAllParticipants);
        }
        if (organizers.Count() > 1 && HasMeetingSession())
        {
            add(L"IDS_CHATMSG_ALL_ORGANIZERS", organizers,
                previous.GetKind() == ChatRecipients::kAllOrganizers);
        }
        for (const auto& partner : partners)
        {
            const ParticipantIdentifier id = partner.GetParticipantIdentifier();
            if (previous.GetKind() == ChatRecipients::kOneParticipant && previous.Contains(id))
            {
                selection = static_cast<int>(m_entries.size());
            }
            ChatRecipients one(ChatRecipients::kOneParticipant);
            one.Add(id);
            titles.push_back(
                klhelper::WStringToUtf8(GetParticipantDisplayName(id, kAddresseeNameFlags)));
            m_entries.push_back(one);
        }
    }
    if (controller)
    {
        controller->SetParticipantList(std::move(titles));
        controller->SetSelectedParticipantIndex(selection);
        controller->SetChatAllowed(IsChatAllowed());
    }
}

void CKLWidgetChatMac::SelectChatPartner(const ParticipantIdentifier& participant)
{
    PostToMain<CKLWidgetChatMac>(
        [participant](CKLWidgetChatMac& self)
        {
            const auto controller = self.ChatViewController();
            for (std::size_t index = 0; controller && index < self.m_entries.size(); ++index)
            {
                const ChatRecipients& entry = self.m_entries[index];
                if (entry.GetKind() == ChatRecipients::kOneParticipant &&
                    entry.Contains(participant))
                {
                    controller->SetSelectedParticipantIndex(static_cast<int>(index));
                    return;
                }
            }
        });
}

void CKLWidgetChatMac::SetFocus()
{
    PostToMain<CKLWidgetChatMac>(
        [](CKLWidgetChatMac& self)
        {
            if (const auto controller = self.ChatViewController())
            {
                controller->FocusTextField();
            }
        });
}

std::vector<WidgetMenuEntry> CKLWidgetChatMac::GetMenuItems() const
{
    std::vector<WidgetMenuEntry> entries = IKLWidgetViewMac::GetMenuItems();
    const auto session = GetSession();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (manager && IsMeeting(*session) &&
        manager->IsParticipantOrganizer(manager->GetMyParticipantIdentifier()))
    {
        WidgetMenuEntry entry;
        entry.identifier = kMenuChatWithEveryone;
        entry.titleId = L"IDS_CHAT_ALLOW_MULTICHAT";
        entry.enabled = true;
        entry.selected = manager->GetMeetingSetting(kSettingSeeEveryone) &&
                         manager->GetMeetingSetting(kSettingChatWithEveryone);
        entries.push_back(entry);
    }
    return entries;
}

void CKLWidgetChatMac::OnWidgetMenuItem(std::uint32_t identifier)
{
    if (identifier == kMenuChatWithEveryone)
    {
        ToggleChatWithEveryone();
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CKLWidgetChatWin::OnWidgetPopupCommand(): Unknown menuId %1%") %
            identifier,
        klhelper::LogLevelWarning);
}

void CKLWidgetChatMac::ToggleChatWithEveryone()
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    const bool chatWithEveryone = manager->GetMeetingSetting(kSettingChatWithEveryone);
    if (chatWithEveryone || manager->GetMeetingSetting(kSettingSeeEveryone))
    {
        manager->SetMeetingSetting(kSettingChatWithEveryone, !chatWithEveryone);
        return;
    }
    // Chatting with everyone needs everyone to be seen: ask first.
    auto question = CMessageBoxImpl::FromIds(
        L"IDS_DLG_MULTICHAT_SEE_ALL_TITLE", L"IDS_DLG_MULTICHAT_SEE_ALL_CONTENT", kButtonActivate,
        kButtonCancel, 0, 0, 0, klshared::IMessageBox::kNoAnswer);
    // Kept until the next question: the box must outlive its answer.
    m_question = question;
    const std::weak_ptr<klshared::CParticipantManager> weakManager = manager;
    question->ShowModalAsync(
        [weakManager](klshared::IMessageBox::MessageBoxButton button, bool)
        {
            const auto live = weakManager.lock();
            if (live && button == 0)
            {
                live->SetMeetingSetting(kSettingSeeEveryone, true);
                live->SetMeetingSetting(kSettingChatWithEveryone, true);
            }
        });
}

}  // namespace klgui

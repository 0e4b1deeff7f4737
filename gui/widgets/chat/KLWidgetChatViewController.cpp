#include "gui/widgets/chat/KLWidgetChatViewController.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/chat/KLWidgetChatMediator.h"
#include "gui/widgets/shared/ChatTranscriptView.h"
#include "gui/widgets/shared/ChatViewController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// The addressee pop-up: besides a choice of the pop-up, the line "press
// <chat> To <name>" chooses the addressee of that title, as a click on the
// entry of the menu would.
class AddresseePopUpView : public klplatform::PopUpView
{
public:
    using PopUpView::PopUpView;

    bool PressShown(const std::string& text, klplatform::PressBy by) override
    {
        const std::string prefix = GetName() + " ";
        return by == klplatform::PressBy::Label && text.compare(0, prefix.size(), prefix) == 0 &&
               ChooseTitled(text.substr(prefix.size()));
    }
    std::vector<std::string> PressableTexts() const override
    {
        if (!TakesPresses())
        {
            return {};
        }
        std::vector<std::string> texts;
        for (const auto& item : GetItems())
        {
            texts.push_back(GetName() + " " + item);
        }
        return texts;
    }
};

namespace chat_widget_box
{

constexpr const char* kNoteColour = "KLColorStausFailedColor";

std::wstring Folded(const std::string& text)
{
    std::wstring wide = klhelper::Utf8ToWString(text);
    std::transform(wide.begin(), wide.end(), wide.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return wide;
}

}  // namespace chat_widget_box

using namespace chat_widget_box;

KLWidgetChatViewController::KLWidgetChatViewController(std::weak_ptr<KLWidgetMediator> mediator,
                                                       bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize),
      m_transcript(std::make_shared<ChatTranscriptView>()),
      m_addressees(std::make_shared<AddresseePopUpView>(kAddresseeName)),
      m_soleAddressee(std::make_shared<klplatform::TextView>(kAddresseeName)),
      m_messageField(std::make_shared<klplatform::EditableFieldView>(kMessageField)),
      m_sendButton(std::make_shared<klplatform::ButtonView>(kSendButton))
{
    m_messageField->SetPlaceholder(
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_CHAT_WIDGET_PLACEHOLDER")));
    RefreshAddressees();
}

KLWidgetChatViewController::~KLWidgetChatViewController()
{
    m_sendButton->SetAction(nullptr);
    m_addressees->SetChoiceHandler(nullptr);
}

void KLWidgetChatViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    // The views hold the controller weakly: the box's window may outlive it.
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    m_sendButton->SetAction(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                static_cast<KLWidgetChatViewController&>(*self).Send();
            }
        });
    m_addressees->SetChoiceHandler(
        [weakSelf](int index)
        {
            if (const auto self = weakSelf.lock())
            {
                static_cast<KLWidgetChatViewController&>(*self).m_selectedParticipantIndex = index;
            }
        });
    auto content = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    content->AddArranged(m_transcript, klplatform::ViewAlignment::Fill);
    auto addressee = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    addressee->AddArranged(m_addressees, klplatform::ViewAlignment::Fill);
    addressee->AddArranged(m_soleAddressee);
    content->AddArranged(addressee, klplatform::ViewAlignment::Fill);
    auto input = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    input->AddArranged(m_messageField, klplatform::ViewAlignment::Fill);
    input->AddArranged(m_sendButton);
    content->AddArranged(input, klplatform::ViewAlignment::Fill);
    window.GetContentView()->AddSubview(content);
    window.SetInitialFirstResponder(m_messageField);
}

void KLWidgetChatViewController::SetParticipantList(std::vector<std::string> titles)
{
    m_participantList = std::move(titles);
    // As the list's observer does: the first entry is chosen.
    m_selectedParticipantIndex = 0;
    RefreshAddressees();
}

std::vector<std::string> KLWidgetChatViewController::GetParticipantList() const
{
    return m_participantList;
}

void KLWidgetChatViewController::SetSelectedParticipantIndex(int index)
{
    m_selectedParticipantIndex = index;
    RefreshAddressees();
}

int KLWidgetChatViewController::GetSelectedParticipantIndex() const
{
    return m_selectedParticipantIndex;
}

bool KLWidgetChatViewController::IsParticipantListHidden() const
{
    return m_participantList.size() < 2;
}

bool KLWidgetChatViewController::IsSendButtonHidden() const
{
    return m_participantList.empty();
}

void KLWidgetChatViewController::SetChatAllowed(bool allowed)
{
    m_chatAllowed = allowed;
    RefreshAddressees();
}

bool KLWidgetChatViewController::IsChatAllowed() const
{
    return m_chatAllowed;
}

std::string KLWidgetChatViewController::GetMessage() const
{
    return m_messageField->GetText();
}

void KLWidgetChatViewController::SetMessage(const std::string& message)
{
    m_messageField->SetText(message);
}

void KLWidgetChatViewController::RefreshAddressees()
{
    m_addressees->SetItems(m_participantList);
    m_addressees->SetSelected(m_selectedParticipantIndex >= 0 &&
                                      m_selectedParticipantIndex <
                                          static_cast<int>(m_participantList.size())
                                  ? m_selectedParticipantIndex
                                  : -1);
    m_addressees->SetHidden(IsParticipantListHidden());
    m_soleAddressee->SetText(m_participantList.size() == 1 ? m_participantList.front() : "");
    m_soleAddressee->SetHidden(m_participantList.size() != 1);
    m_sendButton->SetHidden(IsSendButtonHidden());
    m_messageField->SetEnabled(m_chatAllowed);
    m_sendButton->SetEnabled(m_chatAllowed);
    m_addressees->SetEnabled(m_chatAllowed);
}

void KLWidgetChatViewController::Send()
{
    const std::string message = GetMessage();
    if (const auto mediator = std::dynamic_pointer_cast<KLWidgetChatMediator>(GetWidgetMediator()))
    {
        mediator->SendChatMessage(klhelper::Utf8ToWString(message));
    }
    ClearSendText();
}

void KLWidgetChatViewController::ClearSendText()
{
    m_messageField->SetText("");
}

void KLWidgetChatViewController::FocusTextField()
{
    const auto window = m_messageField->GetWindow();
    if (window && window->IsVisible() && m_messageField->IsShownInTree())
    {
        window->MakeFirstResponder(m_messageField);
    }
}

int KLWidgetChatViewController::CountOfParticipants() const
{
    return static_cast<int>(m_participantList.size());
}

std::string KLWidgetChatViewController::SelectedName() const
{
    if (m_selectedParticipantIndex < 0 ||
        m_selectedParticipantIndex >= static_cast<int>(m_participantList.size()))
    {
        return "";
    }
    return m_participantList[static_cast<std::size_t>(m_selectedParticipantIndex)];
}

bool KLWidgetChatViewController::SelectParticipant(const std::string& name, bool ignoringCase)
{
    for (std::size_t index = 0; index < m_participantList.size(); ++index)
    {
        const std::string& title = m_participantList[index];
        if (ignoringCase ? Folded(title) == Folded(name) : title == name)
        {
            SetSelectedParticipantIndex(static_cast<int>(index));
            return true;
        }
    }
    return false;
}

void KLWidgetChatViewController::AppendLine()
{
    if (!m_transcript->IsEmpty())
    {
        m_transcript->Append("\n", "", kMessageLabel);
    }
}

void KLWidgetChatViewController::PrintMessage(const std::string& text,
                                              const std::string& headerLine,
                                              const std::string& colour)
{
    AppendLine();
    if (!headerLine.empty())
    {
        m_transcript->Append(headerLine, colour, kHeaderLabel);
    }
    m_transcript->Append(text, ChatViewController::kMessageColour, kMessageLabel);
    FocusTextField();
}

void KLWidgetChatViewController::PrintNote(const std::string& text)
{
    AppendLine();
    m_transcript->Append(text, kNoteColour, kNoteLabel);
}

}  // namespace klgui

#include "gui/preferences/invitations/InviteParticipantsController.h"

#include "app/text/TranslateStringID.h"
#include "app/ui/TextOperations.h"
#include "app/utilities/ComposeMail.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

constexpr klplatform::WindowFrame kInvitationFrame = {0, 0, 480, 360};

std::wstring JoinedAddresses(const std::vector<std::wstring>& addresses)
{
    std::wstring joined;
    for (const std::wstring& address : InviteParticipantsController::ListFromAddressList(addresses))
    {
        joined += (joined.empty() ? L"" : L",") + address;
    }
    return joined;
}

}  // namespace

InviteParticipantsController::InviteParticipantsController(const std::wstring& title)
    : DialogBaseWindowController(klhelper::WStringToUtf8(title))
{
    const auto& window = GetWindow();
    window->SetFrame(kInvitationFrame);
    window->SetButtons({{klhelper::WStringToUtf8(TranslateStringID(L"IDS_MAILTO_COPY")), "", true,
                         [this] { CopyToClipboard(); }},
                        {klhelper::WStringToUtf8(TranslateStringID(L"IDS_MAILTO_SEND")), "\r", true,
                         [this] { SendEMail(); }}});
    const auto stack = AddDialogStack(*window, 6);
    const std::string subjectLabel =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_MAILTO_SUBJECT"));
    const std::string messageLabel =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_MAILTO_MESSAGE"));
    stack->AddArranged(std::make_shared<klplatform::TextView>("", subjectLabel + ":"),
                       klplatform::ViewAlignment::Fill);
    m_subjectField = std::make_shared<klplatform::EditableFieldView>("Subject");
    m_subjectField->SetLabel(subjectLabel);
    m_subjectField->SetEditHandler([this](const std::string& text)
                                   { SetSubject(klhelper::Utf8ToWString(text)); });
    stack->AddArranged(m_subjectField, klplatform::ViewAlignment::Fill);
    stack->AddArranged(std::make_shared<klplatform::TextView>("", messageLabel + ":"),
                       klplatform::ViewAlignment::Fill);
    m_messageField = std::make_shared<klplatform::EditableFieldView>("Message");
    m_messageField->SetLabel(messageLabel);
    m_messageField->SetMultiLine(true);
    m_messageField->SetEditHandler([this](const std::string& text)
                                   { SetMessage(klhelper::Utf8ToWString(text)); });
    stack->AddArranged(m_messageField, klplatform::ViewAlignment::Fill);
    window->SetInitialFirstResponder(m_messageField);
}

InviteParticipantsController::~InviteParticipantsController() = default;

void InviteParticipantsController::SetMailMessage(const CMailMessage& message)
{
    m_mailMessage = message;
    m_subject = m_mailMessage.m_subject;
    m_message = m_mailMessage.m_text;
    ShowContent();
}

void InviteParticipantsController::SetSubject(std::wstring subject)
{
    m_subject = std::move(subject);
    ShowContent();
}

void InviteParticipantsController::SetMessage(std::wstring message)
{
    m_message = std::move(message);
    ShowContent();
}

bool InviteParticipantsController::SendEMail()
{
    if (klhelper::ComposeMail(JoinedAddresses(m_mailMessage.m_toAddresses), m_subject, m_message,
                              JoinedAddresses(m_mailMessage.m_ccAddresses),
                              JoinedAddresses(m_mailMessage.m_bccAddresses)))
    {
        return true;
    }
    m_noMailProgramAlert = std::make_shared<CMessageBoxImpl>();
    m_noMailProgramAlert->SetTitle(TranslateStringID(L"IDS_NO_MAILING_PROGRAM_CAPTION"));
    m_noMailProgramAlert->SetMessage(TranslateStringID(L"IDS_NO_MAILING_PROGRAM"));
    if (IsVisible())
    {
        m_noMailProgramAlert->SetButton1(TranslateStringID(L"IDS_OK"), nullptr);
        m_noMailProgramAlert->ShowAsSheet(WindowNumber());
        return false;
    }
    // A controller that sends without being shown has no window to hang
    // the alert on, and nobody else holds it: it holds itself until the
    // alert is answered (released after the answer, not inside it).
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    SetInstance(weakSelf.lock());
    m_noMailProgramAlert->SetButton1(TranslateStringID(L"IDS_OK"), nullptr);
    m_noMailProgramAlert->ShowWithCallback(
        [weakSelf](klshared::IMessageBox::MessageBoxButton, bool)
        {
            PostToMainThread(
                [weakSelf]
                {
                    if (const auto self = weakSelf.lock())
                    {
                        self->SetInstance(nullptr);
                    }
                });
        });
    return false;
}

void InviteParticipantsController::CopyToClipboard()
{
    klui::CopyToClipboard(m_message);
}

std::vector<std::wstring> InviteParticipantsController::ListFromAddressList(
    const std::vector<std::wstring>& list)
{
    return list;
}

void InviteParticipantsController::WindowWillClose()
{
    SetInstance(nullptr);
}

void InviteParticipantsController::ShowContent()
{
    m_subjectField->SetText(klhelper::WStringToUtf8(m_subject));
    m_messageField->SetText(klhelper::WStringToUtf8(m_message));
}

}  // namespace klgui

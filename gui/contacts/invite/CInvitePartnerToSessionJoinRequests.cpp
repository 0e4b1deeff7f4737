// The requests of partners to join this machine's meeting or video chat:
// the question to the user and the answer sent back.
#include "gui/contacts/invite/CInvitePartnerToSession.h"

#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"

#include "core/identity/Guid.h"

#include "core/logging/Logging.h"

#include "core/master/MasterMessageFields.h"

#include "gui/contacts/BuddyCommands.h"

#include "gui/contacts/invite/InvitationCommands.h"
#include "gui/contacts/invite/InvitationHelpers.h"

#include "gui/contacts/send/BuddyCommandValues.h"

#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace
{

using BuddyValues::ReadUInt;
using invitationhelpers::FormatText;
using invitationhelpers::TextsOf;
using klhelper::BCommand;
using klhelper::Log;
using klhelper::LogFormat;

const std::wstring kLogContext = L"CInvitePartnerToSession::ReceivedPocketmeetParticipantRequest: ";

bool IsVideoKind(std::uint32_t kind)
{
    return kind == CInvitePartnerToSession::KindJoinRunningVideoChat ||
           kind == CInvitePartnerToSession::KindVideoChat;
}

}  // namespace

CInvitePartnerToSession::PocketmeetParticipantRequest::PocketmeetParticipantRequest(
    std::weak_ptr<CInvitePartnerToSession> owner, const BCommand& request, bool invite)
    : requestNumber(ReadUInt(request, invitation::kReqNumber)),
      kind(ReadUInt(request, invitation::kReqKind)),
      meeting(L"m" + std::to_wstring(ReadUInt(request, invitation::kReqMeetingNumber))),
      remoteControlPartnerID(ReadUInt(request, invitation::kReqRemoteControlPartner)),
      requesterID(ReadUInt(request, invitation::kReqAskingMachine)),
      text9(request.GetParamString(invitation::kReqText9).second),
      meetingPassword(request.GetParamString(invitation::kReqPassword).second),
      number10(ReadUInt(request, invitation::kReqNumber10)),
      text11(request.GetParamString(invitation::kReqText11).second),
      answerToken(klhelper::CreateGuidString(klhelper::GuidFormatBraces)),
      inviteFlag(invite),
      m_owner(std::move(owner))
{
}

void CInvitePartnerToSession::PocketmeetParticipantRequest::MessageBoxCallback(int button)
{
    Log(LogFormat(L"PocketmeetParticipantRequest::MessageBoxCallback(): Answered messagebox "
                  L"with %1% for meetingID %2%") %
            (button == 0 ? L"Yes" : L"No") % meeting.GetNumber(),
        klhelper::LogLevelInfo);
    const auto owner = m_owner.lock();
    if (!owner)
    {
        return;
    }
    if (button != 0)
    {
        owner->SendPocketmeetAnswer(requestNumber, requesterID, AnswerRejected, std::wstring());
        return;
    }
    owner->AcceptedByUser(*this);
}

void CInvitePartnerToSession::ReceivedPocketmeetParticipantRequest(const BCommand& request)
{
    const std::uint32_t requestNumber = ReadUInt(request, invitation::kReqNumber);
    const std::uint32_t kind = ReadUInt(request, invitation::kReqKind);
    if (kind == KindWithdrawal)
    {
        m_boxes->CloseMessageBox(kBoxCategory, static_cast<int>(requestNumber));
        return;
    }
    if (!request.GetParamString(invitation::kReqForeignText).second.empty())
    {
        return;
    }
    // A request addressed to another account is dropped before any check:
    // a refusal would tell its sender this machine's access rules.
    if (!IsForSignedInAccount(request))
    {
        return;
    }
    const std::uint32_t askingMachine = ReadUInt(request, invitation::kReqAskingMachine);
    const bool videoRunning = IsVideoChatRunning(true);
    const InvitationSettings settings = Settings();
    PocketmeetTextTable texts;
    bool allowed = true;
    if (ReadUInt(request, invitation::kReqRemoteControlPartner) != 0)
    {
        GetRemoteControlPocketmeetTexts(texts);
        allowed = MayJoinRemoteControl(settings);
    }
    else
    {
        texts = TextsOf(IsVideoKind(kind));
        if (settings.meetingJoinRestricted)
        {
            allowed = false;
            Log(kLogContext +
                    L"joining a meeting is not allowed because of access control "
                    L"restrictions",
                klhelper::LogLevelWarning);
        }
        if ((ReadUInt(request, invitation::kReqCapabilities) & kCompatibleCapability) == 0)
        {
            Log(kLogContext +
                    L"joining a meeting is not possible because of incompatible "
                    L"meeting versions",
                klhelper::LogLevelWarning);
            SendPocketmeetAnswer(requestNumber, askingMachine, AnswerIncompatible, std::wstring());
            return;
        }
        if (kind == KindJoinRunningVideoChat && videoRunning)
        {
            Log(kLogContext +
                    L"joining a video chat is not possible because there is already "
                    L"one running",
                klhelper::LogLevelWarning);
            SendPocketmeetAnswer(requestNumber, askingMachine, AnswerBusy, std::wstring());
            return;
        }
    }
    if (!allowed)
    {
        SendPocketmeetAnswer(requestNumber, askingMachine, AnswerNotAllowed, std::wstring());
        return;
    }
    ShowJoinRequestMsgBox(
        std::make_shared<PocketmeetParticipantRequest>(weak_from_this(), request, videoRunning),
        texts, request);
}

bool CInvitePartnerToSession::MayJoinRemoteControl(const InvitationSettings& settings) const
{
    bool allowed = settings.allowOutgoingConnections;
    if (!allowed)
    {
        Log(kLogContext +
                L"joining the remote control is not allowed because of access "
                L"control restrictions",
            klhelper::LogLevelWarning);
    }
    else if (!m_services.joinRemoteControl)
    {
        // Asking the user to join what this program cannot connect to
        // would promise a session that never starts.
        allowed = false;
        Log(kLogContext + L"joining the remote control is not possible here",
            klhelper::LogLevelWarning);
    }
    return allowed;
}

bool CInvitePartnerToSession::IsForSignedInAccount(const BCommand& request) const
{
    const std::uint32_t receiver = ReadUInt(request, invitation::kReqReceiverAccount);
    const auto account = m_services.signedInAccount ? m_services.signedInAccount()
                                                    : klbuddytypes::tAccountProperties();
    if (receiver != 0 && receiver != account.accountID)
    {
        Log(L"ShowJoinRequestMsgBox: Join request was not displayed because the receiver was not "
            L"verified.",
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

void CInvitePartnerToSession::ShowJoinRequestMsgBox(
    const std::shared_ptr<PocketmeetParticipantRequest>& request, const PocketmeetTextTable& texts,
    const BCommand& command)
{
    const InvitationSettings settings = Settings();
    const std::uint32_t timeout = ReadUInt(command, invitation::kReqBoxTimeout) != 0
                                      ? ReadUInt(command, invitation::kReqBoxTimeout)
                                      : settings.messageBoxTimeoutSeconds;
    const std::wstring asker = command.GetParamString(invitation::kReqDisplayName).second;
    const std::wstring secondText = command.GetParamString(invitation::kReqSecondText).second;
    const bool videoKind = IsVideoKind(request->kind);
    std::wstring text;
    if (request->inviteFlag)
    {
        text = FormatText(texts.inviteQuestion, {asker});
    }
    else if (command.GetParamBool(invitation::kReqCounterInvitation).second)
    {
        text = FormatText(texts.counterInviteQuestion, {asker});
    }
    else if (videoKind)
    {
        text = FormatText(texts.question, {asker});
    }
    else
    {
        text = FormatText(texts.question, {asker, secondText});
    }
    const std::wstring title =
        videoKind ? FormatText(texts.title, {}) : FormatText(texts.title, {asker});
    if (!m_services.makeMessageBox)
    {
        Log(L"ShowJoinRequestMsgBox: no message boxes, the request is declined",
            klhelper::LogLevelError);
        request->MessageBoxCallback(1);
        return;
    }
    const std::shared_ptr<klshared::IMessageBox> box =
        m_services.makeMessageBox(title, text, kJoinButtonType, kCancelButtonType);
    box->SetCategory(kBoxCategory);
    box->SetID(static_cast<int>(request->requestNumber));
    // The picture comes from the account-picture cache by the asking
    // account alone: the address in the request is the asker's to choose,
    // so it is never loaded.
    box->SetAccountID(static_cast<int>(ReadUInt(command, invitation::kReqAccount)));
    box->SetIcon(4);
    const std::wstring first = request->inviteFlag ? L"IDS_ALLOW"
                               : videoKind         ? L"IDS_ACCEPT"
                                                   : L"IDS_JOIN";
    box->SetButton1ID(first, [request] { request->MessageBoxCallback(0); });
    box->SetButton2ID(request->inviteFlag ? L"IDS_DECLINE" : L"IDS_CANCEL",
                      [request] { request->MessageBoxCallback(1); });
    if (!request->inviteFlag && videoKind)
    {
        box->SetCheckButtonTitle(TranslateStringID(L"IDS_VIDEOCHAT_SHARE_VIDEO"));
        box->SetCheckButtonState(settings.shareVideo);
    }
    // An unanswered box declines.
    box->SetTimer(static_cast<int>(timeout), 1);
    if (videoKind)
    {
        box->SetSound(kVideoChatSound);
    }
    m_boxes->AddMessageBox(box);
    box->Show();
}

void CInvitePartnerToSession::AcceptedByUser(const PocketmeetParticipantRequest& request)
{
    if (request.inviteFlag)
    {
        SendPocketmeetAnswer(request.requestNumber, request.requesterID, AnswerWillInvite,
                             request.answerToken);
        if (!m_services.inviteIntoVideoChat || !m_services.inviteIntoVideoChat(request.requesterID))
        {
            Log(L"PocketmeetParticipantRequest::MessageBoxCallback(): no video chat to invite "
                L"the partner into",
                klhelper::LogLevelWarning);
        }
        return;
    }
    SendPocketmeetAnswer(request.requestNumber, request.requesterID, AnswerAccepted,
                         request.answerToken);
    if (request.remoteControlPartnerID == 0)
    {
        return;
    }
    if (m_services.joinRemoteControl)
    {
        m_services.joinRemoteControl({request.remoteControlPartnerID, request.text9,
                                      request.number10, request.text11, request.requesterID});
    }
}

void CInvitePartnerToSession::SendPocketmeetAnswer(std::uint32_t requestNumber,
                                                   std::uint32_t askingMachineID,
                                                   std::uint32_t code, const std::wstring& text)
{
    BCommand answer(kAnswerType, BuddyCommand::kClass, nullptr);
    answer.AddParamUInt(invitation::kAnsNumber, requestNumber);
    answer.AddParamUInt(invitation::kAnsCode, code);
    answer.AddParam(invitation::kAnsText, text);
    BCommand message(klhelper::mastermessage::kType, BuddyCommand::kClass, nullptr);
    message.AddParamUInt(invitation::kMsgKind, kAnswerMessageKind);
    message.AddParamUInt(invitation::kMsgOwnID,
                         m_services.ownMachineID ? m_services.ownMachineID() : 0);
    message.AddParamUInt(invitation::kMsgAskingID, askingMachineID);
    message.AddParamUInt(invitation::kMsgZero, 0);
    message.AddParam(invitation::kMsgAnswer, answer.Serialize());
    SendToService(message);
}

}  // namespace klgui

#include "gui/contacts/invite/CInvitePartnerToSession.h"

#include <utility>
#include <vector>

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/Guid.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/contacts/invite/InvitationCommands.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/shared/JoinRequestTexts.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::Log;
using klhelper::LogFormat;
namespace dataforpartner = klhelper::ipccontrol::dataforpartner;
namespace nearbyrequest = klshared::nearbyaccess::request;

constexpr std::uint8_t kBuddyClass = 3;
constexpr std::uint8_t kControlClass = 1;

const std::wstring kLogContext = L"CInvitePartnerToSession::ReceivedPocketmeetParticipantRequest: ";

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CInvitePartnerToSession>& InstanceSlot()
{
    static std::shared_ptr<CInvitePartnerToSession> instance;
    return instance;
}

std::uint32_t UInt(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUInt(number).second;
}

void AddByte(BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

// The translated text of `id`, formatted with the replacements; a text
// that does not take them is logged and left empty.
std::wstring FormatText(const std::wstring& id, const std::vector<std::wstring>& replacements)
{
    if (id.empty())
    {
        return std::wstring();
    }
    const std::wstring pattern = TranslateStringID(id.c_str());
    try
    {
        boost::wformat format(pattern);
        // A translation may leave a name out; a missing one is an error.
        format.exceptions(boost::io::all_error_bits & ~boost::io::too_many_args_bit);
        for (const std::wstring& replacement : replacements)
        {
            format % replacement;
        }
        return format.str();
    }
    catch (const std::exception& error)
    {
        Log(LogFormat(L"CInvitePartnerToSession: formatting %1% failed: %2%") % id %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return std::wstring();
    }
}

PocketmeetTextTable TextsOf(bool videoChat)
{
    PocketmeetTextTable texts;
    if (videoChat)
    {
        GetVideoChatPocketmeetTexts(texts);
    }
    else
    {
        GetMeetingPocketmeetTexts(texts);
    }
    return texts;
}

bool IsVideoKind(std::uint32_t kind)
{
    return kind == CInvitePartnerToSession::KindJoinRunningVideoChat ||
           kind == CInvitePartnerToSession::KindVideoChat;
}

}  // namespace

std::wstring CInvitePartnerToSession::InvitedPartnerData::DisplayName() const
{
    return partnerName.empty() ? std::to_wstring(partnerID) : partnerName;
}

CInvitePartnerToSession::PocketmeetParticipantRequest::PocketmeetParticipantRequest(
    std::weak_ptr<CInvitePartnerToSession> owner, const BCommand& request, bool invite)
    : requestNumber(UInt(request, invitation::kReqNumber)),
      kind(UInt(request, invitation::kReqKind)),
      meeting(L"m" + std::to_wstring(UInt(request, invitation::kReqMeetingNumber))),
      remoteControlPartnerID(UInt(request, invitation::kReqRemoteControlPartner)),
      requesterID(UInt(request, invitation::kReqAskingMachine)),
      text9(request.GetParamString(invitation::kReqText9).second),
      meetingPassword(request.GetParamString(invitation::kReqPassword).second),
      number10(UInt(request, invitation::kReqNumber10)),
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

CInvitePartnerToSession::CInvitePartnerToSession(InvitationServices services)
    : m_services(std::move(services)), m_boxes(std::make_unique<klshared::CKLMessageBoxHandler>())
{
}

CInvitePartnerToSession::~CInvitePartnerToSession()
{
    std::map<std::uint32_t, std::shared_ptr<PocketmeetRequestMapEntry>> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending.swap(m_pending);
    }
    for (auto& entry : pending)
    {
        if (entry.second->timer)
        {
            entry.second->timer->Cancel();
        }
    }
}

std::shared_ptr<CInvitePartnerToSession> CInvitePartnerToSession::GetInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    return InstanceSlot();
}

void CInvitePartnerToSession::SetInstance(std::shared_ptr<CInvitePartnerToSession> instance)
{
    std::shared_ptr<CInvitePartnerToSession> previous;
    {
        std::lock_guard<std::mutex> lock(InstanceMutex());
        previous = std::exchange(InstanceSlot(), std::move(instance));
    }
    // The previous one goes outside the lock: its timers are cancelled.
    previous.reset();
}

InvitationSettings CInvitePartnerToSession::Settings() const
{
    return m_services.settings ? m_services.settings() : InvitationSettings();
}

bool CInvitePartnerToSession::SendToService(BCommand& command)
{
    if (!m_services.sendToService || !m_services.sendToService(command))
    {
        Log(LogFormat(L"CInvitePartnerToSession: command %1% not sent, no link to the service") %
                static_cast<int>(command.GetCommandType()),
            klhelper::LogLevelWarning);
        return false;
    }
    return true;
}

std::uint32_t CInvitePartnerToSession::GetLastRequestID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRequestID;
}

std::size_t CInvitePartnerToSession::PendingRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

void CInvitePartnerToSession::CancelRequest(
    std::uint32_t requestNumber, std::uint32_t partnerID,
    const klhelper::SupportSessionIdentifier& supportSession)
{
    std::shared_ptr<PocketmeetRequestMapEntry> withdrawn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(requestNumber);
        if (found != m_pending.end())
        {
            withdrawn = found->second;
            m_pending.erase(found);
        }
    }
    if (withdrawn && withdrawn->timer)
    {
        withdrawn->timer->Cancel();
    }
    BCommand withdrawal(kParticipantRequestType, kBuddyClass, nullptr);
    withdrawal.AddParamUInt(invitation::kReqKind, KindWithdrawal);
    withdrawal.AddParamUInt(invitation::kReqNumber, requestNumber);
    const auto account = m_services.signedInAccount ? m_services.signedInAccount()
                                                    : klbuddytypes::tAccountProperties();
    BCommand outer(kDataForPartnerType, kControlClass, nullptr);
    outer.AddParamUInt(dataforpartner::kSenderAccount, account.accountID);
    outer.AddParamUInt(dataforpartner::kPartner, partnerID);
    outer.AddParam(dataforpartner::kData, withdrawal.Serialize());
    outer.AddParamUInt(dataforpartner::kValue, requestNumber);
    outer.AddParamUInt(dataforpartner::kValue2,
                       static_cast<std::uint32_t>(supportSession.GetNumber()));
    SendToService(outer);
}

void CInvitePartnerToSession::SendInvitation(std::uint32_t requestNumber, BCommand request,
                                             const std::shared_ptr<InvitedPartnerData>& data)
{
    const auto account = m_services.signedInAccount ? m_services.signedInAccount()
                                                    : klbuddytypes::tAccountProperties();
    const std::uint32_t ownID = m_services.ownMachineID ? m_services.ownMachineID() : 0;
    request.AddParamUInt(invitation::kReqNumber, requestNumber);
    request.AddParam(invitation::kReqSecondText, account.loginName);
    request.AddParam(invitation::kReqDisplayName, account.displayName);
    request.AddParamUInt(invitation::kReqAskingMachine, ownID);
    request.AddParamUInt(invitation::kReqBoxTimeout, Settings().messageBoxTimeoutSeconds);
    request.AddParamUInt(invitation::kReqAccount, account.accountID);
    request.AddParam(invitation::kReqPictureURL, account.pictureBaseURL);
    request.AddParamUInt(invitation::kReqReceiverAccount, data->receiverAccountID);
    const klhelper::ByteArrayTuple serialized = request.Serialize();
    if (data->nearbyAccess.IsSet())
    {
        BCommand outer(kNearbyRequestType, kNearbyClass, nullptr);
        outer.AddParam(nearbyrequest::kParamAccess, data->nearbyAccess.Serialize());
        outer.AddParam(nearbyrequest::kParamInvitation, serialized);
        outer.AddParamUInt(nearbyrequest::kParamRequestNumber, requestNumber);
        if (m_services.sendNearby)
        {
            const std::weak_ptr<CInvitePartnerToSession> weak = weak_from_this();
            m_services.sendNearby(data->partnerID, outer,
                                  [weak](int error, const BCommand& response)
                                  {
                                      if (const auto self = weak.lock())
                                      {
                                          self->HandleNearbyAccessInvitationResponse(error,
                                                                                     response);
                                      }
                                  });
        }
        else
        {
            Log(L"CInvitePartnerToSession::SendInvitation: no secure channel for the nearby "
                L"request",
                klhelper::LogLevelError);
        }
    }
    else
    {
        BCommand outer(kDataForPartnerType, kControlClass, nullptr);
        outer.AddParamUInt(dataforpartner::kSenderAccount, account.accountID);
        outer.AddParamUInt(dataforpartner::kPartner, data->partnerID);
        outer.AddParam(dataforpartner::kData, serialized);
        outer.AddParamUInt(dataforpartner::kValue, requestNumber);
        outer.AddParamUInt(dataforpartner::kValue2,
                           static_cast<std::uint32_t>(data->supportSession.GetNumber()));
        SendToService(outer);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastRequestID = requestNumber;
}

void CInvitePartnerToSession::AddPendingRequest(std::uint32_t timeoutSeconds,
                                                std::uint32_t requestNumber,
                                                const std::shared_ptr<InvitedPartnerData>& data,
                                                bool showWait)
{
    auto entry = std::make_shared<PocketmeetRequestMapEntry>();
    entry->requestNumber = requestNumber;
    entry->data = data;
    // Every request waits for its answer on the timer, also a grouped one
    // that shows no wait notice: it would otherwise wait for ever.
    if (m_services.timers)
    {
        const std::weak_ptr<CInvitePartnerToSession> weak = weak_from_this();
        entry->timer = m_services.timers->Start(std::chrono::seconds(timeoutSeconds),
                                                [weak, requestNumber]
                                                {
                                                    if (const auto self = weak.lock())
                                                    {
                                                        self->OnRequestTimeout(requestNumber);
                                                    }
                                                });
    }
    bool showNotice = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (data->group)
        {
            for (const auto& pending : m_pending)
            {
                if (pending.second->data->group && pending.second->data->groupKey == data->groupKey)
                {
                    showNotice = false;
                    break;
                }
            }
        }
        m_pending[requestNumber] = std::move(entry);
    }
    if (showNotice && showWait)
    {
        Notify(FormatText(L"IDS_ACCESS_WAIT_FOR_CONFIRMATION", {data->DisplayName()}), false);
    }
}

void CInvitePartnerToSession::OnRequestTimeout(std::uint32_t requestNumber)
{
    std::shared_ptr<PocketmeetRequestMapEntry> entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(requestNumber);
        if (found == m_pending.end())
        {
            return;
        }
        entry = found->second;
        m_pending.erase(found);
    }
    const InvitedPartnerData& data = *entry->data;
    const PocketmeetTextTable texts = TextsOf(data.videoChat);
    const std::wstring title = data.videoChat ? FormatText(texts.title, {})
                                              : FormatText(texts.title, {data.DisplayName()});
    ShowOkBox(title, FormatText(texts.timedOut, {data.DisplayName()}));
    if (data.videoChat)
    {
        RemovePendingVideoPartner(data.partnerID);
    }
}

void CInvitePartnerToSession::ReceivedPocketmeetAnswer(const BCommand& answer)
{
    const std::uint32_t requestNumber = UInt(answer, invitation::kAnsNumber);
    const std::uint32_t code = UInt(answer, invitation::kAnsCode);
    std::shared_ptr<PocketmeetRequestMapEntry> entry;
    bool otherOfGroupPending = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(requestNumber);
        if (found == m_pending.end())
        {
            Log(LogFormat(L"CInvitePartnerToSession::ReceivedPocketmeetAnswer(): Received unknown "
                          L"requestID %1%") %
                    requestNumber,
                klhelper::LogLevelWarning);
            return;
        }
        entry = found->second;
        m_pending.erase(found);
        const InvitedPartnerData& data = *entry->data;
        for (auto& pending : m_pending)
        {
            if (!data.group || !pending.second->data->group ||
                pending.second->data->groupKey != data.groupKey)
            {
                continue;
            }
            otherOfGroupPending = true;
            // One acceptance answers the whole group: the others' refusals
            // need not be told.
            if (code == AnswerAccepted)
            {
                pending.second->notify = false;
            }
        }
    }
    if (entry->timer)
    {
        entry->timer->Cancel();
    }
    const InvitedPartnerData& data = *entry->data;
    Log(LogFormat(L"CInvitePartnerToSession::ReceivedPocketmeetAnswer(): Received answer %1% "
                  L"from partner %2%.") %
            code % data.partnerID,
        klhelper::LogLevelInfo);
    const PocketmeetTextTable texts = TextsOf(data.videoChat);
    const std::wstring name = data.DisplayName();
    std::wstring message;
    switch (code)
    {
        case AnswerAccepted:
        case AnswerWillInvite:
            break;
        case AnswerRejected:
            if (!(data.group && otherOfGroupPending) && entry->notify)
            {
                message = FormatText(texts.partnerRejected, {name});
            }
            break;
        case AnswerServerRejected:
        case AnswerServerRejectedToo:
            message = FormatText(texts.masterRejected, {name});
            break;
        case AnswerNotAllowed:
            message = FormatText(texts.partnerNotAllowed, {name});
            break;
        case AnswerIncompatible:
            message = FormatText(texts.incompatible, {name});
            break;
        case AnswerBusy:
            message = FormatText(texts.partnerBusy, {name});
            break;
        default:
            if (answer.HasParam(invitation::kAnsOtherText))
            {
                message = answer.GetParamString(invitation::kAnsOtherText).second;
            }
            else
            {
                Log(L"CInvitePartnerToSession::ReceivedPocketmeetAnswer(): Unknown result!",
                    klhelper::LogLevelError);
            }
            break;
    }
    if (code != AnswerAccepted && data.videoChat)
    {
        RemovePendingVideoPartner(data.partnerID);
    }
    if (!message.empty())
    {
        Notify(message, true);
    }
}

bool CInvitePartnerToSession::ReceivedAnswerMessage(const BCommand& message)
{
    if (UInt(message, invitation::kMsgKind) != kAnswerMessageKind)
    {
        return false;
    }
    BCommand answer;
    try
    {
        answer = klhelper::DeserializeBCommand(message.GetParam(invitation::kMsgAnswer));
    }
    catch (const std::exception& error)
    {
        Log(LogFormat(L"BuddyClientReceive.ReceivedMessageToClient: deserialize Pocketmeet "
                      L"command: %1%") %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return true;
    }
    ReceivedPocketmeetAnswer(answer);
    return true;
}

void CInvitePartnerToSession::HandleNearbyAccessInvitationResponse(int error,
                                                                   const BCommand& response)
{
    if (error != 0)
    {
        Log(LogFormat(L"CInvitePartnerToSession::HandleNearbyAccessInvitationResponse: error %1%") %
                error,
            klhelper::LogLevelError);
        return;
    }
    const std::uint8_t commandClass = response.GetParamUChar(BCommand::kParamCommandClass).second;
    if (commandClass == kNearbyClass && response.GetCommandType() == kNearbyResponseType)
    {
        const std::uint32_t failure = UInt(response, nearbyrequest::kParamFailure);
        if (failure != 0)
        {
            Log(LogFormat(L"CInvitePartnerToSession::HandleNearbyAccessInvitationResponse: "
                          L"request failed with error %1%") %
                    failure,
                klhelper::LogLevelError);
        }
        return;
    }
    Log(LogFormat(L"CInvitePartnerToSession::HandleNearbyAccessInvitationResponse: received "
                  L"unexpected innerBCmd CC=%1% CT=%2%") %
            static_cast<int>(commandClass) % static_cast<int>(response.GetCommandType()),
        klhelper::LogLevelError);
}

void CInvitePartnerToSession::ReceivedPocketmeetParticipantRequest(const BCommand& request)
{
    const std::uint32_t requestNumber = UInt(request, invitation::kReqNumber);
    const std::uint32_t kind = UInt(request, invitation::kReqKind);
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
    const std::uint32_t receiver = UInt(request, invitation::kReqReceiverAccount);
    const auto account = m_services.signedInAccount ? m_services.signedInAccount()
                                                    : klbuddytypes::tAccountProperties();
    if (receiver != 0 && receiver != account.accountID)
    {
        Log(L"ShowJoinRequestMsgBox: Join request was not displayed because the receiver was not "
            L"verified.",
            klhelper::LogLevelError);
        return;
    }
    const std::uint32_t askingMachine = UInt(request, invitation::kReqAskingMachine);
    const bool videoRunning = IsVideoChatRunning(true);
    const InvitationSettings settings = Settings();
    PocketmeetTextTable texts;
    bool allowed = true;
    if (UInt(request, invitation::kReqRemoteControlPartner) != 0)
    {
        GetRemoteControlPocketmeetTexts(texts);
        allowed = settings.allowOutgoingConnections;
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
        if ((UInt(request, invitation::kReqCapabilities) & kCompatibleCapability) == 0)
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

void CInvitePartnerToSession::ShowJoinRequestMsgBox(
    const std::shared_ptr<PocketmeetParticipantRequest>& request, const PocketmeetTextTable& texts,
    const BCommand& command)
{
    const InvitationSettings settings = Settings();
    const std::uint32_t timeout = UInt(command, invitation::kReqBoxTimeout) != 0
                                      ? UInt(command, invitation::kReqBoxTimeout)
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
    box->SetAccountID(static_cast<int>(UInt(command, invitation::kReqAccount)));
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
    BCommand answer(kAnswerType, kBuddyClass, nullptr);
    answer.AddParamUInt(invitation::kAnsNumber, requestNumber);
    answer.AddParamUInt(invitation::kAnsCode, code);
    answer.AddParam(invitation::kAnsText, text);
    BCommand message(kMessageToClientType, kBuddyClass, nullptr);
    message.AddParamUInt(invitation::kMsgKind, kAnswerMessageKind);
    message.AddParamUInt(invitation::kMsgOwnID,
                         m_services.ownMachineID ? m_services.ownMachineID() : 0);
    message.AddParamUInt(invitation::kMsgAskingID, askingMachineID);
    message.AddParamUInt(invitation::kMsgZero, 0);
    message.AddParam(invitation::kMsgAnswer, answer.Serialize());
    SendToService(message);
}

bool CInvitePartnerToSession::IsVideoChatRunning(bool checkWidget) const
{
    return m_services.isVideoChatRunning && m_services.isVideoChatRunning(checkWidget);
}

void CInvitePartnerToSession::RemovePendingVideoPartner(std::uint32_t partnerID)
{
    if (!m_services.removePendingVideoPartner)
    {
        return;
    }
    const auto remove = m_services.removePendingVideoPartner;
    if (m_services.postToMainThread)
    {
        m_services.postToMainThread([remove, partnerID] { remove(partnerID); });
    }
    else
    {
        remove(partnerID);
    }
}

void CInvitePartnerToSession::Notify(const std::wstring& text, bool outcome)
{
    if (m_services.notify)
    {
        m_services.notify(text, Settings().notificationTimeoutMilliseconds, outcome);
    }
}

void CInvitePartnerToSession::ShowOkBox(const std::wstring& title, const std::wstring& text)
{
    if (!m_services.makeMessageBox)
    {
        return;
    }
    const std::shared_ptr<klshared::IMessageBox> box =
        m_services.makeMessageBox(title, text, kOkButtonType, 0);
    m_boxes->AddMessageBox(box);
    box->Show();
}

// --- CMeetingPocketmeet

std::uint32_t CMeetingPocketmeet::InvitePartner(const Invitation& invitation)
{
    const auto invitations = CInvitePartnerToSession::GetInstance();
    if (!invitations)
    {
        Log(L"CMeetingPocketmeet::InvitePartner: no invitations in this process",
            klhelper::LogLevelError);
        return 0;
    }
    return InvitePartner(*invitations, invitation);
}

std::uint32_t CMeetingPocketmeet::InvitePartner(CInvitePartnerToSession& invitations,
                                                const Invitation& invitation)
{
    auto data = std::make_shared<MeetingPocketmeetData>();
    data->partnerID = invitation.partnerID;
    data->partnerName = invitation.partnerName;
    data->receiverAccountID = invitation.receiverAccountID;
    data->videoChat = invitation.videoChat;
    data->supportSession = invitation.supportSession;
    data->completion = invitation.completion;
    data->group = invitation.group;
    data->groupKey = invitation.groupKey;
    data->nearbyAccess = invitation.nearbyAccess;
    data->value = invitation.value;
    std::uint32_t number = invitation.meetingNumber;
    std::wstring password = invitation.meetingPassword;
    if (number == 0)
    {
        const auto& services = invitations.GetServices();
        const auto meeting = services.currentMeeting ? services.currentMeeting(invitation.videoChat)
                                                     : std::optional<InvitationMeeting>();
        if (meeting)
        {
            number = meeting->number;
            password = meeting->password;
        }
    }
    if (invitations.GetServices().reportInvitation)
    {
        invitations.GetServices().reportInvitation();
    }
    return SendParticipantRequest(invitations, data, number, password, std::wstring(),
                                  invitation.counterInvitation);
}

std::uint32_t CMeetingPocketmeet::SendParticipantRequest(
    CInvitePartnerToSession& invitations,
    const std::shared_ptr<CInvitePartnerToSession::InvitedPartnerData>& data,
    std::uint32_t meetingNumber, const std::wstring& password, const std::wstring& text,
    bool counterInvitation)
{
    std::uint32_t requestNumber = 0;
    while (requestNumber == 0)
    {
        requestNumber = BCommand::NewCommandID();
    }
    std::uint32_t kind = CInvitePartnerToSession::KindMeeting;
    if (data->videoChat)
    {
        kind = invitations.IsVideoChatRunning(true)
                   ? CInvitePartnerToSession::KindJoinRunningVideoChat
                   : CInvitePartnerToSession::KindVideoChat;
    }
    const std::uint32_t boxTimeout =
        invitations.GetServices().settings
            ? invitations.GetServices().settings().messageBoxTimeoutSeconds
            : InvitationSettings().messageBoxTimeoutSeconds;
    BCommand request(CInvitePartnerToSession::kParticipantRequestType, kBuddyClass, nullptr);
    request.AddParamUInt(invitation::kReqKind, kind);
    request.AddParamUInt(invitation::kReqMeetingNumber, meetingNumber);
    request.AddParam(invitation::kReqPassword, password);
    request.AddParam(invitation::kReqForeignText, text);
    request.AddParamUInt(invitation::kReqCapabilities,
                         CInvitePartnerToSession::kMeetingCapabilities);
    request.AddParamUInt(invitation::kReqBoxTimeout, boxTimeout);
    AddByte(request, invitation::kReqCounterInvitation, counterInvitation);
    invitations.AddPendingRequest(boxTimeout + CInvitePartnerToSession::kRequestGraceSeconds,
                                  requestNumber, data, text.empty());
    invitations.SendInvitation(requestNumber, std::move(request), data);
    return requestNumber;
}

}  // namespace klgui

// Access-control requests of the outgoing session: asking the partner to
// confirm a subject, the answers, the partner's own requests, and the
// exchange of access records.
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "gui/client/controller/AccessSubjects.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/client/controller/ClientWindowValues.h"
#include "participants/AccessControlCommandHelpers.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/CConnectionSettings.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{
using klclientbase::RCAccessControl;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

namespace askconfirmation = klhelper::askconfirmation;
// Upper bound for subject numbers in both RefusalText's table and the pending marks. A table with
// fewer initialisers than this still compiles and ends in null entries, so raise the count and add
// the row together.
constexpr std::uint32_t kAccessSubjectCount = 13;
constexpr std::uint32_t kAccessMeetingMode = 9;
constexpr std::uint32_t kAccessFileTransferMode = 5;
constexpr std::uint32_t kAccessVpnMode = 6;
constexpr std::uint32_t kAccessRemoteControlMode = 1;
// The partner's first session-state value that needs no confirmation.
constexpr std::int32_t kLogonStateTwo = 2;
// The connection's input modes: the partner's input disabled, and disabled
// with a black screen.
constexpr std::int32_t kInputModeDisabled = 2;
constexpr std::int32_t kInputModeBlackScreen = 3;

// The text shown when the partner did not confirm; empty for subjects
// without one.
const wchar_t* RefusalText(std::uint32_t subject)
{
    // Indexed directly by subject number, so the order of the rows is the contract: subject 1
    // gives the remote control text, 8 to 10 have none, 12 is the last row.
    static const wchar_t* const kTexts[kAccessSubjectCount] = {
        L"IDS_ACCESS_NOCONFIRMATION_TOSTARTFT",
        L"IDS_ACCESS_NOCONFIRMATION_FORREMOTECONTROL",
        L"IDS_ACCESS_NOCONFIRMATION_TODISABLEINPUT",
        L"IDS_ACCESS_NOCONFIRMATION_TOCHANGESIDES",
        L"IDS_ACCESS_NOCONFIRMATION_TOCONTROLREMOTEKL",
        L"IDS_ACCESS_NOCONFIRMATION_TOSTARTVPN",
        L"IDS_ACCESS_NOCONFIRMATION_TOVIEWDESKTOP",
        L"IDS_PRESENTER_HANDOVER_PARTNER_DID_NOT_CONFIRM",
        nullptr,
        nullptr,
        nullptr,
        L"IDS_ACCESS_NOCONFIRMATION_PRINTONREMOTEPRINTER_CLIENT",
        L"IDS_ACCESS_NOCONFIRMATION_PRINTONMYPRINTER_SERVER",
    };
    // The subject in an answer comes straight from the received command, so an unknown number such
    // as 13 must yield null and not read past the table.
    return subject < kAccessSubjectCount ? kTexts[subject] : nullptr;
}

// The log text of an answer for which no request is pending.
const wchar_t* UnexpectedAnswerText(std::uint32_t subject)
{
    switch (subject)
    {
        case SubjectFileTransfer:
            return L"FileTransferAccess: Unexpected Answer";
        case SubjectRemoteControl:
            return L"RemoteControlAccess: Unexpected Answer";
        case SubjectDisableInput:
            return L"DisableRemoteInput: Unexpected Answer";
        case SubjectControlRemote:
            return L"ControlRemoteKL: Unexpected Answer";
        case SubjectVpn:
            return L"AllowVPN: Unexpected Answer";
        // Also taken by SubjectViewDesktop, which HasHandling accepts but which has no wording of
        // its own here.
        default:
            return L"Unexpected Answer";
    }
}

// Tells which answers must match a pending mark before they are applied. Keep it in step with the
// cases in HandleAccessAnswer, whose default branch turns even a grant into false.
bool HasHandling(std::uint32_t subject)
{
    return subject <= SubjectViewDesktop && subject != SubjectChangeSides;
}

// Falls back to 0 when the user settings are not available. Used for outgoing requests and for
// partner requests that carry no countdown.
std::uint32_t DefaultCountDown()
{
    const auto settings = klshared::GetUserSettings();
    return settings ? settings->GetUInt(L"MsgBoxDefaultTimeout") : 0;
}

}  // namespace

// A subject outside the array counts as not pending, so callers need no range check of their own.
bool CClient::IsAccessPending(std::uint32_t subject) const
{
    return subject < kAccessSubjectCount && m_accessPending[subject];
}

void CClient::SetAccessPending(std::uint32_t subject, bool pending)
{
    if (subject < kAccessSubjectCount)
    {
        m_accessPending[subject] = pending;
    }
}

// Returns false without sending when the subject is already pending, otherwise SendCommand's
// result. Apart from the two printing subjects, the mark is left to the caller, who must set it
// after this call: a mark set beforehand would make the request look like a duplicate and suppress
// it.
bool CClient::RequestAccess(std::uint32_t subject)
{
    // Only subjects with a pending mark are kept from going out twice.
    const bool tracked = subject <= SubjectViewDesktop && subject != SubjectChangeSides;
    const bool printing = subject == SubjectPrintRemote || subject == SubjectPrintMine;
    if ((tracked || printing) && IsAccessPending(subject))
    {
        return false;
    }
    BCommand request(askconfirmation::kType, GetParticipantIdentifier());
    request.AddParamUInt(askconfirmation::kParamSubject, subject);
    request.AddParamUInt(askconfirmation::kParamCountDown, DefaultCountDown());
    if (subject == SubjectPrintRemote || subject == SubjectPrintMine)
    {
        // Set before the command goes out, so a second print request for the same subject is
        // stopped by the check above.
        SetAccessPending(subject, true);
    }
    return SendCommand(request);
}

// The mark is set after RequestAccess for the reason given there. If a request is already pending,
// nothing new is sent and the mark simply stays set. The partner's decision arrives later in
// ReceivedAskConfirmation, so the returned 0 says nothing about it.
int CClient::RequestRemoteControl()
{
    klhelper::Log(L"Try to get RemoteControlAccess...", klhelper::LogLevelInfo);
    RequestAccess(SubjectRemoteControl);
    SetAccessPending(SubjectRemoteControl, true);
    return 0;
}

// Handles a confirmation command that carries no granted parameter, meaning the partner asks and
// does not answer. Returns 1 when the request was taken up, while the handover case passes on its
// own handler's result.
int CClient::ReceivedPartnerRequest(const BCommand& command, std::uint32_t subject)
{
    // Only the first such request is taken. A repeat while the mark is set matches none of the
    // branches and ends in the error log with 0.
    if (subject == SubjectControlRemote && !IsAccessPending(SubjectControlRemote))
    {
        SetAccessPending(SubjectControlRemote, true);
        return 1;
    }
    if (subject == SubjectChangeSides)
    {
        // Only opens the question. The answer to the partner is sent later from the box's button
        // handlers, so 1 here does not mean consent.
        AskToChangeSides(command);
        return 1;
    }
    if (subject == SubjectPresenterHandover)
    {
        return ReceivedHandoverRequest(command);
    }
    klhelper::Log(L"Unexpected KLCmdAskConfirmation", klhelper::LogLevelError);
    return 0;
}

// Runs after a grant has been stored and passes the access record on to the partner, except in
// meeting mode. Without connection parameters the mode is unknown and the record is sent.
void CClient::TakeGrantedAccess(std::uint32_t subject)
{
    klhelper::Log(L"The AccessControl request for " +
                      RCAccessControl::WhatAccessToLogString(static_cast<int>(subject)) +
                      L" was granted",
                  klhelper::LogLevelInfo);
    const auto connectParam = GetConnectParam();
    if (!connectParam || connectParam->GetConnectionMode() != kAccessMeetingMode)
    {
        SendAccessControl();
    }
}

// One command type carries both directions: without a subject it is ignored, without a granted
// parameter it is a partner's request, with one it is an answer. For the subjects in HasHandling
// an answer counts only while the matching mark is set. Returns 1 when an answer was taken as a
// grant or settled by the handover handler.
int CClient::ReceivedAskConfirmation(const BCommand& command)
{
    const auto subject = command.GetParamUInt(askconfirmation::kParamSubject);
    if (subject.first == 0)
    {
        return 0;
    }
    const auto granted = command.GetParamUChar(askconfirmation::kParamGranted);
    if (granted.first == 0)
    {
        return ReceivedPartnerRequest(command, subject.second);
    }
    // Exactly 1 is a grant; any other value counts as a refusal.
    const bool isGranted = granted.second == 1;
    // Must run before the mark is cleared below, otherwise the partner's later decision would be
    // dropped as unexpected. A grant carrying the same reason goes through the normal path.
    if (command.GetParamUInt(askconfirmation::kParamReason).second ==
            askconfirmation::kReasonMeetingForbids &&
        !isGranted && subject.second != SubjectPresenterHandover)
    {
        // The request stays pending: the partner's meeting decides later.
        return 0;
    }
    // The handover handler gets the first say, and a nonzero result ends the processing. The
    // subject test has to stay on the left so that other answers never reach that handler.
    if (subject.second == SubjectPresenterHandover &&
        ReceivedHandoverAnswer(command, isGranted) != 0)
    {
        return 1;
    }
    if (subject.second == SubjectPresenterHandover && isGranted)
    {
        TakeGrantedAccess(SubjectPresenterHandover);
        return 1;
    }
    if (HasHandling(subject.second))
    {
        if (!IsAccessPending(subject.second))
        {
            klhelper::Log(UnexpectedAnswerText(subject.second), klhelper::LogLevelInfo);
            return 0;
        }
        // Cleared before the answer is applied, so each request accepts one answer: a second grant
        // for file transfer finds no mark, is logged and returns 0.
        SetAccessPending(subject.second, false);
        // The order matters: HandleAccessAnswer stores the grant, TakeGrantedAccess then sends the
        // access record, and only afterwards does the action that waited for the grant start.
        if (HandleAccessAnswer(subject.second, isGranted))
        {
            TakeGrantedAccess(subject.second);
            if (subject.second == SubjectDisableInput)
            {
                DisableServerInput(1);
            }
            else if (subject.second == SubjectFileTransfer)
            {
                ShowFiletransfer();
            }
            return 1;
        }
    }
    ShowRefusal(subject.second);
    return 0;
}

// Applies an answer to this side's state and returns whether the subject may now be used. Some
// grants become a flag, others change one permission in the connection's record, and a refusal can
// close the connection.
bool CClient::HandleAccessAnswer(std::uint32_t subject, bool granted)
{
    const auto connectParam = GetConnectParam();
    const std::uint32_t mode = connectParam ? connectParam->GetConnectionMode() : 0;
    // A local copy: a changed permission takes effect only when it is handed to
    // SetConnectionAccess, so the cases that don't do so leave the connection's record as it was.
    RCAccessControl record = GetAccessControl();
    record.SetProfile(RCAccessControl::kCustomProfile);
    switch (subject)
    {
        case SubjectFileTransfer:
            if (granted)
            {
                m_fileTransferGranted = true;
            }
            else if (mode == kAccessFileTransferMode)
            {
                if (const auto socket = GetPseudoSocket())
                {
                    socket->Close(false);
                }
            }
            break;
        case SubjectRemoteControl:
            if (granted)
            {
                SetConnectionAccess(record.SetRemoteControl(klclientbase::AccessAllowed));
                RefreshViews();
            }
            break;
        case SubjectDisableInput:
            if (granted)
            {
                m_disableInputGranted = true;
            }
            // Outside the condition on purpose of both outcomes: the views are refreshed after a
            // refusal as well as after a grant.
            RefreshViews();
            break;
        case SubjectControlRemote:
            if (granted)
            {
                SetConnectionAccess(record.SetControlRemoteKL(klclientbase::AccessAllowed));
            }
            break;
        case SubjectVpn:
            if (granted)
            {
                m_vpnGranted = true;
            }
            break;
        case SubjectViewDesktop:
            if (granted)
            {
                SetConnectionAccess(record.SetAllowPartnerViewDesktop(klclientbase::AccessAllowed));
                RefreshViews();
            }
            else if (const auto socket = GetPseudoSocket())
            {
                // Without the partner's consent this side sees nothing.
                socket->Close(false);
            }
            break;
        default:
            return false;
    }
    return granted;
}

void CClient::ShowRefusal(std::uint32_t subject)
{
    const wchar_t* text = RefusalText(subject);
    // A missing text is logged as an error but does not stop the box, so the user gets a message
    // for these subjects too.
    if (!text)
    {
        klhelper::Log(
            L"Wrong Access :" + RCAccessControl::WhatAccessToLogString(static_cast<int>(subject)),
            klhelper::LogLevelError);
    }
    auto box = klshared::CIPCMessageBox::Create(L"IDS_ACCESS_ACCESSCONTROL_CAPTION_CONFIRMATION",
                                                text ? text : L"", 0, 0, 0, 0, 0, 0);
    box->SetButton1ID(L"IDS_OK", nullptr);
    AddMessageBox(box);
    box->Show();
}

// Lets the user decide on the partner's request to change sides. The method returns once the box
// is shown; the answer goes to the asking participant from whichever button handler runs.
void CClient::AskToChangeSides(const BCommand& command)
{
    klhelper::Log(L"DC: Received ask confirmation for direction change in remote control",
                  klhelper::LogLevelInfo);
    const ParticipantIdentifier asker = klhelper::DeserializeParticipantIdentifier(
        command.GetParam(klhelper::BCommand::kParamParticipant));
    const auto countDown = command.GetParamUInt(askconfirmation::kParamCountDown);
    auto box =
        klshared::CIPCMessageBox::Create(L"", L"IDS_ACCESS_CONFIRMDIRCHANGE", 0, 0, 0, 0, 0, 0);
    box->SetTitle(TranslateStringID(L"IDS_ACCESS_CONFIRMFOR") + GetParticipantName(asker, 60));
    // The handlers are stored in the box and can run after this client is gone. A weak reference
    // neither keeps the client alive nor leaves a dangling pointer; a press after its end does
    // nothing.
    const std::weak_ptr<CServerClientBaseGUI> weak = GetSelfReference();
    box->SetButton1ID(L"IDS_SHOW_SCREEN",
                      [weak, asker]
                      {
                          // The cast is needed because the self reference has the base type while
                          // the grant is noted through CClient. Casting an empty pointer gives an
                          // empty pointer, so the check still works.
                          if (const auto self = std::static_pointer_cast<CClient>(weak.lock()))
                          {
                              // The partner's following change of sides is
                              // accepted only after this grant.
                              self->NoteAccessGranted(SubjectChangeSides);
                              self->SendParticipantAnswer(SubjectChangeSides, true, asker);
                          }
                      });
    box->SetButton2ID(L"IDS_DENY",
                      [weak, asker]
                      {
                          if (const auto self = weak.lock())
                          {
                              self->SendParticipantAnswer(SubjectChangeSides, false, asker);
                          }
                      });
    // The partner's countdown wins whenever it was sent, even if it is 0: a sent 30 gives 30, a
    // missing parameter gives the user's default.
    box->SetTimer(static_cast<int>(countDown.first != 0 ? countDown.second : DefaultCountDown()),
                  1);
    AddMessageBox(box);
    box->Show();
}

// Sends the current access record to the partner. The 1 returned does not depend on the result of
// SendCommand.
int CClient::SendAccessControl()
{
    const RCAccessControl record = GetAccessControl();
    BCommand command(klclientbase::KLCommandAccessControlHelper::kCommandType,
                     GetParticipantIdentifier());
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(record, command);
    klhelper::Log(klhelper::LogFormat(L"ConnectionAccessSettings: %1%") % record.ToString(),
                  klhelper::LogLevelInfo);
    SendCommand(command);
    return 1;
}

// Takes in the partner's record, recalculates the connection's access, replies with this side's
// record and then starts what the connection mode calls for: asking for the desktop view, opening
// file transfer or disabling the partner's input.
void CClient::ReceivedAccessControlSettings(const BCommand& command)
{
    {
        // The inner block releases the lock before UpdateConnectionAccess, which locks the same
        // mutex; holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(m_partnerAccess,
                                                                                    command);
    }
    // Has to precede NeedsViewConfirmation, which reads the effective record calculated here.
    UpdateConnectionAccess();
    SendAccessControl();
    RefreshViews();

    const auto connectParam = GetConnectParam();
    const bool viewConfirmation = NeedsViewConfirmation();
    // The exchange runs only when confirmation is needed, so earlier records that don't need it
    // leave the flag unused. Once set, further records from the partner neither ask again nor open
    // another box.
    if (viewConfirmation && !m_viewConfirmationBoxShown.exchange(true))
    {
        RequestAccess(SubjectViewDesktop);
        SetAccessPending(SubjectViewDesktop, true);
        auto box = klshared::CIPCMessageBox::Create(L"IDS_ACCESS_ACCESSCONTROL_CAPTION",
                                                    L"IDS_ACCESS_WAITFORCONFIRMATION", 0, 0, 0, 0,
                                                    0, klshared::IMessageBox::kNoAnswer);
        box->SetButton1ID(L"IDS_OK", nullptr);
        AddMessageBox(box);
        box->Show();
    }
    const auto connectionSettings = connectParam ? connectParam->GetConnectionSettings() : nullptr;
    const std::int32_t inputMode = connectionSettings ? connectionSettings->GetDisplayValue54() : 0;
    // False only if no view confirmation is needed, m_partnerFlag57 is set and the connection's
    // input mode is 2 or 3. Mode 3 then disables the input with a black screen below, whatever the
    // user's setting; mode 0 leaves the choice to the settings.
    const bool useSetting = viewConfirmation || !m_partnerFlag57 ||
                            (inputMode != kInputModeDisabled && inputMode != kInputModeBlackScreen);
    const bool fileTransfer =
        connectParam && connectParam->GetConnectionMode() == kAccessFileTransferMode;
    // Returns before the input handling, so a file transfer connection never disables the
    // partner's input here.
    if (fileTransfer)
    {
        PostShowFiletransfer();
        return;
    }
    RCAccessControl own;
    {
        // Copied under the lock so that DisableServerInput is called without holding it.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        own = m_ownAccess;
    }
    if (own.GetFlag() || !useSetting)
    {
        const auto settings = klshared::GetUserSettings();
        // With useSetting the user's black screen option decides, and missing settings mean no
        // black screen. Otherwise only input mode 3 asks for it.
        const bool blackScreen =
            useSetting
                ? (settings && settings->GetBool(klshared::UserSettingsKeys::Remote_BlackScreen))
                : inputMode == kInputModeBlackScreen;
        DisableServerInput(blackScreen ? InputDisabledBlackScreen : InputDisabled);
    }
}

// True only for a remote control connection with unchanged direction whose effective record
// demands confirmation for viewing, and whose partner supports the second access control version.
bool CClient::NeedsViewConfirmation() const
{
    const auto connectParam = GetConnectParam();
    if (!connectParam || connectParam->GetConnectionMode() != kAccessRemoteControlMode ||
        connectParam->directionChanged == kDirectionChangedMark)
    {
        return false;
    }
    RCAccessControl effective;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        effective = m_effectiveAccess;
    }
    if (effective.GetAllowPartnerViewDesktop() != klclientbase::AccessAfterConfirmation ||
        !m_remoteState->remoteAccessControl2Supported().Get())
    {
        return false;
    }
    const auto information = GetPartnerInformation();
    // Missing partner information counts as needing confirmation. Only the exact logon state 2
    // skips it; a higher value does not.
    return !information || information->GetLogonState() != kLogonStateTwo;
}

// Rebuilds the connection's effective record from this side's and the partner's records, then
// adjusts it for what the partner supports and for a changed direction. It starts anew each time,
// so permissions set singly in HandleAccessAnswer are replaced.
void CClient::UpdateConnectionAccess()
{
    const auto settings = klshared::GetUserSettings();
    // Stays denied unless incoming connections are accepted and neither viewing nor switching
    // sides is denied: view allowed with sides denied still gives denied.
    int changeSides = klclientbase::AccessDenied;
    if (settings && settings->GetBool(L"Security_AcceptIncoming"))
    {
        const RCAccessControl incoming = klclientbase::RCAccessControlSettings::Load(
            klclientbase::RCAccessControlSettings::Server, settings.get());
        const int view = incoming.GetAllowPartnerViewDesktop();
        const int sides = incoming.GetSwitchSides();
        if (view != klclientbase::AccessDenied && sides != klclientbase::AccessDenied)
        {
            // Relies on the numeric order of the access values, since the larger one wins. Denied
            // has already been ruled out.
            changeSides = std::max(view, sides);
        }
    }
    RCAccessControl own;
    RCAccessControl partner;
    {
        // Own and partner records are copied under one lock so that they belong to the same
        // moment. The block must end before SetConnectionAccess, which takes the same mutex.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_ownAccess.SetProfile(RCAccessControl::kCustomProfile);
        m_ownAccess.SetSwitchSides(changeSides);
        own = m_ownAccess;
        partner = m_partnerAccess;
    }
    if (!m_remoteState->remoteAccessControlSupported().Get())
    {
        klhelper::Log(L"The partner does not support AccessControl.", klhelper::LogLevelInfo);
        SetConnectionAccess(own);
        return;
    }
    RCAccessControl connection = own.Restrict(partner);
    // For such a partner the view permission comes from this side's record alone, replacing the
    // combined value. NeedsViewConfirmation also returns false then, so no confirmation is
    // requested.
    if (!m_remoteState->remoteAccessControl2Supported().Get())
    {
        klhelper::Log(L"The partner does not support AccessControl2.", klhelper::LogLevelInfo);
        connection.SetProfile(RCAccessControl::kCustomProfile);
        connection.SetAllowPartnerViewDesktop(own.GetAllowPartnerViewDesktop());
    }
    const auto connectParam = GetConnectParam();
    // With this direction mark, viewing after confirmation becomes allowed and denied side
    // switching becomes allowed. A denied view stays denied, and side switching after confirmation
    // keeps its confirmation.
    if (connectParam && connectParam->GetConnectionMode() == 1 &&
        connectParam->directionChanged == 2)
    {
        connection.SetProfile(RCAccessControl::kCustomProfile);
        if (connection.GetAllowPartnerViewDesktop() == klclientbase::AccessAfterConfirmation)
        {
            connection.SetAllowPartnerViewDesktop(klclientbase::AccessAllowed);
        }
        if (connection.GetSwitchSides() == klclientbase::AccessDenied)
        {
            connection.SetSwitchSides(klclientbase::AccessAllowed);
        }
    }
    SetConnectionAccess(connection);
    // Permission after confirmation is not enough: only an outright allowed remote control gives
    // true.
    m_inputAllowed = connection.GetRemoteControl() == klclientbase::AccessAllowed;
}

// Stores the record and then announces it. The announcement comes after the lock is released,
// because a listener that reads a record through a locking getter would otherwise block on the
// same mutex.
void CClient::SetConnectionAccess(const RCAccessControl& record)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_effectiveAccess = record;
    }
    m_windowValues->accessControlChanged(record);
}

// Only stores the record; the connection's effective access follows at the next
// UpdateConnectionAccess, which also overwrites the side switching permission stored here.
void CClient::SetOwnAccessControl(const RCAccessControl& record)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_ownAccess = record;
}

// Returns a copy made under the lock, so the caller's record does not follow later changes by the
// partner.
RCAccessControl CClient::GetPartnerAccessControl() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_partnerAccess;
}

}  // namespace klgui

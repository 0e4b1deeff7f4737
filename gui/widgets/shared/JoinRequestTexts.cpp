/*
 * Assigns the text identifiers of one kind of collaboration (meeting, remote control or video
 * chat) to a table the caller owns. Every function first resets the table, so one table can serve
 * different kinds in turn. Nothing is translated or looked up here.
 */
#include "gui/widgets/shared/JoinRequestTexts.h"

namespace klgui
{

// Leaves partnerBusy, inviteQuestion and counterInviteQuestion empty, as
// GetRemoteControlPocketmeetTexts does.
void GetMeetingPocketmeetTexts(PocketmeetTextTable& texts)
{
    // Without the reset, a table last filled for a video chat would keep its busy and invite
    // texts.
    texts = PocketmeetTextTable();
    texts.title = L"IDS_MEETING_POCKETMEET_TITLE_P1";
    texts.question = L"IDS_MEETING_POCKETMEET_ASK_CONFIRMATION";
    texts.answerTitle = L"IDS_MEETING_POCKETMEET_TITLE_P1";
    texts.partnerRejected = L"IDS_MEETING_POCKETMEET_PARTNER_REJECTED";
    texts.masterRejected = L"IDS_MEETING_POCKETMEET_MASTER_REJECTED";
    texts.partnerNotAllowed = L"IDS_MEETING_POCKETMEET_PARTNER_NOT_ALLOWED";
    texts.incompatible = L"IDS_MEETING_POCKETMEET_MEETING_INCOMPATIBLE";
    texts.timedOut = L"IDS_MEETING_POCKETMEET_REQUEST_TIMED_OUT";
}

void GetRemoteControlPocketmeetTexts(PocketmeetTextTable& texts)
{
    texts = PocketmeetTextTable();
    texts.title = L"IDS_REMOTECONTROL_POCKETMEET_TITLE_P1";
    texts.question = L"IDS_REMOTECONTROL_POCKETMEET_ASK_CONFIRMATION";
    texts.answerTitle = L"IDS_REMOTECONTROL_POCKETMEET_TITLE_P1";
    texts.partnerRejected = L"IDS_REMOTECONTROL_POCKETMEET_PARTNER_REJECTED";
    texts.masterRejected = L"IDS_REMOTECONTROL_POCKETMEET_MASTER_REJECTED";
    texts.partnerNotAllowed = L"IDS_REMOTECONTROL_POCKETMEET_PARTNER_NOT_ALLOWED";
    // Ends in PARTNER_INCOMPATIBLE where the meeting's ends in MEETING_INCOMPATIBLE, so swapping
    // the prefix does not give the right identifier.
    texts.incompatible = L"IDS_REMOTECONTROL_POCKETMEET_PARTNER_INCOMPATIBLE";
    texts.timedOut = L"IDS_REMOTECONTROL_POCKETMEET_REQUEST_TIMED_OUT";
}

void GetVideoChatPocketmeetTexts(PocketmeetTextTable& texts)
{
    texts = PocketmeetTextTable();
    texts.title = L"IDS_VIDEOCHAT_POCKETMEET_TITLE";
    // Here the question carries the _P1 suffix and the title does not, the reverse of the other
    // two kinds.
    texts.question = L"IDS_VIDEOCHAT_POCKETMEET_ASK_CONFIRMATION_P1";
    texts.answerTitle = L"IDS_VIDEOCHAT_POCKETMEET_TITLE";
    texts.partnerRejected = L"IDS_VIDEOCHAT_POCKETMEET_PARTNER_REJECTED";
    texts.masterRejected = L"IDS_VIDEOCHAT_POCKETMEET_MASTER_REJECTED";
    texts.partnerNotAllowed = L"IDS_VIDEOCHAT_POCKETMEET_PARTNER_NOT_ALLOWED";
    // A video chat shares these two with meetings.
    texts.incompatible = L"IDS_MEETING_POCKETMEET_MEETING_INCOMPATIBLE";
    texts.partnerBusy = L"IDS_VIDEOCHAT_POCKETMEET_PARTNER_BUSY";
    texts.timedOut = L"IDS_MEETING_POCKETMEET_REQUEST_TIMED_OUT";
    texts.inviteQuestion = L"IDS_VIDEOCHAT_POCKETMEET_ASK_INVITE_P1";
    texts.counterInviteQuestion = L"IDS_VIDEOCHAT_POCKETMEET_ASK_COUNTERINVITE_P1";
}

}  // namespace klgui

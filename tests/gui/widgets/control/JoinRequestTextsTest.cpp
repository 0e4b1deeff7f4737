#include "gui/widgets/shared/JoinRequestTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kltest
{
namespace
{

std::vector<std::wstring> Fields(const klgui::PocketmeetTextTable& t)
{
    return {t.title,        t.question,          t.answerTitle,   t.reserved,
            t.partnerRejected, t.masterRejected, t.partnerNotAllowed, t.incompatible,
            t.partnerBusy,  t.timedOut,          t.inviteQuestion, t.counterInviteQuestion};
}

// The three tables field by field, in the record's order; a video chat
// borrows the meeting's texts for a version mismatch and a time-out, and
// only it has texts for a busy partner and for invitations.
TEST(JoinRequestTextsTest, EachKindFillsItsWholeTable)
{
    const struct
    {
        const char* name;
        void (*fill)(klgui::PocketmeetTextTable&);
        std::vector<std::wstring> expected;
    } cases[] = {
        {"meeting",
         klgui::GetMeetingPocketmeetTexts,
         {L"IDS_MEETING_POCKETMEET_TITLE_P1", L"IDS_MEETING_POCKETMEET_ASK_CONFIRMATION",
          L"IDS_MEETING_POCKETMEET_TITLE_P1", L"", L"IDS_MEETING_POCKETMEET_PARTNER_REJECTED",
          L"IDS_MEETING_POCKETMEET_MASTER_REJECTED", L"IDS_MEETING_POCKETMEET_PARTNER_NOT_ALLOWED",
          L"IDS_MEETING_POCKETMEET_MEETING_INCOMPATIBLE", L"",
          L"IDS_MEETING_POCKETMEET_REQUEST_TIMED_OUT", L"", L""}},
        {"remote control",
         klgui::GetRemoteControlPocketmeetTexts,
         {L"IDS_REMOTECONTROL_POCKETMEET_TITLE_P1", L"IDS_REMOTECONTROL_POCKETMEET_ASK_CONFIRMATION",
          L"IDS_REMOTECONTROL_POCKETMEET_TITLE_P1", L"",
          L"IDS_REMOTECONTROL_POCKETMEET_PARTNER_REJECTED",
          L"IDS_REMOTECONTROL_POCKETMEET_MASTER_REJECTED",
          L"IDS_REMOTECONTROL_POCKETMEET_PARTNER_NOT_ALLOWED",
          L"IDS_REMOTECONTROL_POCKETMEET_PARTNER_INCOMPATIBLE", L"",
          L"IDS_REMOTECONTROL_POCKETMEET_REQUEST_TIMED_OUT", L"", L""}},
        {"video chat",
         klgui::GetVideoChatPocketmeetTexts,
         {L"IDS_VIDEOCHAT_POCKETMEET_TITLE", L"IDS_VIDEOCHAT_POCKETMEET_ASK_CONFIRMATION_P1",
          L"IDS_VIDEOCHAT_POCKETMEET_TITLE", L"", L"IDS_VIDEOCHAT_POCKETMEET_PARTNER_REJECTED",
          L"IDS_VIDEOCHAT_POCKETMEET_MASTER_REJECTED",
          L"IDS_VIDEOCHAT_POCKETMEET_PARTNER_NOT_ALLOWED",
          L"IDS_MEETING_POCKETMEET_MEETING_INCOMPATIBLE", L"IDS_VIDEOCHAT_POCKETMEET_PARTNER_BUSY",
          L"IDS_MEETING_POCKETMEET_REQUEST_TIMED_OUT", L"IDS_VIDEOCHAT_POCKETMEET_ASK_INVITE_P1",
          L"IDS_VIDEOCHAT_POCKETMEET_ASK_COUNTERINVITE_P1"}},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        // A table used before keeps nothing of its old texts.
        klgui::PocketmeetTextTable table;
        table.reserved = L"stale";
        table.partnerBusy = L"stale";
        each.fill(table);
        EXPECT_EQ(Fields(table), each.expected);
    }
}

}  // namespace
}  // namespace kltest

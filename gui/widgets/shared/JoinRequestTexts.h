#pragma once

#include <string>

namespace klgui
{

// The text identifiers ("IDS_…", translated where the boxes are built) of
// the message boxes around a Pocketmeet request, a participant's request to
// join a running session: one table per kind of collaboration. A field that
// a kind does not use stays empty.
struct PocketmeetTextTable
{
    std::wstring title;
    std::wstring question;
    std::wstring answerTitle;
    // Never filled.
    std::wstring reserved;
    std::wstring partnerRejected;
    std::wstring masterRejected;
    std::wstring partnerNotAllowed;
    std::wstring incompatible;
    std::wstring partnerBusy;
    std::wstring timedOut;
    std::wstring inviteQuestion;
    std::wstring counterInviteQuestion;
};

// Each fills the whole table of its kind. Plain functions without state;
// any thread.
void GetMeetingPocketmeetTexts(PocketmeetTextTable& texts);
void GetRemoteControlPocketmeetTexts(PocketmeetTextTable& texts);
void GetVideoChatPocketmeetTexts(PocketmeetTextTable& texts);

}  // namespace klgui

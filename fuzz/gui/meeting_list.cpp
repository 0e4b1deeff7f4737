// The master's meeting list (parameters 56 and 115 of the list answer) as it
// comes: tagged, length-prefixed fields, a field of tag 111 starting each
// meeting, for a signed-in legacy account whose key opens the seeds'
// password blocks. Whatever the bytes, the reader answers without throwing,
// every meeting costs at least one byte, none is marked as changed, and an
// unusable password leaves none behind.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/CListMeetingParser.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"

namespace
{

void InstallMeetingListFuzzAccount()
{
    static const bool installed = []
    {
        klgui::ScheduledMeetingServices services;
        klgui::ScheduledMeetingAccount account;
        account.legacyKey = klgui::DeriveLegacyPasswordKey(L"fuzz account");
        services.account = [account] { return account; };
        klgui::SetScheduledMeetingServices(services);
        return true;
    }();
    (void)installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    InstallMeetingListFuzzAccount();
    const auto meetings = klgui::CListMeetingParser::ParseMeetingList(klfuzz::ToTuple(data, size));
    klfuzz::Require(meetings.size() <= size);
    for (const auto& meeting : meetings)
    {
        klfuzz::Require(meeting && meeting->GetChangeState() == 0);
        klfuzz::Require(!meeting->IsPasswordUnusable() || meeting->GetPassword().empty());
    }
    return 0;
}

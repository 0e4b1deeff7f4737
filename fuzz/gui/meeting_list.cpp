// The master's meeting list (parameters 56 and 115 of the list answer) as it
// comes: tagged, length-prefixed fields, a field of tag 111 starting each
// meeting. Whatever the bytes, the reader answers without throwing, every
// meeting costs at least one byte and none is marked as changed.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/CListMeetingParser.h"
#include "gui/mainwindow/CScheduledMeeting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto meetings = klgui::CListMeetingParser::ParseMeetingList(klfuzz::ToTuple(data, size));
    klfuzz::Require(meetings.size() <= size);
    for (const auto& meeting : meetings)
    {
        klfuzz::Require(meeting && meeting->GetChangeState() == 0);
    }
    return 0;
}

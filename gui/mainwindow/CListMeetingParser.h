#pragma once

#include <memory>
#include <streambuf>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klgui
{

class CScheduledMeeting;

// The reader of the master's meeting list: fields without count or header,
// each a tag byte, a u32 little-endian length and the value; a field of tag
// 111 (the meeting number) starts a meeting, the fields up to the next such
// field belong to it (the tags are the meeting command's parameters, see
// CScheduledMeeting; unknown tags are skipped by their length).
//
// Never throws. A time that is no date (month 13) ends what is read of its
// record: the meeting keeps the fields before it, and the reader goes on at
// the next record. Any other malformed field is logged and ends the list
// (the fields after it have no reliable start). Every record consumes at
// least one byte, so a list of n bytes gives at most n meetings. Any thread
// (the password's keys come from the installed ScheduledMeetingServices).
class CListMeetingParser
{
public:
    using Meetings = std::vector<std::shared_ptr<CScheduledMeeting>>;

    static Meetings ParseMeetingList(const klhelper::ByteArrayTuple& bytes);
    // Meetings while the buffer has bytes.
    static Meetings DeserializeMeetings(std::streambuf& buffer);
    // One meeting from the record at the buffer's position, leaving the
    // buffer at the next record's tag; a new default meeting when the record
    // is malformed.
    static std::shared_ptr<CScheduledMeeting> DeserializeMeeting(std::streambuf& buffer);

private:
    // Empty when the record is malformed.
    static std::shared_ptr<CScheduledMeeting> TryDeserializeMeeting(std::streambuf& buffer);
    // Reads the record's fields after its number into `meeting`.
    static void ReadFields(std::streambuf& buffer, CScheduledMeeting& meeting);
};

}  // namespace klgui

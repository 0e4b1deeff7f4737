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
// field belong to it. Only the number is read yet; the other fields are
// skipped by their length. Never throws: a malformed record is logged and
// ends the list (the fields after it have no reliable start); every record
// consumes at least one byte, so a list of n bytes gives at most n meetings.
// Any thread.
class CListMeetingParser
{
public:
    using Meetings = std::vector<std::shared_ptr<CScheduledMeeting>>;

    static Meetings ParseMeetingList(const klhelper::ByteArrayTuple& bytes);
    // Meetings while the buffer has bytes.
    static Meetings DeserializeMeetings(std::streambuf& buffer);
    // One meeting from the record at the buffer's position, leaving the
    // buffer at the next record's tag; a meeting without a number when the
    // record is malformed.
    static std::shared_ptr<CScheduledMeeting> DeserializeMeeting(std::streambuf& buffer);

private:
    // Empty when the record is malformed.
    static std::shared_ptr<CScheduledMeeting> TryDeserializeMeeting(std::streambuf& buffer);
};

}  // namespace klgui

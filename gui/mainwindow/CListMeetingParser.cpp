#include "gui/mainwindow/CListMeetingParser.h"

#include "core/bytes/ByteRangeReadBuffer.h"
#include "core/bytes/LengthPrefixedFields.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/CScheduledMeeting.h"

namespace klgui
{
namespace
{

bool HasMore(std::streambuf& buffer)
{
    return buffer.sgetc() != std::streambuf::traits_type::eof();
}

}  // namespace

CListMeetingParser::Meetings CListMeetingParser::ParseMeetingList(
    const klhelper::ByteArrayTuple& bytes)
{
    klhelper::ByteRangeReadBuffer buffer(bytes.Data(), bytes.Length());
    return DeserializeMeetings(buffer);
}

CListMeetingParser::Meetings CListMeetingParser::DeserializeMeetings(std::streambuf& buffer)
{
    Meetings meetings;
    while (HasMore(buffer))
    {
        auto meeting = TryDeserializeMeeting(buffer);
        if (!meeting)
        {
            // The fields after a malformed one have no reliable start.
            break;
        }
        meetings.push_back(std::move(meeting));
    }
    return meetings;
}

std::shared_ptr<CScheduledMeeting> CListMeetingParser::DeserializeMeeting(std::streambuf& buffer)
{
    auto meeting = TryDeserializeMeeting(buffer);
    return meeting ? meeting : CScheduledMeeting::Create();
}

std::shared_ptr<CScheduledMeeting> CListMeetingParser::TryDeserializeMeeting(std::streambuf& buffer)
{
    auto meeting = CScheduledMeeting::Create();
    try
    {
        // The record's own tag; the master always sends 111 here.
        buffer.sbumpc();
        meeting->SetMeetingNumber(klhelper::ReadUInt32Field(buffer));
        while (HasMore(buffer))
        {
            if (buffer.sgetc() == CScheduledMeeting::kParamMeetingNumber)
            {
                break;
            }
            buffer.sbumpc();
            klhelper::SkipField(buffer);
        }
        return meeting;
    }
    catch (const klhelper::CException&)
    {
        klhelper::Log(L"CListMeetingParser::DeserializeMeeting() failed to parse meeting list.",
                      klhelper::LogLevelError);
        return nullptr;
    }
}

}  // namespace klgui

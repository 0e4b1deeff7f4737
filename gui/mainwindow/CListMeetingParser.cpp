#include "gui/mainwindow/CListMeetingParser.h"

#include <exception>

#include "core/bytes/ByteRangeReadBuffer.h"
#include "core/bytes/LengthPrefixedFields.h"
#include "core/errors/CException.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/mainwindow/meetings/MeetingTimeText.h"

namespace klgui
{
namespace
{

using Meeting = CScheduledMeeting;

bool HasMore(std::streambuf& buffer)
{
    return buffer.sgetc() != std::streambuf::traits_type::eof();
}

bool AtNextRecord(std::streambuf& buffer)
{
    return buffer.sgetc() == Meeting::kParamMeetingNumber;
}

// A time field that is no time: the rest of the record is skipped.
class BadMeetingDate : public std::exception
{
public:
    explicit BadMeetingDate(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

boost::posix_time::ptime ReadTimeField(std::streambuf& buffer)
{
    const std::string text = klhelper::WStringToUtf8(klhelper::ReadStringField(buffer));
    try
    {
        return ReadMeetingTime(text);
    }
    catch (const std::exception& error)
    {
        throw BadMeetingDate(error.what());
    }
}

std::int32_t ReadIntField(std::streambuf& buffer)
{
    return static_cast<std::int32_t>(klhelper::ReadUInt32Field(buffer));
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
        try
        {
            ReadFields(buffer, *meeting);
        }
        catch (const BadMeetingDate& error)
        {
            klhelper::Log(klhelper::LogFormat(L"CListMeetingParser::DeserializeMeeting(): bad "
                                              L"date %1%") %
                              klhelper::Utf8ToWString(error.what()),
                          klhelper::LogLevelError);
            // The record's other fields are not taken; the next record's
            // start is found by their lengths, so the meetings after it are
            // read as they came.
            while (HasMore(buffer) && !AtNextRecord(buffer))
            {
                buffer.sbumpc();
                klhelper::SkipField(buffer);
            }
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

void CListMeetingParser::ReadFields(std::streambuf& buffer, CScheduledMeeting& meeting)
{
    // A list's meeting has the times it carries, not those of a new one.
    meeting.SetStartTime(boost::posix_time::ptime());
    meeting.SetEndTime(boost::posix_time::ptime());
    while (HasMore(buffer) && !AtNextRecord(buffer))
    {
        const auto tag = static_cast<std::uint8_t>(buffer.sbumpc());
        switch (tag)
        {
            case Meeting::kParamPassword:
                meeting.SetEncryptedPassword(klhelper::ReadBufferField(buffer));
                break;
            case Meeting::kParamStartTime:
                meeting.SetStartTime(ReadTimeField(buffer));
                break;
            case Meeting::kParamEndTime:
                meeting.SetEndTime(ReadTimeField(buffer));
                break;
            case Meeting::kParamText116:
                meeting.SetText116(klhelper::ReadStringField(buffer));
                break;
            case Meeting::kParamGuid:
                meeting.SetMeetingGuid(klhelper::ReadStringField(buffer));
                break;
            case Meeting::kParamValue118:
                meeting.SetValue118(klhelper::ReadUInt32Field(buffer));
                break;
            case Meeting::kParamTopic:
                meeting.SetTopic(klhelper::ReadStringField(buffer));
                break;
            case Meeting::kParamFlag122:
                meeting.SetFlag122(klhelper::ReadBoolField(buffer));
                break;
            case Meeting::kParamText123:
                meeting.SetText123(klhelper::ReadStringField(buffer));
                break;
            case Meeting::kParamConferenceSelection:
                meeting.SetConferenceSelection(ReadIntField(buffer));
                break;
            case Meeting::kParamCustomConferenceText:
                meeting.SetCustomConferenceText(klhelper::ReadStringField(buffer));
                break;
            case Meeting::kParamValue126:
                meeting.SetValue126(klhelper::ReadUInt32Field(buffer));
                break;
            case Meeting::kParamText128:
                meeting.SetText128(klhelper::ReadStringField(buffer));
                break;
            case Meeting::kParamValue129:
                // The list's value is kept as it came; only the command form
                // limits it.
                meeting.SetValue129(klhelper::ReadUInt32Field(buffer));
                break;
            case Meeting::kParamConferenceInfo:
                meeting.SetAdditionalConferenceInfo(
                    klhelper::DeserializeBCommand(klhelper::ReadBufferField(buffer)));
                break;
            default:
                klhelper::SkipField(buffer);
                break;
        }
    }
}

}  // namespace klgui

#include "gui/mainwindow/CScheduledMeeting.h"

#include <exception>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "app/text/TranslateStringID.h"
#include "core/errors/CException.h"
#include "core/identity/Guid.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/TimeUtils.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/meetings/MeetingTimeText.h"
#include "gui/mainwindow/meetings/ScheduledMeetingPassword.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"
#include "session/helpers/ConferenceCallType.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

// A new meeting starts at a full hour at least this far ahead.
constexpr int kStartLeadMinutes = 5;

void PrepareConferenceCallData()
{
    if (const auto prepare = GetScheduledMeetingServices().prepareConferenceCallData)
    {
        prepare();
    }
}

std::wstring UserSettingText(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings ? settings->GetString(key) : std::wstring();
}

}  // namespace

std::shared_ptr<CScheduledMeeting> CScheduledMeeting::Create()
{
    return Create(boost::posix_time::second_clock::universal_time());
}

std::shared_ptr<CScheduledMeeting> CScheduledMeeting::Create(const boost::posix_time::ptime& now)
{
    return std::make_shared<CScheduledMeeting>(now);
}

std::shared_ptr<CScheduledMeeting> CScheduledMeeting::CreateFromCommand(
    const klhelper::BCommand& command)
{
    return std::make_shared<CScheduledMeeting>(command);
}

boost::posix_time::ptime CScheduledMeeting::DefaultStartTime(const boost::posix_time::ptime& now)
{
    return klhelper::TimeUtils::RoundUpToMinutes(
        now + boost::posix_time::minutes(kStartLeadMinutes), 60);
}

CScheduledMeeting::CScheduledMeeting(const boost::posix_time::ptime& now)
    : m_startTime(DefaultStartTime(now)),
      m_endTime(m_startTime + boost::posix_time::minutes(kDefaultDurationMinutes)),
      m_topic(TranslateStringID(L"IDS_MEETING_DEFAULT_TOPIC")),
      m_conferenceMode(
          klshared::GetUserSettingInt(klshared::UserSettingsKeys::AudioConference_MainMode, 0)),
      m_conferenceSelection(
          klshared::GetUserSettingInt(klshared::UserSettingsKeys::ConferenceSelection, 0)),
      m_customConferenceText(UserSettingText(klshared::UserSettingsKeys::CustomConferenceText))
{
    NewMeetingGuid();
    PrepareConferenceCallData();
}

CScheduledMeeting::CScheduledMeeting(const klhelper::BCommand& command)
    : CScheduledMeeting(boost::posix_time::second_clock::universal_time())
{
    SetMeetingNumber(command.GetParamUInt(kParamMeetingNumber).second);
    SetEncryptedPassword(command.GetParam(kParamPassword));
    m_meetingGuid = command.GetParamString(kParamGuid).second;
    ReadTimes(command);
    m_text116 = command.GetParamString(kParamText116).second;
    m_topic = command.GetParamString(kParamTopic).second;
    m_value118 = command.GetParamUInt(kParamValue118).second;
    m_flag122 = command.GetParamBool(kParamFlag122).second;
    if (command.HasParam(kParamConferenceInfo))
    {
        try
        {
            SetAdditionalConferenceInfo(
                klhelper::DeserializeBCommand(command.GetParam(kParamConferenceInfo)));
        }
        catch (const klhelper::CException&)
        {
            klhelper::Log(L"CScheduledMeeting::CScheduledMeeting: bad additional conference info",
                          klhelper::LogLevelError);
        }
    }
    m_conferenceSelection = command.GetParamInt(kParamConferenceSelection).second;
    m_customConferenceText = command.GetParamString(kParamCustomConferenceText).second;
    m_text123 = command.GetParamString(kParamText123).second;
    m_value126 = command.GetParamUInt(kParamValue126).second;
    m_value121 = command.GetParamUInt(kParamValue121).second;
    // The field holds 0 to 3; a negative value is no more one of them than a
    // large one.
    const std::int32_t value129 = command.GetParamInt(kParamValue129).second;
    m_value129 = value129 >= 0 && static_cast<std::uint32_t>(value129) <= kLargestValue129
                     ? static_cast<std::uint32_t>(value129)
                     : 0;
    m_text128 = command.GetParamString(kParamText128).second;
    m_changedByServer = false;
}

void CScheduledMeeting::ReadTimes(const klhelper::BCommand& command)
{
    // A command without times has none: not the defaults of a new meeting.
    m_startTime = boost::posix_time::ptime();
    m_endTime = boost::posix_time::ptime();
    try
    {
        if (command.HasParam(kParamStartTime))
        {
            m_startTime = ReadMeetingTime(
                klhelper::WStringToUtf8(command.GetParamString(kParamStartTime).second));
        }
        if (command.HasParam(kParamEndTime))
        {
            m_endTime = ReadMeetingTime(
                klhelper::WStringToUtf8(command.GetParamString(kParamEndTime).second));
        }
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CScheduledMeeting::CScheduledMeeting: bad date %1%") %
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
    }
}

void CScheduledMeeting::SetMeetingNumber(std::uint32_t number)
{
    // The master's u32 as the identifier's number, bit for bit.
    m_identifier = klhelper::MeetingIdentifier(static_cast<std::int32_t>(number));
}

void CScheduledMeeting::NewMeetingGuid()
{
    m_meetingGuid = klhelper::CreateGuidString(klhelper::GuidFormatBraces);
}

void CScheduledMeeting::SetEncryptedPassword(const klhelper::ByteArrayTuple& encrypted)
{
    const MeetingPasswordResult result =
        DecryptMeetingPassword(encrypted, GetScheduledMeetingServices());
    switch (result.outcome)
    {
        case MeetingPasswordOutcome::Decrypted:
            m_password = result.password;
            m_passwordUnusable = false;
            return;
        case MeetingPasswordOutcome::Unusable:
            // A password that cannot be used is none, also when an earlier
            // field of the record gave one.
            m_password.clear();
            m_passwordUnusable = true;
            return;
        case MeetingPasswordOutcome::Ignored:
            return;
    }
}

void CScheduledMeeting::SetAdditionalConferenceInfo(const klhelper::BCommand& info)
{
    // An absent code reads 0, as the master means it: no conference call.
    std::int32_t mode = m_conferenceMode;
    klshared::DecodeConferenceCallType(info.GetParamInt(kConferenceInfoCode).second, mode);
    m_conferenceMode = mode;
}

}  // namespace klgui

#include "tests/support/transport/MasterMeetingsFixture.h"

#include <algorithm>
#include <utility>

#include "core/identity/SessionIdentifier.h"
#include "crypto/account/PasswordHashing.h"

namespace kltest
{
namespace
{
constexpr std::uint32_t kPasswordFlag = 1;
constexpr std::uint32_t kHashLength = 20;

std::wstring Widened(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A decimal u32, or nothing for any other text.
bool ParseNumber(const std::string& text, std::uint32_t& number)
{
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFULL)
    {
        return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

MasterServerFixture::Answer NoRoute(const char* reason)
{
    return MasterServerFixture::Answer{0, std::string("NOROUTE_") + reason, {}};
}
}  // namespace

MasterMeetingsFixture::MasterMeetingsFixture(std::string routerHost)
    : m_routerHost(std::move(routerHost))
{
}

void MasterMeetingsFixture::Install(MasterServerFixture& master)
{
    master.SetAnswerMaker("ConnectToMeeting", [this](const MasterServerFixture::Request& request)
                          { return Answer(request); });
}

void MasterMeetingsFixture::Uninstall(MasterServerFixture& master)
{
    master.SetAnswerMaker("ConnectToMeeting", nullptr);
}

void MasterMeetingsFixture::SetTwoParty(bool twoParty)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_twoParty = twoParty;
}

void MasterMeetingsFixture::SetPasswordOfNewMeetings(std::wstring password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newPassword = std::move(password);
}

MasterServerFixture::Answer MasterMeetingsFixture::Answer(
    const MasterServerFixture::Request& request)
{
    const std::wstring asked = Widened(request.Parameter("meetingid"));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (asked == klhelper::MeetingIdentifier::kNewMeetingText)
    {
        Meeting meeting;
        meeting.number = m_nextMeeting++;
        meeting.password = m_newPassword;
        meeting.admitted = 1;
        m_meetings[meeting.number] = meeting;
        return MasterServerFixture::Answer{0, RouteText(meeting.number), {}};
    }
    const klhelper::MeetingIdentifier identifier(asked);
    const auto found = identifier.IsSpecial()
                           ? m_meetings.end()
                           : m_meetings.find(static_cast<std::uint32_t>(identifier.GetNumber()));
    if (found == m_meetings.end())
    {
        return NoRoute("MeetingIdNotFound");
    }
    Meeting& meeting = found->second;
    if (!meeting.password.empty() && !ProvesPassword(request, meeting.password))
    {
        return NoRoute("WrongPassword");
    }
    ++meeting.admitted;
    return MasterServerFixture::Answer{0, RouteText(meeting.number), {}};
}

bool MasterMeetingsFixture::ProvesPassword(const MasterServerFixture::Request& request,
                                           const std::wstring& password) const
{
    std::uint32_t flags = 0;
    std::uint32_t salt = 0;
    if (!ParseNumber(request.Parameter("flags"), flags) || (flags & kPasswordFlag) == 0 ||
        !ParseNumber(request.Parameter("salt"), salt) || request.binary.size() != kHashLength)
    {
        return false;
    }
    klhelper::ByteArrayTuple hash;
    std::uint32_t length = kHashLength;
    klhelper::HashPasswordPBKDF2(password, salt, hash, length);
    return length == kHashLength && hash.Length() == kHashLength &&
           std::equal(request.binary.begin(), request.binary.end(), hash.Data());
}

// The route answer: router, no time limit, flag byte 1, a connection number
// of its own, the meeting, and last whether a router mediates.
std::string MasterMeetingsFixture::RouteText(std::uint32_t meeting)
{
    const std::uint32_t connection = m_nextConnection++;
    return "CONNECT@" + m_routerHost + "_0_1_" + std::to_string(connection) + "_m" +
           std::to_string(meeting) + "_0_0_0_0_0_s_0_" + (m_twoParty ? "0" : "1");
}

std::vector<MasterMeetingsFixture::Meeting> MasterMeetingsFixture::GetMeetings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Meeting> meetings;
    for (const auto& entry : m_meetings)
    {
        meetings.push_back(entry.second);
    }
    return meetings;
}

}  // namespace kltest

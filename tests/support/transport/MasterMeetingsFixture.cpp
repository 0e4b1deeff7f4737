#include "tests/support/transport/MasterMeetingsFixture.h"

#include <algorithm>
#include <map>
#include <mutex>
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

bool ProvesPassword(const MasterServerFixture::Request& request, const std::wstring& password)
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
}  // namespace

struct MasterMeetingsFixture::State
{
    explicit State(std::string host) : routerHost(std::move(host)) {}

    MasterServerFixture::Answer Answer(const MasterServerFixture::Request& request);
    std::string RouteText(std::uint32_t meeting);

    const std::string routerHost;
    std::mutex mutex;
    bool twoParty = false;
    std::wstring newPassword;
    std::uint32_t nextMeeting = 301000001;
    std::uint32_t nextConnection = 8800;
    std::map<std::uint32_t, Meeting> meetings;
};

MasterMeetingsFixture::MasterMeetingsFixture(std::string routerHost)
    : m_state(std::make_shared<State>(std::move(routerHost)))
{
}

void MasterMeetingsFixture::Install(MasterServerFixture& master)
{
    master.SetAnswerMaker("ConnectToMeeting",
                          [state = m_state](const MasterServerFixture::Request& request)
                          { return state->Answer(request); });
}

void MasterMeetingsFixture::Uninstall(MasterServerFixture& master)
{
    master.SetAnswerMaker("ConnectToMeeting", nullptr);
}

void MasterMeetingsFixture::SetTwoParty(bool twoParty)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->twoParty = twoParty;
}

void MasterMeetingsFixture::SetPasswordOfNewMeetings(std::wstring password)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->newPassword = std::move(password);
}

MasterServerFixture::Answer MasterMeetingsFixture::Answer(
    const MasterServerFixture::Request& request)
{
    return m_state->Answer(request);
}

MasterServerFixture::Answer MasterMeetingsFixture::State::Answer(
    const MasterServerFixture::Request& request)
{
    const std::wstring asked = Widened(request.Parameter("meetingid"));
    std::lock_guard<std::mutex> lock(mutex);
    if (asked == klhelper::MeetingIdentifier::kNewMeetingText)
    {
        Meeting meeting;
        meeting.number = nextMeeting++;
        meeting.password = newPassword;
        meeting.admitted = 1;
        meetings[meeting.number] = meeting;
        return MasterServerFixture::Answer{0, RouteText(meeting.number), {}};
    }
    const klhelper::MeetingIdentifier identifier(asked);
    const auto found = identifier.IsSpecial()
                           ? meetings.end()
                           : meetings.find(static_cast<std::uint32_t>(identifier.GetNumber()));
    if (found == meetings.end())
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

// The route answer: router, no time limit, flag byte 1, a connection number
// of its own, the meeting, and last whether a router mediates.
std::string MasterMeetingsFixture::State::RouteText(std::uint32_t meeting)
{
    const std::uint32_t connection = nextConnection++;
    return "CONNECT@" + routerHost + "_0_1_" + std::to_string(connection) + "_m" +
           std::to_string(meeting) + "_0_0_0_0_0_s_0_" + (twoParty ? "0" : "1");
}

std::vector<MasterMeetingsFixture::Meeting> MasterMeetingsFixture::GetMeetings() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<Meeting> meetings;
    for (const auto& entry : m_state->meetings)
    {
        meetings.push_back(entry.second);
    }
    return meetings;
}

}  // namespace kltest
